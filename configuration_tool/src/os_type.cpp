/*
 * Turns version and processor facts into an operating-system type code, and that code into the way
 * the panel starts with the system.
 */
#include "configuration_tool/autorun.h"

DWORD OsTypeFromFacts(const OsFacts& f) {
    if (f.platformId != VER_PLATFORM_WIN32_NT) return OS_TYPE_NOT_KNOWN;
    if (f.major <= 4) return OS_TYPE_NT4;
    const bool workstation = f.productType == VER_NT_WORKSTATION;
    // Under WOW64 systemArch names the emulated 32-bit processor, so the native one has to decide.
    const WORD arch = f.wow64 ? f.nativeArch : f.systemArch;
    const bool is64 = IsProcessor64(arch);
    if (f.major == 5) {
        switch (f.minor) {
        case 0: return OS_TYPE_2000;
        case 1: return OS_TYPE_XP;
        case 2:
            if (!is64) return OS_TYPE_52;
            return OS_TYPE_64BIT | (workstation ? OS_TYPE_XP : OS_TYPE_52);
        default: return OS_TYPE_NOT_KNOWN;
        }
    }
    if (f.major == 6 && f.minor == 0) {
        DWORD code = workstation ? OS_TYPE_VISTA : OS_TYPE_VISTA_SERVER;
        return is64 ? (OS_TYPE_64BIT | code) : code;
    }
    // 6.1 (Windows 7) and everything newer is not known here.
    return OS_TYPE_NOT_KNOWN;
}

DWORD GetOSType() { return OsTypeFromFacts(ReadOsFacts()); }

AutoStartMechanism MechanismForOSType(DWORD osType) {
    // The comparison is unsigned: XP x64 is 0x80000004 and so takes the logon task, as the
    // not-known code does.
    return osType < 16 ? AutoStartMechanism::RunValue : AutoStartMechanism::LogonTask;
}
