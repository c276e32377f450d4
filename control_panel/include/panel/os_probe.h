// Operating-system probes shared by the panel and the tools. The two system
// functions they need are looked up by name, so the programs still load on
// systems without them.
#pragma once

#include <windows.h>

// Stores IsWow64Process's answer in *wow64 (0 when the call fails); leaves
// *wow64 unchanged when the function does not exist, so preset it to FALSE.
void IsWow64(HANDLE process, BOOL* wow64);

// Fills *info with GetNativeSystemInfo when it exists; otherwise leaves it.
void GetNativeSysInfo(SYSTEM_INFO* info);

// True for the processor architectures that count as 64-bit
// (Itanium, Alpha64, x64, IA-32 on Win64).
bool IsProcessor64(WORD architecture);

// Operating-system codes of GetOSTypeEx.
constexpr DWORD OS_TYPE_UNKNOWN = 0xFFFFFFFFu;
constexpr DWORD OS_TYPE_NT4 = 1;
constexpr DWORD OS_TYPE_2000 = 2;
constexpr DWORD OS_TYPE_XP = 4;
constexpr DWORD OS_TYPE_52 = 8;
constexpr DWORD OS_TYPE_VISTA = 16;
constexpr DWORD OS_TYPE_VISTA_SERVER = 32;
constexpr DWORD OS_TYPE_WIN7 = 64;
constexpr DWORD OS_TYPE_WIN7_SERVER = 128;
constexpr DWORD OS_TYPE_64BIT = 0x80000000u;

// What GetOSTypeEx reads from the system, gathered so the decision can be
// tested for every version and architecture.
struct OsFacts {
    DWORD platformId = 0;
    DWORD major = 0;
    DWORD minor = 0;
    BYTE productType = 0;      // VER_NT_WORKSTATION, ...
    BOOL wow64 = FALSE;        // runs under the 32-bit emulation of 64-bit Windows
    WORD systemArch = 0;       // GetSystemInfo's processor architecture
    WORD nativeArch = 0;       // GetNativeSystemInfo's (as systemArch when absent)
};

DWORD ComputeOSTypeEx(const OsFacts& facts, int flag);

// Reads the facts of the running system.
OsFacts ReadOsFacts();

// The panel's operating-system code (flag 0), see ComputeOSTypeEx.
DWORD GetOSTypeEx(int flag);
inline DWORD GetOSTypeEx() { return GetOSTypeEx(0); }
