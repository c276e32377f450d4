/*
 * Finds SMBus controllers by reading the PCI configuration space of bus 0 through PciProtocol2.
 * Results come in order of device, then function, and that order gives the controller index its
 * meaning. Nothing is cached: the base address and type queries each scan again.
 */
#include "smbus_scan.h"

#include "hw_access.h"
#include "smbus_types.h"

namespace kvio {

namespace {

const DWORD kDevices = 32;
const DWORD kFunctions = 8;

DWORD ConfigAddress(DWORD device, DWORD function, DWORD reg) {
    // Bit 31 enables the configuration access. Device 31, function 3, register 8 gives 0x80000000
    // + 0xF800 + 0x300 + 8 = 0x8000FB08.
    return 0x80000000u | (0u << 16) | (device << 11) | (function << 8) | reg;
}

// An unanswered read counts as an absent function.
bool ReadConfig(HANDLE h, DWORD device, DWORD function, DWORD reg, DWORD* value) {
    *value = 0xFFFFFFFFu;
    return PciProtocol2(h, 1, ConfigAddress(device, function, reg), value) != FALSE;
}

}  // namespace

int ScanSmbusControllers(HANDLE h, SmbusController* found, int maxCount) {
    if (!h || h == INVALID_HANDLE_VALUE || maxCount <= 0) return 0;
    int n = 0;
    for (DWORD dev = 0; dev < kDevices; ++dev) {
        for (DWORD fn = 0; fn < kFunctions; ++fn) {
            DWORD id = 0;
            // No real vendor has the ID 0xFFFF; it is what an empty slot reads as.
            if (!ReadConfig(h, dev, fn, 0x00, &id) || (id & 0xFFFF) == 0xFFFF) {
                if (fn == 0) break;  // no device in this slot
                continue;
            }
            DWORD classReg = 0;
            // The shift drops the revision and programming interface, leaving class and subclass.
            if (ReadConfig(h, dev, fn, 0x08, &classReg) && (classReg >> 16) == SMBUS_PCI_CLASS) {
                DWORD bar = 0;
                if (ReadConfig(h, dev, fn, SMBUS_PCI_BASE_BAR, &bar)) {
                    found[n].vendor = static_cast<WORD>(id & 0xFFFF);
                    // Bit 0 only marks an I/O range: 0xF041 means base 0xF040.
                    found[n].ioBase = static_cast<WORD>(bar & 0xFFFE);
                    if (++n == maxCount) return n;
                }
            }
            if (fn == 0) {
                // Functions 1 to 7 exist only behind a multifunction header.
                DWORD header = 0;
                if (!ReadConfig(h, dev, 0, 0x0C, &header) || !((header >> 16) & 0x80)) break;
            }
        }
    }
    return n;
}

int SmbusBaseAddress(HANDLE h, int controllerIndex) {
    if (controllerIndex < 0 || controllerIndex > 1) return 0;
    SmbusController found[2] = {};
    // Asking for index + 1 entries stops the scan at the wanted controller.
    int n = ScanSmbusControllers(h, found, controllerIndex + 1);
    return n > controllerIndex ? found[controllerIndex].ioBase : 0;
}

DWORD SmbusType(HANDLE h) {
    SmbusController first = {};
    if (ScanSmbusControllers(h, &first, 1) < 1) return SMBUS_TYPE_NONE;
    return first.vendor == SMBUS_PCI_VENDOR_INTEL ? SMBUS_TYPE_INTEL : SMBUS_TYPE_OTHER;
}

}  // namespace kvio
