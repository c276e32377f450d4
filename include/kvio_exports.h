// The exports of KvIoDll as the programs that load it see them: look each one
// up by name with GetProcAddress and call it through these types. Every
// hardware access returns nonzero on success and 0 on failure.
#pragma once

#include <windows.h>

#define KVIO_DLL_NAME L"KvIoDll.dll"

// Driver service and device. InitialDriver's argument is ignored (the panel passes 1).
typedef int(__cdecl* PFN_InitialDriver)(int reserved);
typedef HANDLE(__cdecl* PFN_GetDriverHandle)(void);
typedef int(__cdecl* PFN_UninstallDriver)(void);

// Hardware access; "read" is any nonzero value, 0 means write.
typedef BOOL(__cdecl* PFN_IoProtocol)(HANDLE device, int read, DWORD width, DWORD port, DWORD value, void* data);
typedef BOOL(__cdecl* PFN_IsaProtocol)(HANDLE device, int read, DWORD indexPort, DWORD dataPort, BYTE reg,
                                       BYTE* data);
typedef BOOL(__cdecl* PFN_PciProtocol)(HANDLE device, int read, WORD bus, WORD deviceNumber, WORD function,
                                       BYTE reg, DWORD* data);
typedef BOOL(__cdecl* PFN_PciProtocol2)(HANDLE device, int read, DWORD address, DWORD* data);
typedef BOOL(__cdecl* PFN_MemoryProtocol)(HANDLE device, int read, DWORD physicalAddress, DWORD unitSize,
                                          DWORD count, void* data);
typedef BOOL(__cdecl* PFN_MsrProtocol)(HANDLE device, int read, DWORD reg, DWORD* low, DWORD* high);
typedef BOOL(__cdecl* PFN_SMBusProtocol)(HANDLE device, int read, DWORD protocol, DWORD controllerType,
                                         WORD ioBase, BYTE slave, BYTE extra, BYTE command, BYTE count,
                                         BYTE* data);
typedef BOOL(__cdecl* PFN_ECProtocol)(HANDLE device, int read, DWORD ecAddress, DWORD unused1, DWORD unused2,
                                      BYTE* data);
typedef BOOL(__cdecl* PFN_ECOCDeck)(HANDLE device, DWORD command, DWORD parameter);
typedef BOOL(__cdecl* PFN_CopyBiosIdSection)(HANDLE device, DWORD physicalAddress, DWORD unitSize, DWORD count,
                                             void* buffer);

// SMBus host controllers of the running machine (the panel asks once at start).
// GetSMBusBaseAddress: low 16 bits = I/O base of controller 0 or 1, 0 when absent.
typedef int(__cdecl* PFN_GetSMBusBaseAddress)(int controllerIndex);
// GetSMBusType: one of the SMBUS_TYPE_* codes of smbus_types.h.
typedef DWORD(__cdecl* PFN_GetSMBusType)(void);
