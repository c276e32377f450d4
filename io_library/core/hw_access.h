// Bodies of the hardware access exports: each call is at most one request.
// Signatures match the PFN_ types of kvio_exports.h.
#pragma once

#include <windows.h>

namespace kvio {

BOOL IoProtocol(HANDLE device, int read, DWORD width, DWORD port, DWORD value, void* data);
BOOL IsaProtocol(HANDLE device, int read, DWORD indexPort, DWORD dataPort, BYTE reg, BYTE* data);
BOOL PciProtocol(HANDLE device, int read, WORD bus, WORD deviceNumber, WORD function, BYTE reg, DWORD* data);
BOOL PciProtocol2(HANDLE device, int read, DWORD address, DWORD* data);
BOOL MemoryProtocol(HANDLE device, int read, DWORD physicalAddress, DWORD unitSize, DWORD count, void* data);
BOOL MsrProtocol(HANDLE device, int read, DWORD reg, DWORD* low, DWORD* high);
BOOL SMBusProtocol(HANDLE device, int read, DWORD protocol, DWORD controllerType, WORD ioBase, BYTE slave,
                   BYTE extra, BYTE command, BYTE count, BYTE* data);
BOOL ECProtocol(HANDLE device, int read, DWORD ecAddress, DWORD unused1, DWORD unused2, BYTE* data);
BOOL ECOCDeck(HANDLE device, DWORD command, DWORD parameter);
BOOL CopyBiosIdSection(HANDLE device, DWORD physicalAddress, DWORD unitSize, DWORD count, void* buffer);

}  // namespace kvio
