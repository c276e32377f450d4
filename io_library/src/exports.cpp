// The library's C exports (undecorated, listed in KvIoDll.def).
#include <windows.h>

#include <type_traits>

#include "hw_access.h"
#include "kvio_app.h"
#include "kvio_exports.h"
#include "smbus_scan.h"

extern "C" {

// Thin C entry points that pass their arguments on to namespace kvio. The wizard behind
// InitialDriver, GetDriverHandle and UninstallDriver is the one pointer in theApp, which the first
// of them fills and the last clears. The hardware calls take the device handle from the caller, so
// the usual order is InitialDriver, GetDriverHandle, the requests, then UninstallDriver. The two
// SMBus queries take no handle and fetch the current one themselves.
int __cdecl InitialDriver(int) { return kvio::InitialDriver(theApp.m_pDriverWizard, theApp.m_bWow64); }

// Null while there is no wizard, but INVALID_HANDLE_VALUE after an InitialDriver that could not
// open the device, so a caller has to test for both.
HANDLE __cdecl GetDriverHandle(void) { return kvio::GetDriverHandle(theApp.m_pDriverWizard); }

// Closes the device along with the wizard, so a handle fetched earlier is dead afterwards. Returns
// 0 when there was no wizard to remove.
int __cdecl UninstallDriver(void) { return kvio::UninstallDriver(theApp.m_pDriverWizard); }

// A write takes its number from value and ignores data; a read fills data. Widths other than 1, 2
// and 4 are refused before a request is sent.
BOOL __cdecl IoProtocol(HANDLE device, int read, DWORD width, DWORD port, DWORD value, void* data) {
    return kvio::IoProtocol(device, read, width, port, value, data);
}

BOOL __cdecl IsaProtocol(HANDLE device, int read, DWORD indexPort, DWORD dataPort, BYTE reg, BYTE* data) {
    return kvio::IsaProtocol(device, read, indexPort, dataPort, reg, data);
}

BOOL __cdecl PciProtocol(HANDLE device, int read, WORD bus, WORD deviceNumber, WORD function, BYTE reg,
                         DWORD* data) {
    return kvio::PciProtocol(device, read, bus, deviceNumber, function, reg, data);
}

// The address packs bus, device, function and register into one number: 0x8000FB20 is bus 0,
// device 0x1F, function 3, register 0x20.
BOOL __cdecl PciProtocol2(HANDLE device, int read, DWORD address, DWORD* data) {
    return kvio::PciProtocol2(device, read, address, data);
}

BOOL __cdecl MemoryProtocol(HANDLE device, int read, DWORD physicalAddress, DWORD unitSize, DWORD count,
                            void* data) {
    return kvio::MemoryProtocol(device, read, physicalAddress, unitSize, count, data);
}

BOOL __cdecl MsrProtocol(HANDLE device, int read, DWORD reg, DWORD* low, DWORD* high) {
    return kvio::MsrProtocol(device, read, reg, low, high);
}

BOOL __cdecl SMBusProtocol(HANDLE device, int read, DWORD protocol, DWORD controllerType, WORD ioBase,
                           BYTE slave, BYTE extra, BYTE command, BYTE count, BYTE* data) {
    return kvio::SMBusProtocol(device, read, protocol, controllerType, ioBase, slave, extra, command, count, data);
}

BOOL __cdecl ECProtocol(HANDLE device, int read, DWORD ecAddress, DWORD unused1, DWORD unused2, BYTE* data) {
    return kvio::ECProtocol(device, read, ecAddress, unused1, unused2, data);
}

BOOL __cdecl ECOCDeck(HANDLE device, DWORD command, DWORD parameter) {
    return kvio::ECOCDeck(device, command, parameter);
}

BOOL __cdecl CopyBiosIdSection(HANDLE device, DWORD physicalAddress, DWORD unitSize, DWORD count, void* buffer) {
    return kvio::CopyBiosIdSection(device, physicalAddress, unitSize, count, buffer);
}

// Without a driver the handle is null or invalid, the scan finds nothing and the answer is 0.
int __cdecl GetSMBusBaseAddress(int controllerIndex) {
    return kvio::SmbusBaseAddress(kvio::GetDriverHandle(theApp.m_pDriverWizard), controllerIndex);
}

DWORD __cdecl GetSMBusType(void) { return kvio::SmbusType(kvio::GetDriverHandle(theApp.m_pDriverWizard)); }

}  // extern "C"

// Callers reach these through the types of kvio_exports.h.
static_assert(std::is_same_v<decltype(&InitialDriver), PFN_InitialDriver>, "InitialDriver");
// GetProcAddress returns an untyped pointer, so a changed parameter or calling convention would
// otherwise show up only as a broken call at run time.
static_assert(std::is_same_v<decltype(&GetDriverHandle), PFN_GetDriverHandle>, "GetDriverHandle");
static_assert(std::is_same_v<decltype(&UninstallDriver), PFN_UninstallDriver>, "UninstallDriver");
static_assert(std::is_same_v<decltype(&IoProtocol), PFN_IoProtocol>, "IoProtocol");
static_assert(std::is_same_v<decltype(&IsaProtocol), PFN_IsaProtocol>, "IsaProtocol");
static_assert(std::is_same_v<decltype(&PciProtocol), PFN_PciProtocol>, "PciProtocol");
static_assert(std::is_same_v<decltype(&PciProtocol2), PFN_PciProtocol2>, "PciProtocol2");
static_assert(std::is_same_v<decltype(&MemoryProtocol), PFN_MemoryProtocol>, "MemoryProtocol");
static_assert(std::is_same_v<decltype(&MsrProtocol), PFN_MsrProtocol>, "MsrProtocol");
static_assert(std::is_same_v<decltype(&SMBusProtocol), PFN_SMBusProtocol>, "SMBusProtocol");
static_assert(std::is_same_v<decltype(&ECProtocol), PFN_ECProtocol>, "ECProtocol");
static_assert(std::is_same_v<decltype(&ECOCDeck), PFN_ECOCDeck>, "ECOCDeck");
static_assert(std::is_same_v<decltype(&CopyBiosIdSection), PFN_CopyBiosIdSection>, "CopyBiosIdSection");
static_assert(std::is_same_v<decltype(&GetSMBusBaseAddress), PFN_GetSMBusBaseAddress>, "GetSMBusBaseAddress");
static_assert(std::is_same_v<decltype(&GetSMBusType), PFN_GetSMBusType>, "GetSMBusType");
