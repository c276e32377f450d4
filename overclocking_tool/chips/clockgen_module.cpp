// What the three clock generator drivers share: the block access with its
// byte count handshake, the PLL formulas and divisor search, the PCIe PLL
// write and the memory clock from the modules' SPD.
#include "chips/clockgen.h"

#include <initializer_list>

namespace oc {

// Turns PLL register contents into megahertz and finds register values for a wanted frequency.
// PllN and CpuDivider unpack the fields, and FindPllDivisors searches through the virtual
// PllFrequency, so a chip with another reference clock gets matching divisors. Block reads and PLL
// writes run inside a ByteCountSession, whose destructor puts the chip's byte count back on early
// returns. SetPcieClock passes its changes as an edit function to ProgramPll, which owns the order
// of the writes and sets the busy flag that makes ReadBlockFsb refuse unforced reads.
float Pll14318(int n, int m, int divider) {
    if (m * divider == 0) return 200.0f;
    return 14.318f * n / static_cast<float>(m * divider);
}

// For example, n 250, m 8 and divider 10 give 32 * 250 / 80 = 100 MHz.
float Pll32(int n, int m, int divider) {
    if (m * divider == 0) return 133.0f;
    return 32.0f * n / static_cast<float>(m * divider);
}

float Pll14318Rounded(int n, int m, int divider) {
    if (m * divider == 0) return 100.0f;
    // The added half makes a later cast to int round to the nearest: 99.7 becomes 100.2 and then
    // 100.
    return Pll14318(n, m, divider) + 0.5f;
}

float Pll32Rounded(int n, int m, int divider) {
    if (m * divider == 0) return 100.0f;
    return Pll32(n, m, divider) + 0.5f;
}

int CpuDivider(BYTE reg29) {
    static const int kDividers[16] = {2, 3, 5, 9, 4, 6, 10, 18, 8, 12, 20, 4, 4, 4, 4, 4};
    // The mask keeps the index within the 16 entries. Nibble 8 gives divider 8, and 11 to 15 all
    // give 4.
    return kDividers[reg29 & 0x0F];
}

// N's bits 1-2 sit in the M register's top bits, bits 3-10 in the N register.
int PllN(BYTE mReg, BYTE nReg) { return 8 * nReg + 2 * ((mReg >> 6) & 3); }

// The limits rise and the first match wins, so their order matters: 30 passes the tests up to 25
// and gives 1000.
int MemoryClockBySpd(BYTE v) {
    if (v <= 21) return 1333;
    if (v <= 24) return 1066;
    if (v == 25) return 1053;
    if (v <= 32) return 1000;
    if (v <= 37) return 800;
    if (v <= 48) return 667;
    if (v <= 80) return 400;
    if (v <= 96) return 333;
    if (v <= 117) return 267;
    if (v <= 134) return 233;
    if (v <= 160) return 200;
    if (v <= 192) return 167;
    return 133;
}

// The driver keeps references to io and time, so both must outlive it.
std::unique_ptr<CKRClockgenModule> MakeClockgen(uint32_t boardType, ChipAccess& io, TimeSources& time) {
    switch (boardType) {
        case 1: return std::make_unique<CCLG_ICS_9LPRS919>(io, time);
        case 2: return std::make_unique<CCLG_ICS_9LPRS139>(io, time);
        case 4: return std::make_unique<CCLG_ICS_9LRS4105_EC>(io, time);
        default: return nullptr;
    }
}

// Answers for a driver that doesn't override them: 0 means failure for Init and SetFsb, -1 means
// no reading for the getters.
int CKRClockgenModule::Init(WORD) { return 0; }
int CKRClockgenModule::GetFsbMHz(bool) { return -1; }
float CKRClockgenModule::GetFsb(bool) { return -1.0f; }
int CKRClockgenModule::SetFsb(float) { return 0; }
int CKRClockgenModule::GetPcieClock(bool) { return -1; }
int CKRClockgenModule::GetMemoryClock(float) { return -1; }

float CKRClockgenModule::PllFrequency(int n, int m, int divider) const { return Pll32(n, m, divider); }
float CKRClockgenModule::PllFrequencyRounded(int n, int m, int divider) const {
    return Pll32Rounded(n, m, divider);
}

// With the 32 MHz formula, target 100, 11 and 6 bits and divider 10, the first exact pair is n
// 250, m 8, returned as (250 << 16) | 8.
uint32_t CKRClockgenModule::FindPllDivisors(float target, int nBits, int mBits, int divider) {
    float best = 100.0f;
    uint32_t found = 0;
    const int mMax = (1 << mBits) - 1, nMax = (1 << nBits) - 1;
    for (int m = 1; m <= mMax; ++m) {
        for (int n = 2; n <= nMax; n += 2) {
            float d = PllFrequency(n, m, divider) - target;
            // A pair below the target is never taken. The strict comparison keeps the first of
            // equal pairs, the one with the smallest m.
            if (d >= 0 && d < best) {
                best = d;
                found = (static_cast<uint32_t>(n) << 16) | static_cast<uint32_t>(m);
            }
        }
    }
    return found;
}

bool CKRClockgenModule::ReadByteCount(BYTE* count) {
    *count = 0;
    return io_.CallSMBusProtocol(1, 8, smbusBase, CLOCKGEN_SLAVE, 8, 1, count) != FALSE;
}

bool CKRClockgenModule::WriteByteCount(BYTE count) {
    return io_.CallSMBusProtocol(0, 8, smbusBase, CLOCKGEN_SLAVE, 8, 1, &count) != FALSE;
}

// The chip refuses a block longer than its byte count, so the count goes to
// 31 for the transfer and back afterwards. An unreadable count is never
// guessed and written back: the access fails before anything is written.
bool CKRClockgenModule::ByteCountSession::Begin() {
    if (!chip_.ReadByteCount(&old_)) return false;
    // Already at 31: changed_ stays false and Restore writes nothing.
    if (old_ == 31) return true;
    if (!chip_.WriteByteCount(31)) return false;
    changed_ = true;
    return true;
}

void CKRClockgenModule::ByteCountSession::Restore() {
    if (!changed_) return;
    // Cleared before the write, so an explicit Restore followed by the destructor writes the old
    // count only once.
    changed_ = false;
    chip_.WriteByteCount(old_);
}

bool CKRClockgenModule::ReadBlock(BYTE command, BYTE count, ClockgenBlock* block) {
    *block = ClockgenBlock();
    return io_.CallSMBusProtocol(1, 8, smbusBase, CLOCKGEN_SLAVE, command, count, block->reg) != FALSE;
}

bool CKRClockgenModule::WriteBlock(BYTE count, const ClockgenBlock& block) {
    // The transfer gets a copy, so the caller's block, which ProgramPll edits again for its second
    // write, cannot be altered.
    ClockgenBlock copy = block;
    return io_.CallSMBusProtocol(0, 8, smbusBase, CLOCKGEN_SLAVE, 0, count, copy.reg) != FALSE;
}

void CKRClockgenModule::WaitCursor(bool wait) { SetCursor(LoadCursorW(nullptr, wait ? IDC_WAIT : IDC_ARROW)); }

float CKRClockgenModule::ReadBlockFsb(bool force) {
    if (busy && !force) return -1.0f;
    ClockgenBlock b;
    ByteCountSession session(*this);
    if (!session.Begin()) return -1.0f;
    if (!ReadBlock(0, 31, &b)) return -1.0f;
    session.Restore();
    return PllFrequency(PllN(b.reg[11], b.reg[12]), b.reg[11] & 0x3F, CpuDivider(b.reg[29]));
}

int CKRClockgenModule::GetMemoryClockBySpd() {
    for (BYTE slave : {BYTE(0xA0), BYTE(0xA2), BYTE(0xA4), BYTE(0xA6)}) {
        BYTE v = 0;
        io_.CallSMBusProtocol(1, 8, smbusBase, slave, 9, 1, &v);
        // The call's result is not tested; v stays 0 if nothing was read, and 0 or 1 moves on to
        // the next address.
        if (v != 0 && v != 1) return MemoryClockBySpd(v);
    }
    return -1;  // no module answered
}

int CKRClockgenModule::GetMemoryClockByUncoreOrSpd(float fsb) {
    bool known = false;
    if (supportedChipset) {
        int mhz = MemoryClockByUncore(io_, fsb, &known);
        if (known) return mhz;
    }
    return GetMemoryClockBySpd();
}

int CKRClockgenModule::InitWithRegister1(WORD base) {
    smbusBase = base;
    supportedChipset = IsSupportedChipset() ? 1 : 0;
    BYTE r1 = 0;
    // Written back only after a successful read, so the register's other bits are kept. Init
    // reports success either way.
    if (io_.CallSMBusProtocol(1, 8, smbusBase, CLOCKGEN_SLAVE, 1, 1, &r1)) {
        r1 |= 0x18;
        io_.CallSMBusProtocol(0, 8, smbusBase, CLOCKGEN_SLAVE, 1, 1, &r1);
    }
    return 1;
}

bool CKRClockgenModule::ReadPcieBlock(ClockgenBlock* block) {
    ByteCountSession session(*this);
    if (!session.Begin() || !ReadBlock(1, 31, block)) return false;
    session.Restore();
    return true;
}

int CKRClockgenModule::PciePllMHz(const ClockgenBlock& b) const {
    // The block starts at register 1, so positions 14 and 15 hold registers 15 and 16, the ones
    // SetPcieClock writes.
    return static_cast<int>(PllFrequencyRounded(PllN(b.reg[14], b.reg[15]), b.reg[14] & 0x3F, 10));
}

int CKRClockgenModule::ProgramPll(const std::function<bool(ClockgenBlock&)>& edit, bool shortWriteCounts) {
    busy = 1;
    WaitCursor(true);
    time_.Pause(10);
    ClockgenBlock b;
    ByteCountSession session(*this);
    auto fail = [&]() {
        session.Restore();
        WaitCursor(false);
        return 0;
    };
    if (!session.Begin() || !ReadBlock(0, 31, &b)) return fail();
    // The edit works on the local copy only, so giving up here leaves the PLL registers as they
    // were.
    if (!edit(b)) {
        session.Restore();
        busy = 0;
        WaitCursor(false);
        return 0;
    }
    b.reg[5] |= 0x01;
    // Clears bit 2 and sets bits 0, 1, 3 and 6; a value of 0x04 becomes 0x4B.
    b.reg[9] = static_cast<BYTE>((b.reg[9] & 0xFB) | 0x4B);
    if (!WriteBlock(31, b)) return fail();
    b.reg[5] &= ~0x01;
    // Only bit 6 is taken back, so 0x4B goes out as 0x0B in the second write.
    b.reg[9] &= ~0x40;
    // 15 registers are 0 to 14: enough to reach 5 and 9, while the PCIe divisors in 15 and 16 are
    // not sent again.
    if (!WriteBlock(15, b) && shortWriteCounts) return fail();
    session.Restore();
    busy = 0;
    time_.Pause(10);
    WaitCursor(false);
    return 1;
}

int CKRClockgenModule::SetPcieClock(float mhz) {
    // Written as a negated range so that NaN is refused as well.
    if (!(mhz >= 90.0f && mhz <= 255.0f)) return 0;
    return ProgramPll([&](ClockgenBlock& b) {
        b.reg[0] &= 0x9F;
        b.reg[1] = static_cast<BYTE>((b.reg[1] & 0x77) | 0x08);
        uint32_t pair = FindPllDivisors(mhz, 11, 6, 10);
        if (!pair) return false;
        int n = static_cast<int>(pair >> 16), m = static_cast<int>(pair & 0xFFFF);
        b.reg[16] = static_cast<BYTE>(n >> 3);
        // Bits 1 and 2 of n go to bits 6 and 7, above m. For n 250 and m 8, register 16 gets 31
        // and register 15 gets 0x48; PllN turns these back into 8 * 31 + 2 * 1 = 250.
        b.reg[15] = static_cast<BYTE>(m | ((n & 6) << 5));
        b.reg[20] &= ~0x08;
        return true;
    });
}

}  // namespace oc
