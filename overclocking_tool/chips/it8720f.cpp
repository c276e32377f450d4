// The IT8720F's GPIO output that switches board type 1's rail 3 between its
// low and high range.
#include "chips/regulators.h"

#include <initializer_list>

namespace oc {

namespace {

enum : BYTE { CFG_EXIT = 0x02, CFG_LDN = 0x07, LDN_GPIO = 7 };

void EnterConfig(ChipBus& bus, CIT8720F& rec) {
    const BYTE key[4] = {0x87, 0x01, 0x55, 0x55};
    for (BYTE k : key) bus.io->CallIoProtocol(0, rec.indexPort, k, nullptr);
}

bool ReadConfig(ChipBus& bus, CIT8720F& rec, BYTE reg, BYTE* v) {
    *v = 0;
    return bus.io->CallIsaProtocol(1, rec.indexPort, rec.dataPort, reg, v) != FALSE;
}

void WriteConfig(ChipBus& bus, CIT8720F& rec, BYTE reg, BYTE v) {
    bus.io->CallIsaProtocol(0, rec.indexPort, rec.dataPort, reg, &v);
}

// Bit 1 of register 2 sends the chip back to waiting for the key; it is
// written even when the read failed, or the chip would stay open.
void LeaveConfig(ChipBus& bus, CIT8720F& rec) {
    BYTE v = 0;
    ReadConfig(bus, rec, CFG_EXIT, &v);
    WriteConfig(bus, rec, CFG_EXIT, static_cast<BYTE>(v | 0x02));
}

}  // namespace

bool IsSaneGpioBase(uint16_t base) { return base != 0 && base != 0xFFFF && (base & 7) == 0; }

void IT8720FReadGpioBase(ChipBus& bus, CIT8720F& rec) {
    if (!rec.indexPort) return;
    EnterConfig(bus, rec);
    if (!rec.dataPort) return;
    BYTE ldn = 0, high = 0, low = 0;
    bool saved = ReadConfig(bus, rec, CFG_LDN, &ldn);
    WriteConfig(bus, rec, CFG_LDN, LDN_GPIO);
    bool ok = ReadConfig(bus, rec, 0x62, &high);
    ok = ReadConfig(bus, rec, 0x63, &low) && ok;
    rec.gpioBase = ok ? static_cast<uint16_t>((high << 8) | low) : 0;
    if (saved) WriteConfig(bus, rec, CFG_LDN, ldn);
    LeaveConfig(bus, rec);
}

void IT8720FEnableGpio(ChipBus& bus, CIT8720F& rec) {
    EnterConfig(bus, rec);
    BYTE ldn = 0;
    bool saved = ReadConfig(bus, rec, CFG_LDN, &ldn);
    WriteConfig(bus, rec, CFG_LDN, LDN_GPIO);
    for (BYTE reg : {BYTE(0x26), BYTE(0xC1), BYTE(0xC9)}) {
        BYTE v = 0;
        if (ReadConfig(bus, rec, reg, &v)) WriteConfig(bus, rec, reg, static_cast<BYTE>(v | 0x08));
    }
    if (saved) WriteConfig(bus, rec, CFG_LDN, ldn);
    LeaveConfig(bus, rec);
}

bool IT8720FReadRangeBit(ChipBus& bus, CIT8720F& rec, bool* set) {
    *set = false;
    if (!IsSaneGpioBase(rec.gpioBase)) return false;
    BYTE v = 0;
    if (!bus.io->CallIoProtocol(1, rec.gpioBase + 1u, 0, &v)) return false;
    *set = (v & 0x08) != 0;
    return true;
}

void IT8720FSetGpio(ChipBus& bus, CIT8720F& rec, bool set) {
    if (!IsSaneGpioBase(rec.gpioBase)) return;
    BYTE v = 0;
    if (!bus.io->CallIoProtocol(1, rec.gpioBase + 1u, 0, &v)) return;
    v = set ? (v | 0x08) : (v & ~0x08);
    bus.io->CallIoProtocol(0, rec.gpioBase + 1u, v, nullptr);
}

}  // namespace oc
