// The clock generator drivers on the recording fake: block access with the
// byte count handshake, register images of SetFsb and SetPcieClock, the PLL
// arithmetic and the memory clock.
#include <gtest/gtest.h>

#include "chips/clockgen.h"
#include "fake_chips.h"

using namespace oc;
using namespace octest;

namespace {

// Runs the clock generator drivers against in-memory registers and checks both the figures they
// return and the exact bus lines they leave. The fixture loads slave 0xD2 with a known image, and
// the drivers it makes share one fake and one time source. Tests change registers through d2, call
// a driver, then compare the registers and the log. Take() hands over the lines logged since the
// last call, so it is also called to drop set-up traffic before a compared step. Time stands still
// here, and requested pauses are added up instead of slept.
class NoPauses : public TimeSources {
public:
    int64_t PerformanceCounter() override { return 0; }
    int64_t PerformanceFrequency() override { return 1; }
    uint32_t MultimediaTime() override { return 0; }
    uint64_t TimeStampCounter() override { return 0; }
    void Pause(DWORD ms) override { paused += ms; }
    DWORD paused = 0;
};

// A 9LPRS139 at 266.67 MHz (N 200, M 3, divider 8), PCIe at 100 MHz (N 250,
// M 8), byte count 15.
void Ics139Image(std::vector<BYTE>& r) {
    // The filler gives each register its own value, 0x80 to 0x9F, so a byte that lands in the
    // wrong place shows.
    for (int i = 0; i < 32; ++i) r[i] = static_cast<BYTE>(0x80 + i);
    r[0] = 0xFF;
    r[1] = 0x80;
    r[5] = 0x00;
    // A count below 31 makes the drivers raise it before they can read the whole block.
    r[8] = 15;
    r[9] = 0x04;
    // Register 11 holds M in its low six bits and bits 1 and 2 of N in its top two; register 12
    // holds N >> 3. Here M is 3 and N is 25 x 8 = 200.
    r[11] = 0x03;
    r[12] = 25;
    // The same layout for PCIe: 0x48 is M 8 plus an N part of 2, and 31 x 8 + 2 = 250.
    r[15] = 0x48;
    r[16] = 31;
    r[20] = 0xFF;
    r[29] = 0x08;
}

class Clockgen : public ::testing::Test {
protected:
    FakeChips chips;
    NoPauses time;
    // Bound to the fake's own registers, so chips must stay declared before it.
    std::vector<BYTE>& d2 = chips.Slave(0xD2);

    void SetUp() override { Ics139Image(d2); }
    template <typename T>
    std::unique_ptr<T> Make() {
        auto c = std::make_unique<T>(chips, time);
        // Setting the base directly spares the tests a call to Init, whose own accesses would
        // appear in the log.
        c->smbusBase = 0x400;
        return c;
    }
};

// ---- arithmetic ----

TEST(ClockMath, Formulas) {
    EXPECT_FLOAT_EQ(133.0f, Pll32(133, 4, 8));
    // With M or the divider at 0 there is nothing to divide by, and a fixed figure comes back:
    // 133, 200 or 100 by function.
    EXPECT_FLOAT_EQ(133.0f, Pll32(5, 0, 8));
    EXPECT_FLOAT_EQ(200.0f, Pll14318(5, 3, 0));
    EXPECT_FLOAT_EQ(100.0f, Pll32Rounded(5, 0, 10));
    EXPECT_FLOAT_EQ(100.0f, Pll14318Rounded(5, 0, 10));
    // The exact result is 100; the added half makes a later cut to a whole number round to the
    // nearest.
    EXPECT_FLOAT_EQ(100.5f, Pll32Rounded(250, 8, 10));
    EXPECT_NEAR(266.6667f, Pll32(200, 3, 8), 1e-3);
    EXPECT_NEAR(333.29f, Pll14318(1676, 9, 8), 0.01);
    const int dividers[16] = {2, 3, 5, 9, 4, 6, 10, 18, 8, 12, 20, 4, 4, 4, 4, 4};
    // The high nibble is set to show that only the low four bits pick the divider.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dividers[i], CpuDivider(static_cast<BYTE>(0xF0 | i))) << i;
    EXPECT_EQ(200, PllN(0x03, 25));
    // The top two bits of 0xC3 add 6 to 25 x 8.
    EXPECT_EQ(206, PllN(0xC3, 25));
}

TEST_F(Clockgen, DivisorsNeverBelowTargetAndEvenN) {
    auto c139 = Make<CCLG_ICS_9LPRS139>();
    // The result packs N in the high 16 bits and M in the low 16. N 133 with M 4 would give the
    // same clock, but the registers have no place for bit 0 of N, so it must be even.
    EXPECT_EQ(0x010A0008u, c139->FindPllDivisors(133.0f, 11, 6, 8)) << "N 266, M 8: N 133 is odd";
    auto c919 = Make<CCLG_ICS_9LPRS919>();
    for (float target : {100.0f, 133.33f, 266.67f, 333.33f, 400.0f}) {
        for (CKRClockgenModule* c : {static_cast<CKRClockgenModule*>(c139.get()), static_cast<CKRClockgenModule*>(c919.get())}) {
            uint32_t pair = c->FindPllDivisors(target, 11, 6, 8);
            ASSERT_NE(0u, pair) << target;
            int n = static_cast<int>(pair >> 16), m = static_cast<int>(pair & 0xFFFF);
            EXPECT_EQ(0, n % 2);
            // Each chip is checked on its own reference, 32 or 14.318 MHz.
            float f = c == c139.get() ? Pll32(n, m, 8) : Pll14318(n, m, 8);
            EXPECT_GE(f, target);
            EXPECT_LT(f - target, 0.1f) << target;
        }
    }
    EXPECT_EQ(0u, c139->FindPllDivisors(5000.0f, 11, 6, 20)) << "nothing within 100 MHz";
}

TEST(ClockMath, SpdCycleTimes) {
    struct Case {
        BYTE v;
        int mhz;
    } cases[] = {{2, 1333},  {21, 1333}, {22, 1066}, {24, 1066}, {25, 1053}, {26, 1000}, {33, 800},
                 {38, 667},  {49, 400},  {81, 333},  {97, 267},  {118, 233}, {135, 200}, {161, 167},
                 {192, 167}, {193, 133}, {255, 133}};
    // The cases sit on both sides of several steps: 21 still gives 1333 and 22 gives 1066, while
    // 24, 25 and 26 give three different clocks.
    for (const Case& c : cases) EXPECT_EQ(c.mhz, MemoryClockBySpd(c.v)) << int(c.v);
    EXPECT_EQ(100, Ics9lprs919PcieTable(7));
    EXPECT_EQ(101, Ics9lprs919PcieTable(8));
    EXPECT_EQ(103, Ics9lprs919PcieTable(19));
    EXPECT_EQ(110, Ics9lprs919PcieTable(0xFF));
}

// ---- block access ----

TEST_F(Clockgen, ByteCountSetAroundTheBlockAndRestored) {
    auto c = Make<CCLG_ICS_9LPRS139>();
    EXPECT_NEAR(266.67f, c->GetFsb(false), 0.01);
    EXPECT_EQ(Joined({"B D2 08+1?", "B D2 08+1=1F", "B D2 00+31?", "B D2 08+1=0F"}), Joined(chips.Take()));
    EXPECT_EQ(15, d2[8]);

    // From here the count needs no change, so the two handshake writes drop out.
    d2[8] = 31;
    c->GetFsb(false);
    EXPECT_EQ(Joined({"B D2 08+1?", "B D2 00+31?"}), Joined(chips.Take())) << "already 31: neither set nor restored";

    chips.enforceByteCount = false;
    d2[8] = 15;
    chips.failSlaves.insert(0xD2);
    EXPECT_FLOAT_EQ(-1.0f, c->GetFsb(false));
    EXPECT_EQ(Joined({"B D2 08+1? !"}), Joined(chips.Take())) << "an unread count is never written";
    EXPECT_EQ(0, c->SetFsb(200.0f));
    EXPECT_EQ(Joined({"B D2 08+1? !"}), Joined(chips.Take()));
    EXPECT_EQ(15, d2[8]);
}

// ---- 9LPRS139 SetFsb ----

TEST_F(Clockgen, Ics139ImagesByTarget) {
    // In the rows that change the PLL, M is 32 (0x20). At divider 3, 150 MHz needs N 450: register
    // 12 gets 450 >> 3 = 56, and register 11 gets 0x20 plus the N part 2 shifted to 0x40, so 0x60.
    struct Case {
        float mhz;
        BYTE divider;  // register 29
        BYTE reg11, reg12;
    } cases[] = {
        {270.0f, 0x08, 0x20, 255},  // divider 8: N = 8 x MHz, register 12 stops at 255
        {200.0f, 0x08, 0x20, 200},
        {150.0f, 0x01, 0x60, 56},   // divider 3: n = 225
        {100.0f, 0x01, 0xA0, 0x25},
        {101.0f, 0x01, 0xE0, 0x25},
        {299.0f, 0x01, 0x20, 0x70},
        {99.0f, 0x08, 0x03, 25},    // no row: the PLL bytes stay
        {300.0f, 0x08, 0x03, 25},
        {350.0f, 0x08, 0x03, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mhz);
        // Each round starts from a fresh image, as the previous SetFsb has rewritten these
        // registers.
        Ics139Image(d2);
        d2[29] = c.divider;
        auto chip = Make<CCLG_ICS_9LPRS139>();
        chips.Take();
        // Targets without a row also report success: the block is still written, with the PLL
        // bytes as they were read.
        EXPECT_NE(0, chip->SetFsb(c.mhz));
        EXPECT_EQ(Joined({"B D2 08+1?", "B D2 08+1=1F", "B D2 00+31?", "B D2 00+31=9F", "B D2 00+15=9F",
                          "B D2 08+1=0F"}),
                  Joined(chips.Take()));
        EXPECT_EQ(c.reg11, d2[11]);
        EXPECT_EQ(c.reg12, d2[12]);
        EXPECT_EQ(0x9F, d2[0]) << "bits 5 and 6 cleared";
        EXPECT_EQ(0x10, d2[1]) << "bit 4 set, bit 7 cleared";
        EXPECT_EQ(0x00, d2[5]) << "set in the full write, cleared by the short one";
        EXPECT_EQ(0x0B, d2[9]);
        // Bit 2 is cleared here; SetPcieClock clears bit 3 instead.
        EXPECT_EQ(0xFB, d2[20]);
        EXPECT_EQ(15, d2[8]);
        EXPECT_EQ(0, chip->busy);
        EXPECT_EQ(20u, time.paused);
        // The sum runs on across rounds, so it is reset for the next check of 20 ms.
        time.paused = 0;
    }
}

TEST_F(Clockgen, FailedWriteLeavesBusyUntilAWriteSucceeds) {
    auto c = Make<CCLG_ICS_9LPRS139>();
    chips.refuseWrites.insert(0xD2);
    chips.enforceByteCount = false;
    // With the count already at 31 there is no handshake write, so the refused write is the block
    // itself.
    d2[8] = 31;
    EXPECT_EQ(0, c->SetFsb(200.0f));
    EXPECT_EQ(1, c->busy);
    // While busy is set, a plain read answers -1; passing true reads the chip regardless.
    EXPECT_FLOAT_EQ(-1.0f, c->GetFsb(false));
    EXPECT_GT(c->GetFsb(true), 0.0f);
    chips.refuseWrites.clear();
    EXPECT_NE(0, c->SetFsb(200.0f));
    EXPECT_NEAR(200.0f, c->GetFsb(false), 0.01);
}

// ---- 9LPRS919 ----

TEST_F(Clockgen, Ics919SetFsbByDivisorsAndShortWriteUnchecked) {
    auto c = Make<CCLG_ICS_9LPRS919>();
    d2[29] = 0x08;
    chips.Take();
    EXPECT_NE(0, c->SetFsb(333.33f));
    uint32_t pair = c->FindPllDivisors(333.33f, 11, 6, 8);
    int n = static_cast<int>(pair >> 16), m = static_cast<int>(pair & 0xFFFF);
    // The two checks are the reverse of PllN: N >> 3 in one register, bits 1 and 2 of N moved up
    // beside M in the other.
    EXPECT_EQ(n >> 3, d2[12]);
    EXPECT_EQ(m | ((n & 6) << 5), d2[11]);
    EXPECT_NEAR(333.33f, c->GetFsb(false), 0.1);
}

TEST_F(Clockgen, Ics919PcieByPllOrTable) {
    auto c = Make<CCLG_ICS_9LPRS919>();
    // N 838, M 12 on 14.318 MHz / 10: 99.99 MHz, rounded 100.
    d2[1] = 0x08;
    // 838 splits into 104 x 8 + 6, so register 15 becomes 0xCC and register 16 becomes 104.
    d2[15] = static_cast<BYTE>(12 | ((838 & 6) << 5));
    d2[16] = static_cast<BYTE>(838 >> 3);
    EXPECT_EQ(100, c->GetPcieClock(false));
    EXPECT_EQ(Joined({"B D2 08+1?", "B D2 08+1=1F", "B D2 01+31?", "B D2 08+1=0F"}), Joined(chips.Take()));
    // With bit 3 of register 1 clear, the clock comes from the table by the code in register 19.
    d2[1] = 0x00;
    d2[19] = 21;
    EXPECT_EQ(105, c->GetPcieClock(false));
}

// ---- the PCIe PLL ----

TEST_F(Clockgen, PcieWithinItsRange) {
    auto c = Make<CCLG_ICS_9LPRS139>();
    EXPECT_EQ(100, c->GetPcieClock(false));
    chips.Take();
    // Values outside the range are refused before the first bus access, and busy is not touched.
    for (float bad : {89.9f, 255.5f, 0.0f, -1.0f}) {
        EXPECT_EQ(0, c->SetPcieClock(bad)) << bad;
        EXPECT_TRUE(chips.Take().empty());
        EXPECT_EQ(0, c->busy);
    }
    EXPECT_NE(0, c->SetPcieClock(110.0f));
    EXPECT_EQ(110, c->GetPcieClock(false));
    // The mask tests two bits at once: bit 3 must be set and bit 7 clear.
    EXPECT_EQ(0x08, d2[1] & 0x88) << "PCIe PLL on, bit 7 cleared";
    EXPECT_EQ(0xF7, d2[20]);
    EXPECT_EQ(15, d2[8]);
}

// ---- 9LRS4105 through the embedded controller ----

TEST_F(Clockgen, Ics4105ThroughTheEc) {
    auto c = Make<CCLG_ICS_9LRS4105_EC>();
    EXPECT_NE(0, c->SetFsb(266.6f));
    // 266.6 is rounded to 267 = 0x010B, low byte first. The go bit is cleared before the value and
    // set after it, so it never covers a half-written number.
    EXPECT_EQ(Joined({"E CA1=00", "E CA2=0B", "E CA3=01", "E CA1=01"}), Joined(chips.Take()));
    // N = ((L >> 5) & 6) | (H << 3), M = L & 0x3F: 8 x 400 / 24 = 133.33.
    chips.ec[0xC6B] = 24;
    chips.ec[0xC6C] = 50;
    EXPECT_NEAR(133.33f, c->GetFsb(false), 0.01);
    // This makes M 0, which gives the fixed 133.
    chips.ec[0xC6B] = 0;
    EXPECT_FLOAT_EQ(133.0f, c->GetFsb(false));
    chips.Take();
    chips.failEc = {0xCA2};
    EXPECT_EQ(0, c->SetFsb(140.0f));
    EXPECT_EQ(Joined({"E CA1=00", "E CA2=8C !"}), Joined(chips.Take())) << "no go bit after a failed write";
    chips.failEc = {0xC6C};
    EXPECT_FLOAT_EQ(-1.0f, c->GetFsb(false));
}

TEST_F(Clockgen, InitSetsRegister1OnlyWhenRead) {
    chips.pci[{0, 0, 0, 0}] = 0x2E208086;
    // Init adds bits 3 and 4 to what it read: 0x81 becomes 0x99.
    d2[1] = 0x81;
    auto c = Make<CCLG_ICS_9LPRS139>();
    EXPECT_EQ(1, c->Init(0x400));
    EXPECT_EQ(1, c->supportedChipset);
    EXPECT_EQ(Joined({"C 0:0.0 00?", "B D2 01+1?", "B D2 01+1=99"}), Joined(chips.Take()));
    chips.failSlaves.insert(0xD2);
    auto c4 = Make<CCLG_ICS_9LRS4105_EC>();
    c4->Init(0x400);
    EXPECT_EQ(Joined({"C 0:0.0 00?", "B D2 01+1? !"}), Joined(chips.Take()));
    auto c9 = Make<CCLG_ICS_9LPRS919>();
    c9->Init(0x400);
    EXPECT_EQ(Joined({"C 0:0.0 00?"}), Joined(chips.Take())) << "the 9LPRS919 touches no chip";
    EXPECT_EQ(1, c9->supportedChipset);
}

// ---- memory clock ----

TEST_F(Clockgen, MemoryClockByChipset) {
    chips.Slave(0xA2)[9] = 25;  // the second module answers
    // The expected 1053 is the figure for 25, so the 1 in this first module does not decide the
    // result.
    chips.Slave(0xA0)[9] = 1;
    struct Case {
        uint32_t type;
        DWORD hostId;
        float fsb;
        int mhz;
    } cases[] = {
        {1, 0x29E08086, 0.0f, 800},      // the MCHBAR byte's select
        {1, 0x29E08086, 333.33f, 800},   // DDR2-800 on a 333 MHz reference
        {1, 0x12348086, 333.33f, 1053},  // not a supported chipset: SPD
        {2, 0x2E208086, 266.67f, 1053},  // 255:3.4 reads all ones on a P45: SPD
        {4, 0xD1318086, 133.33f, 1067},  // ratio 8
    };
    chips.memory[0xFED14C00] = 0x34;
    // Bit 0 is the enable flag; the byte read lies at offset 0xC00 from the base 0xFED14000.
    chips.pci[{0, 0, 0, 0x48}] = 0xFED14001;
    for (const Case& c : cases) {
        chips.pci[{0, 0, 0, 0}] = c.hostId;
        if (c.type == 4)
            chips.pci[{255, 3, 4, 0x50}] = 0xE8;
        else
            chips.pci.erase({255, 3, 4, 0x50});
        std::unique_ptr<CKRClockgenModule> chip = MakeClockgen(c.type, chips, time);
        // Init reads the host ID, so the PCI values above must be in place first.
        chip->Init(0x400);
        EXPECT_EQ(c.mhz, chip->GetMemoryClock(c.fsb)) << c.type << " " << c.fsb;
    }
    // Now only the first module is left; its 1 is read without an error, yet counts as no answer,
    // and all four addresses are tried.
    chips.smbus.erase(0xA2);
    chips.pci[{0, 0, 0, 0}] = 0x2E208086;
    chips.pci.erase({255, 3, 4, 0x50});
    std::unique_ptr<CKRClockgenModule> chip = MakeClockgen(2, chips, time);
    chip->Init(0x400);
    chips.Take();
    EXPECT_EQ(-1, chip->GetMemoryClock(266.67f)) << "no module answered";
    EXPECT_EQ(Joined({"C FF:3.4 50?", "B A0 09+1?", "B A2 09+1? !", "B A4 09+1? !", "B A6 09+1? !"}),
              Joined(chips.Take()));
}

TEST(ClockgenMake, OneDriverPerBoardType) {
    FakeChips chips;
    NoPauses time;
    EXPECT_TRUE(dynamic_cast<CCLG_ICS_9LPRS919*>(MakeClockgen(1, chips, time).get()));
    EXPECT_TRUE(dynamic_cast<CCLG_ICS_9LPRS139*>(MakeClockgen(2, chips, time).get()));
    EXPECT_TRUE(dynamic_cast<CCLG_ICS_9LRS4105_EC*>(MakeClockgen(4, chips, time).get()));
    // Board types without a driver give a null pointer, which callers have to check.
    EXPECT_FALSE(MakeClockgen(3, chips, time));
    EXPECT_FALSE(MakeClockgen(0, chips, time));
}

}  // namespace
