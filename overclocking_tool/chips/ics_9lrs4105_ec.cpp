// ICS 9LRS4105 (board type 4): the CPU PLL is read from the embedded
// controller's mirror of registers 11 and 12 and programmed by the
// controller's firmware; the PCIe PLL and register 1 are on the SMBus.
#include "chips/clockgen.h"

namespace oc {

namespace {

enum : DWORD {
    EC_PLL_LOW = 0xC6B,   // register 11
    EC_PLL_HIGH = 0xC6C,  // register 12
    EC_FSB_GO = 0xCA1,
    EC_FSB_MHZ_LOW = 0xCA2,
    EC_FSB_MHZ_HIGH = 0xCA3,
};

}  // namespace

bool CCLG_ICS_9LRS4105_EC::IsSupportedChipset() {
    DWORD id = 0;
    if (!io_.CallPciProtocol(1, 0, 0, 0, 0, &id)) return false;
    switch (id) {
        case 0x2E208086:
        case 0x34058086:
        case 0xD1318086:
        case 0xD1348086:
        case 0x29C08086:
        case 0x29E08086:
        case 0x2E008086: return true;
        default: return false;
    }
}

int CCLG_ICS_9LRS4105_EC::Init(WORD base) { return InitWithRegister1(base); }

float CCLG_ICS_9LRS4105_EC::GetFsb(bool) {
    BYTE low = 0, high = 0;
    if (!EcRead(io_, EC_PLL_LOW, &low) || !EcRead(io_, EC_PLL_HIGH, &high)) return -1.0f;
    int n = ((low >> 5) & 6) | (high << 3);
    int m = low & 0x3F;
    if (m == 0) return 133.0f;
    return 8.0f * n / static_cast<float>(m);
}

// Read from the SMBus block like the 9LPRS139.
int CCLG_ICS_9LRS4105_EC::GetFsbMHz(bool force) { return static_cast<int>(ReadBlockFsb(force)); }

// The firmware programs 0xCA3:0xCA2 MHz when 0xCA1 goes from 0 to 1, so a
// failed write stops the sequence before the go bit.
int CCLG_ICS_9LRS4105_EC::SetFsb(float mhz) {
    int m = static_cast<int>(mhz + 0.5f);
    if (!EcWrite(io_, EC_FSB_GO, 0)) return 0;
    if (!EcWrite(io_, EC_FSB_MHZ_LOW, static_cast<BYTE>(m & 0xFF))) return 0;
    if (!EcWrite(io_, EC_FSB_MHZ_HIGH, static_cast<BYTE>((m >> 8) & 0xFF))) return 0;
    return EcWrite(io_, EC_FSB_GO, 1) ? 1 : 0;
}

int CCLG_ICS_9LRS4105_EC::GetPcieClock(bool) {
    ClockgenBlock b;
    return ReadPcieBlock(&b) ? PciePllMHz(b) : -1;
}

int CCLG_ICS_9LRS4105_EC::GetMemoryClock(float fsb) { return GetMemoryClockByUncoreOrSpd(fsb); }

}  // namespace oc
