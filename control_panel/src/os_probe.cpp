/*
 * Gathers Windows version, product type and processor facts, and turns them into one OS type code.
 * ReadOsFacts does the system calls and ComputeOSTypeEx decides from its arguments alone, so the
 * mapping can be followed without a particular system.
 */
#include "panel/os_probe.h"

// If kernel32 or the export is not found, *wow64 keeps the caller's value; a failed query stores
// FALSE.
void IsWow64(HANDLE process, BOOL* wow64) {
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    HMODULE kernel = GetModuleHandleW(L"kernel32");
    if (!kernel || !wow64) return;
    auto fn = reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
    if (!fn) return;
    BOOL answer = FALSE;
    *wow64 = fn(process, &answer) ? answer : FALSE;
}

void GetNativeSysInfo(SYSTEM_INFO* info) {
    using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
    HMODULE kernel = GetModuleHandleW(L"kernel32");
    if (!kernel || !info) return;
    auto fn = reinterpret_cast<GetNativeSystemInfoFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "GetNativeSystemInfo")));
    if (fn) fn(info);
}

bool IsProcessor64(WORD architecture) {
    return architecture == PROCESSOR_ARCHITECTURE_IA64 || architecture == PROCESSOR_ARCHITECTURE_ALPHA64 ||
           architecture == PROCESSOR_ARCHITECTURE_AMD64 || architecture == PROCESSOR_ARCHITECTURE_IA32_ON_WIN64;
}

DWORD ComputeOSTypeEx(const OsFacts& f, int flag) {
    if (f.platformId != VER_PLATFORM_WIN32_NT) return OS_TYPE_UNKNOWN;
    if (f.major <= 4) return OS_TYPE_NT4;
    DWORD workstation = 0, server = 0;
    if (f.major == 5) {
        if (f.minor == 0) return flag ? 1 : OS_TYPE_2000;
        if (f.minor == 1) return flag ? 1 : OS_TYPE_XP;
        if (f.minor != 2) return OS_TYPE_UNKNOWN;
        workstation = OS_TYPE_XP;  // 5.2 on 64 bits: XP x64 is 4, the servers 8
        server = OS_TYPE_52;
    } else if (f.major == 6 && f.minor == 0) {
        workstation = OS_TYPE_VISTA;
        server = OS_TYPE_VISTA_SERVER;
    } else if (f.major == 6 && f.minor == 1) {
        workstation = OS_TYPE_WIN7;
        server = OS_TYPE_WIN7_SERVER;
    } else {
        return OS_TYPE_UNKNOWN;
    }
    WORD arch = f.systemArch;
    if (f.wow64) {
        if (flag) return 2;
        // Under WOW64, GetSystemInfo describes the emulated 32-bit processor, so systemArch would
        // hide the 64-bit system.
        arch = f.nativeArch;
    }
    const bool isWorkstation = f.productType == VER_NT_WORKSTATION;
    if (IsProcessor64(arch)) return OS_TYPE_64BIT | (isWorkstation ? workstation : server);
    if (f.major == 5) return OS_TYPE_52;  // 5.2 on a 32-bit processor, whatever the product type
    return isWorkstation ? workstation : server;
}

OsFacts ReadOsFacts() {
    OsFacts f;
    OSVERSIONINFOEXW v = {};
    // The size of the extended structure is what makes GetVersionExW fill in wProductType.
    v.dwOSVersionInfoSize = sizeof(v);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v))) return f;
#pragma GCC diagnostic pop
    f.platformId = v.dwPlatformId;
    f.major = v.dwMajorVersion;
    f.minor = v.dwMinorVersion;
    f.productType = v.wProductType;
    IsWow64(GetCurrentProcess(), &f.wow64);
    SYSTEM_INFO si = {};
    GetSystemInfo(&si);
    f.systemArch = si.wProcessorArchitecture;
    // Starts as a copy, so nativeArch equals systemArch when GetNativeSysInfo finds no export and
    // writes nothing.
    SYSTEM_INFO native = si;
    GetNativeSysInfo(&native);
    f.nativeArch = native.wProcessorArchitecture;
    return f;
}

DWORD GetOSTypeEx(int flag) { return ComputeOSTypeEx(ReadOsFacts(), flag); }
