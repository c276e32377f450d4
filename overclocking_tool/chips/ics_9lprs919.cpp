// ICS 9LPRS919 (board type 1): PLLs on a 14.318 MHz reference.
#include "chips/clockgen.h"

namespace oc {

// Only the low five bits count, so other bits in the register do not disturb the lookup; code 0x32
// becomes 18 and gives 103.
int Ics9lprs919PcieTable(BYTE code) {
    code &= 0x1F;
    if (code <= 7) return 100;
    if (code <= 15) return 101;
    if (code <= 19) return 103;
    if (code <= 23) return 105;
    if (code <= 27) return 107;
    return 110;
}

float CCLG_ICS_9LPRS919::PllFrequency(int n, int m, int divider) const { return Pll14318(n, m, divider); }
float CCLG_ICS_9LPRS919::PllFrequencyRounded(int n, int m, int divider) const {
    return Pll14318Rounded(n, m, divider);
}

bool CCLG_ICS_9LPRS919::IsSupportedChipset() {
    DWORD id = 0;
    if (!io_.CallPciProtocol(1, 0, 0, 0, 0, &id)) return false;
    return id == 0x2E208086 || id == 0x2E008086 || id == 0x29C08086 || id == 0x29E08086;
}

int CCLG_ICS_9LPRS919::Init(WORD base) {
    smbusBase = base;
    supportedChipset = IsSupportedChipset() ? 1 : 0;
    return 1;
}

float CCLG_ICS_9LPRS919::GetFsb(bool force) { return ReadBlockFsb(force); }

int CCLG_ICS_9LPRS919::GetFsbMHz(bool force) { return static_cast<int>(GetFsb(force)); }

int CCLG_ICS_9LPRS919::SetFsb(float mhz) {
    // The short write's own result does not decide success on this chip.
    return ProgramPll(
        [&](ClockgenBlock& b) {
            int divider = CpuDivider(b.reg[29]);
            b.reg[0] &= 0x9F;
            b.reg[1] = static_cast<BYTE>((b.reg[1] & 0x6F) | 0x10);
            uint32_t pair = FindPllDivisors(mhz, 11, 6, divider);
            // Zero means no divisor pair was found; registers 11, 12 and 20 of the block are then
            // left unchanged.
            if (!pair) return false;
            int n = static_cast<int>(pair >> 16), m = static_cast<int>(pair & 0xFFFF);
            b.reg[12] = static_cast<BYTE>(n >> 3);
            // Bits 1 and 2 of n share register 11 with m, so m must stay below 64; bit 0 of n is
            // not stored. With n = 302 and m = 11, register 12 gets 37 and register 11 gets 0xCB.
            b.reg[11] = static_cast<BYTE>(m | ((n & 6) << 5));
            b.reg[20] &= ~0x04;
            return true;
        },
        false);
}

int CCLG_ICS_9LPRS919::GetPcieClock(bool) {
    ClockgenBlock b;
    if (!ReadPcieBlock(&b)) return -1;
    // Bit 3 of register 0 decides the source: when set, the clock is computed from the PLL
    // registers, otherwise it comes from the fixed table.
    if (b.reg[0] & 0x08) return PciePllMHz(b);
    return Ics9lprs919PcieTable(b.reg[18]);
}

// Falls back to the SPD value when the chipset is not a known one, so Init must have run first,
// and when either chipset read fails.
int CCLG_ICS_9LPRS919::GetMemoryClock(float fsb) {
    if (!supportedChipset) return GetMemoryClockBySpd();
    DWORD mchbar = 0;
    if (!io_.CallPciProtocol(1, 0, 0, 0, 0x48, &mchbar) || mchbar == 0xFFFFFFFF) return GetMemoryClockBySpd();
    BYTE b = 0;
    if (!io_.CallMemoryProtocol(1, (mchbar & ~1u) | 0xC00, 1, 1, &b)) return GetMemoryClockBySpd();
    // Without an FSB there is nothing to scale, so the nominal rate for bits 4-6 is returned.
    if (fsb == 0.0f) {
        static const int kBySelect[8] = {400, 533, 667, 800, 1066, 1333, 533, 533};
        return kBySelect[(b >> 4) & 7];
    }
    double rate;
    switch (b & 0x70) {
        case 0x30: rate = 800; break;
        case 0x40: rate = 1066.66; break;
        case 0x50: rate = 1333.33; break;
        case 0x60: rate = 1600; break;
        default: rate = 666.66; break;
    }
    double reference;
    switch (b & 7) {
        case 0: reference = 266.66; break;
        case 4: reference = 333.33; break;
        case 6: reference = 400; break;
        default: reference = 200; break;
    }
    // Scales the nominal memory rate by how far the FSB is from its nominal value. With b = 0x34
    // the rate is 800 and the reference 333.33, so an FSB of 350 gives 840.
    return static_cast<int>(fsb * rate / reference + 0.5);
}

}  // namespace oc
