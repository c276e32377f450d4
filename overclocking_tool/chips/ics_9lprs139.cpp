// ICS 9LPRS139 (board types 2 and 3): PLLs on a 32 MHz reference; SetFsb
// takes its register values from two tables of whole MHz.
#include "chips/clockgen.h"

namespace oc {

// Turns whole MHz into the two register bytes. Outside 100-299 it returns false and leaves both
// outputs as they were. With divider 8 register 12 holds the MHz directly, so anything above 255
// is written as 255.
bool Ics9lprs139Row(int mhz, bool divider8, BYTE* reg11, BYTE* reg12) {
    if (mhz < 100 || mhz > 299) return false;
    if (divider8) {
        *reg11 = 0x20;
        *reg12 = static_cast<BYTE>(mhz > 255 ? 255 : mhz);
    } else {
        // Here n counts steps of 2/3 MHz: its low two bits go to bits 6 and 7 of register 11, the
        // rest to register 12. For 133 MHz n is 199, giving 0xE0 and 49.
        int n = mhz * 3 / 2;
        *reg11 = static_cast<BYTE>(0x20 | ((n & 3) << 6));
        *reg12 = static_cast<BYTE>(n >> 2);
    }
    return true;
}

bool CCLG_ICS_9LPRS139::IsSupportedChipset() {
    DWORD id = 0;
    if (!io_.CallPciProtocol(1, 0, 0, 0, 0, &id)) return false;
    return id == 0x2E208086 || id == 0x34058086 || id == 0x2E008086 || id == 0x29C08086 || id == 0x29E08086;
}

int CCLG_ICS_9LPRS139::Init(WORD base) { return InitWithRegister1(base); }

float CCLG_ICS_9LPRS139::GetFsb(bool force) { return ReadBlockFsb(force); }

int CCLG_ICS_9LPRS139::GetFsbMHz(bool force) { return static_cast<int>(GetFsb(force)); }

int CCLG_ICS_9LPRS139::SetFsb(float mhz) {
    return ProgramPll([&](ClockgenBlock& b) {
        int divider = CpuDivider(b.reg[29]);
        b.reg[0] &= 0x9F;
        b.reg[1] = static_cast<BYTE>((b.reg[1] & 0x6F) | 0x10);
        int target = static_cast<int>(mhz > 300.0f ? 300.0f : mhz);
        Ics9lprs139Row(target, divider == 8, &b.reg[11], &b.reg[12]);
        b.reg[20] &= ~0x04;
        return true;
    });
}

int CCLG_ICS_9LPRS139::GetPcieClock(bool) {
    ClockgenBlock b;
    return ReadPcieBlock(&b) ? PciePllMHz(b) : -1;
}

int MemoryClockByUncore(ChipAccess& io, float fsb, bool* known) {
    DWORD v = 0;
    *known = io.CallPciProtocol(1, 255, 3, 4, 0x50, &v) && v != 0xFFFFFFFF;
    if (!*known) return -1;
    // The low five bits are a multiplier of the FSB, rounded to the nearest MHz: 8 at 133.33 gives
    // 1067.
    return static_cast<int>((v & 0x1F) * fsb + 0.5f);
}

int CCLG_ICS_9LPRS139::GetMemoryClock(float fsb) { return GetMemoryClockByUncoreOrSpd(fsb); }

}  // namespace oc
