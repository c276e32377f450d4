// Operating-system codes over every version and architecture.
#include "panel/os_probe.h"

#include <gtest/gtest.h>

namespace {

// Checks how version, product type and architecture become a single system code, mostly from
// made-up facts so that no particular Windows is needed. Each table row goes through
// ComputeOSTypeEx twice, with 0 and with 1 as second argument, because the two modes number some
// systems differently. The last test reads the real system and ties GetOSTypeEx to the same
// computation.
const WORD X86 = PROCESSOR_ARCHITECTURE_INTEL;
const WORD X64 = PROCESSOR_ARCHITECTURE_AMD64;
const WORD IA64 = PROCESSOR_ARCHITECTURE_IA64;
const BYTE WS = VER_NT_WORKSTATION;
const BYTE SRV = VER_NT_SERVER;
const BYTE DC = VER_NT_DOMAIN_CONTROLLER;
const DWORD NT = VER_PLATFORM_WIN32_NT;

// flag0 and flag1 are the codes expected when the second argument is 0 or 1.
struct OsCase {
    const char* what;
    OsFacts facts;
    DWORD flag0;
    DWORD flag1;
};

// An emulated 32-bit process is described by wow64 TRUE, sysArch X86 and nativeArch X64; a native
// one has the same value in both architecture fields.
OsFacts F(DWORD platform, DWORD major, DWORD minor, BYTE product, BOOL wow64, WORD sysArch, WORD nativeArch) {
    OsFacts f;
    f.platformId = platform;
    f.major = major;
    f.minor = minor;
    f.productType = product;
    f.wow64 = wow64;
    f.systemArch = sysArch;
    f.nativeArch = nativeArch;
    return f;
}

// With flag 0 a known system from 2000 on has one bit of its own, and 64-bit systems add
// 0x80000000: 7 x64 is 0x40 + 0x80000000 = 0x80000040. Flag 1 folds 2000 and XP into 1 and gives 2
// for an emulated process, while 2 under flag 0 means 2000. Unknown versions give 0xFFFFFFFF,
// which also has the top bit set, so test for it before testing that bit. Version 5.2 on a
// workstation counts as XP only when 64-bit; in 32-bit form it shares code 8 with 2003.
const OsCase kCases[] = {
    {"Windows 98", F(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0, FALSE, X86, X86), 0xFFFFFFFF, 0xFFFFFFFF},
    {"NT 3.51", F(NT, 3, 51, WS, FALSE, X86, X86), 1, 1},
    {"NT 4", F(NT, 4, 0, WS, FALSE, X86, X86), 1, 1},
    {"2000", F(NT, 5, 0, WS, FALSE, X86, X86), 2, 1},
    {"2000 server", F(NT, 5, 0, SRV, FALSE, X86, X86), 2, 1},
    {"XP", F(NT, 5, 1, WS, FALSE, X86, X86), 4, 1},
    {"5.3", F(NT, 5, 3, WS, FALSE, X86, X86), 0xFFFFFFFF, 0xFFFFFFFF},
    {"2003 32-bit", F(NT, 5, 2, SRV, FALSE, X86, X86), 8, 8},
    {"2003 32-bit domain controller", F(NT, 5, 2, DC, FALSE, X86, X86), 8, 8},
    {"5.2 workstation 32-bit", F(NT, 5, 2, WS, FALSE, X86, X86), 8, 8},
    {"XP x64 native", F(NT, 5, 2, WS, FALSE, X64, X64), 0x80000004, 0x80000004},
    {"XP x64 emulated", F(NT, 5, 2, WS, TRUE, X86, X64), 0x80000004, 2},
    {"2003 x64 native", F(NT, 5, 2, SRV, FALSE, X64, X64), 0x80000008, 0x80000008},
    {"2003 x64 emulated", F(NT, 5, 2, SRV, TRUE, X86, X64), 0x80000008, 2},
    {"2003 Itanium", F(NT, 5, 2, SRV, FALSE, IA64, IA64), 0x80000008, 0x80000008},
    {"Vista 32-bit", F(NT, 6, 0, WS, FALSE, X86, X86), 16, 16},
    {"2008 32-bit", F(NT, 6, 0, SRV, FALSE, X86, X86), 32, 32},
    {"Vista x64 native", F(NT, 6, 0, WS, FALSE, X64, X64), 0x80000010, 0x80000010},
    {"Vista x64 emulated", F(NT, 6, 0, WS, TRUE, X86, X64), 0x80000010, 2},
    {"2008 x64 emulated", F(NT, 6, 0, SRV, TRUE, X86, X64), 0x80000020, 2},
    {"7 32-bit", F(NT, 6, 1, WS, FALSE, X86, X86), 64, 64},
    {"2008 R2 32-bit", F(NT, 6, 1, SRV, FALSE, X86, X86), 128, 128},
    {"7 x64 native", F(NT, 6, 1, WS, FALSE, X64, X64), 0x80000040, 0x80000040},
    {"7 x64 emulated", F(NT, 6, 1, WS, TRUE, X86, X64), 0x80000040, 2},
    {"2008 R2 x64 emulated", F(NT, 6, 1, SRV, TRUE, X86, X64), 0x80000080, 2},
    {"7 IA32 on Win64 native arch", F(NT, 6, 1, WS, TRUE, X86, PROCESSOR_ARCHITECTURE_IA32_ON_WIN64), 0x80000040, 2},
    {"8", F(NT, 6, 2, WS, FALSE, X64, X64), 0xFFFFFFFF, 0xFFFFFFFF},
    {"10", F(NT, 10, 0, WS, FALSE, X64, X64), 0xFFFFFFFF, 0xFFFFFFFF},
};

TEST(OsProbe, CodesForEveryVersionAndArchitecture) {
    for (const OsCase& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ComputeOSTypeEx(c.facts, 0), c.flag0);
        EXPECT_EQ(ComputeOSTypeEx(c.facts, 1), c.flag1);
    }
}

// IA32_ON_WIN64 counts as 64-bit because it describes 32-bit code on a 64-bit system.
TEST(OsProbe, SixtyFourBitArchitectures) {
    EXPECT_TRUE(IsProcessor64(PROCESSOR_ARCHITECTURE_IA64));
    EXPECT_TRUE(IsProcessor64(PROCESSOR_ARCHITECTURE_ALPHA64));
    EXPECT_TRUE(IsProcessor64(PROCESSOR_ARCHITECTURE_AMD64));
    EXPECT_TRUE(IsProcessor64(PROCESSOR_ARCHITECTURE_IA32_ON_WIN64));
    EXPECT_FALSE(IsProcessor64(PROCESSOR_ARCHITECTURE_INTEL));
    EXPECT_FALSE(IsProcessor64(PROCESSOR_ARCHITECTURE_ARM));
}

// The running system (Windows 7 in the test prefix) is one the panel knows.
TEST(OsProbe, RunningSystem) {
    OsFacts f = ReadOsFacts();
    EXPECT_EQ(f.platformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    DWORD code = GetOSTypeEx();
    // GetOSTypeEx must agree with mode 0, so an emulated build still reports the real system and
    // not 2.
    EXPECT_EQ(code, ComputeOSTypeEx(f, 0));
    EXPECT_NE(code, 0xFFFFFFFFu);
    // Under flag 0, code 1 stands for NT 4 and older.
    EXPECT_NE(code, 1u);
    // 7 is neither TRUE nor FALSE, so the check below fails if IsWow64 leaves the variable
    // unwritten.
    BOOL wow = 7;
    IsWow64(GetCurrentProcess(), &wow);
    // A 64-bit build never runs under WOW64, so FALSE is fixed there; a 32-bit build must agree
    // with the facts read above.
    EXPECT_EQ(wow, sizeof(void*) == 8 ? FALSE : f.wow64);
}

}  // namespace
