// The operating-system type code for every kind of system it tells apart, and
// the start-with-the-system mechanism each code selects.
#include <gtest/gtest.h>

#include "configuration_tool/autorun.h"

namespace {

constexpr WORD kX86 = PROCESSOR_ARCHITECTURE_INTEL;
constexpr WORD kAmd64 = PROCESSOR_ARCHITECTURE_AMD64;
constexpr WORD kIa64 = PROCESSOR_ARCHITECTURE_IA64;
constexpr BYTE kWorkstation = VER_NT_WORKSTATION;
constexpr BYTE kServer = VER_NT_SERVER;
constexpr BYTE kDomainController = VER_NT_DOMAIN_CONTROLLER;

// One system with the code and mechanism expected for it. The codes are plain numbers, so a
// changed OS_TYPE constant makes a row fail.
struct Row {
    const char* system;
    OsFacts facts;
    DWORD code;
    AutoStartMechanism mechanism;
};

// Builds the facts for one row; native has an effect only when wow64 is TRUE.
OsFacts Facts(DWORD platform, DWORD major, DWORD minor, BYTE product, WORD arch, BOOL wow64 = FALSE,
              WORD native = 0) {
    OsFacts f;
    f.platformId = platform;
    f.major = major;
    f.minor = minor;
    f.productType = product;
    f.systemArch = arch;
    f.wow64 = wow64;
    // Outside WOW64 both fields agree, so only the rows for a 32-bit process show which of the two
    // was read.
    f.nativeArch = wow64 ? native : arch;
    return f;
}

constexpr DWORD NT = VER_PLATFORM_WIN32_NT;
constexpr AutoStartMechanism kRun = AutoStartMechanism::RunValue;
constexpr AutoStartMechanism kTask = AutoStartMechanism::LogonTask;

const Row kRows[] = {
    {"Windows 98", Facts(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0, kX86), 0xFFFFFFFFu, kTask},
    {"Win32s", Facts(VER_PLATFORM_WIN32s, 3, 10, 0, kX86), 0xFFFFFFFFu, kTask},
    {"NT 3.51", Facts(NT, 3, 51, kWorkstation, kX86), 1, kRun},
    {"NT 4", Facts(NT, 4, 0, kServer, kX86), 1, kRun},
    {"2000", Facts(NT, 5, 0, kWorkstation, kX86), 2, kRun},
    {"2000 server", Facts(NT, 5, 0, kServer, kX86), 2, kRun},
    {"XP", Facts(NT, 5, 1, kWorkstation, kX86), 4, kRun},
    {"5.1 with a 64-bit native processor", Facts(NT, 5, 1, kWorkstation, kX86, TRUE, kAmd64), 4, kRun},
    {"Server 2003 32-bit", Facts(NT, 5, 2, kServer, kX86), 8, kRun},
    {"5.2 workstation on a 32-bit processor", Facts(NT, 5, 2, kWorkstation, kX86), 8, kRun},
    {"XP x64", Facts(NT, 5, 2, kWorkstation, kAmd64), 0x80000004u, kTask},
    {"Server 2003 x64", Facts(NT, 5, 2, kServer, kAmd64), 0x80000008u, kTask},
    {"Server 2003 Itanium, domain controller", Facts(NT, 5, 2, kDomainController, kIa64), 0x80000008u, kTask},
    {"32-bit process on Server 2003 x64", Facts(NT, 5, 2, kServer, kX86, TRUE, kAmd64), 0x80000008u, kTask},
    {"32-bit process on XP x64", Facts(NT, 5, 2, kWorkstation, kX86, TRUE, kAmd64), 0x80000004u, kTask},
    {"5.3", Facts(NT, 5, 3, kWorkstation, kX86), 0xFFFFFFFFu, kTask},
    {"Vista", Facts(NT, 6, 0, kWorkstation, kX86), 16, kTask},
    {"Server 2008", Facts(NT, 6, 0, kServer, kX86), 32, kTask},
    {"Vista x64", Facts(NT, 6, 0, kWorkstation, kAmd64), 0x80000010u, kTask},
    {"Server 2008 x64", Facts(NT, 6, 0, kServer, kAmd64), 0x80000020u, kTask},
    {"32-bit process on Vista x64", Facts(NT, 6, 0, kWorkstation, kX86, TRUE, kAmd64), 0x80000010u, kTask},
    {"Windows 7", Facts(NT, 6, 1, kWorkstation, kX86), 0xFFFFFFFFu, kTask},
    {"Windows 7 x64", Facts(NT, 6, 1, kWorkstation, kAmd64), 0xFFFFFFFFu, kTask},
    {"Windows 8", Facts(NT, 6, 2, kWorkstation, kAmd64), 0xFFFFFFFFu, kTask},
    {"10.0", Facts(NT, 10, 0, kWorkstation, kAmd64), 0xFFFFFFFFu, kTask},
};

TEST(OsType, EveryKindOfSystem) {
    for (const Row& row : kRows) {
        // The mechanism is taken from the computed code, not the expected one, so both steps are
        // tested as a chain and a wrong code can fail both checks.
        DWORD code = OsTypeFromFacts(row.facts);
        EXPECT_EQ(row.code, code) << row.system << std::hex << " gave 0x" << code;
        EXPECT_EQ(row.mechanism, MechanismForOSType(code)) << row.system;
    }
}

}  // namespace
