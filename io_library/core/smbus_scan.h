// Finds the SMBus host controllers (PCI class 0x0C05) on bus 0 through
// PciProtocol2 requests on the driver's device.
#pragma once

#include <windows.h>

namespace kvio {

struct SmbusController {
    WORD vendor;
    WORD ioBase;  // BAR4 & 0xFFFE
};

// Fills up to maxCount controllers in scan order (device, then function) and
// returns how many were found. A null or invalid handle finds none.
int ScanSmbusControllers(HANDLE device, SmbusController* found, int maxCount);

// I/O base of controller 0 or 1, 0 when there is no such controller.
int SmbusBaseAddress(HANDLE device, int controllerIndex);

// SMBUS_TYPE_* code from the vendor of controller 0.
DWORD SmbusType(HANDLE device);

}  // namespace kvio
