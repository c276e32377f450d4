// The IT8720F's GPIO output that switches board type 1's rail 3 between its
// low and high range.
#include "chips/regulators.h"

namespace oc {

namespace {

enum : BYTE { CFG_EXIT = 0x02, CFG_LDN = 0x07, LDN_GPIO = 7, RANGE_BIT = 0x08 };

bool ReadConfig(ChipBus& bus, CIT8720F& rec, BYTE reg, BYTE* v) {
    *v = 0;
    return bus.io->CallIsaProtocol(1, rec.indexPort, rec.dataPort, reg, v) != FALSE;
}

bool WriteConfig(ChipBus& bus, CIT8720F& rec, BYTE reg, BYTE v) {
    return bus.io->CallIsaProtocol(0, rec.indexPort, rec.dataPort, reg, &v) != FALSE;
}

// One configuration sequence under the sequence lock: the key, body's
// register accesses, the exit. Bit 1 of register 2 sends the chip back to
// waiting for the key; the register is written, not read first, as a read
// that answers all ones would also set bit 0, which resets every logical
// device. The exit goes even when the key did not, or the chip could stay
// open. false when the lock was not had, a key byte failed or body did.
template <typename Body>
bool InConfigMode(ChipBus& bus, CIT8720F& rec, Body body) {
    if (!rec.indexPort || !rec.dataPort || !bus.io->BeginConfigSequence()) return false;
    const BYTE key[4] = {0x87, 0x01, 0x55, 0x55};
    bool ok = true;
    for (BYTE k : key) ok = ok && bus.io->CallIoProtocol(0, rec.indexPort, k, nullptr);
    if (ok) ok = body();
    WriteConfig(bus, rec, CFG_EXIT, 0x02);
    bus.io->EndConfigSequence();
    return ok;
}

// Selects the GPIO device and reads the selection back: registers of
// another device must neither be taken for the GPIO's nor changed. The
// device selected before goes back afterwards, when it was read.
template <typename Body>
bool OnGpioDevice(ChipBus& bus, CIT8720F& rec, Body body) {
    BYTE saved = 0, selected = 0;
    bool known = ReadConfig(bus, rec, CFG_LDN, &saved);
    bool ok = WriteConfig(bus, rec, CFG_LDN, LDN_GPIO) && ReadConfig(bus, rec, CFG_LDN, &selected) &&
              selected == LDN_GPIO && body();
    if (known) WriteConfig(bus, rec, CFG_LDN, saved);
    return ok;
}

}  // namespace

bool IsSaneGpioBase(uint16_t base) { return base != 0 && base != 0xFFFF && (base & 7) == 0; }

bool IT8720FReadGpioBase(ChipBus& bus, CIT8720F& rec) {
    rec.gpioBase = 0;
    BYTE high = 0, low = 0;
    bool ok = InConfigMode(bus, rec, [&] {
        return OnGpioDevice(bus, rec, [&] {
            return ReadConfig(bus, rec, 0x62, &high) && ReadConfig(bus, rec, 0x63, &low);
        });
    });
    uint16_t base = static_cast<uint16_t>((high << 8) | low);
    if (ok && IsSaneGpioBase(base)) rec.gpioBase = base;
    return rec.gpioBase != 0;
}

bool IT8720FEnableGpio(ChipBus& bus, CIT8720F& rec) {
    rec.gpioEnabled = InConfigMode(bus, rec, [&] {
        return OnGpioDevice(bus, rec, [&] {
            for (BYTE reg : {BYTE(0x26), BYTE(0xC1), BYTE(0xC9)}) {
                BYTE v = 0;
                if (!ReadConfig(bus, rec, reg, &v) || !WriteConfig(bus, rec, reg, static_cast<BYTE>(v | 0x08)))
                    return false;
            }
            return true;
        });
    });
    return rec.gpioEnabled;
}

bool IT8720FReadRangeBit(ChipBus& bus, CIT8720F& rec, bool* set) {
    *set = false;
    rec.rangeBit = -1;
    if (!IsSaneGpioBase(rec.gpioBase)) return false;
    BYTE v = 0;
    if (!bus.io->CallIoProtocol(1, rec.gpioBase + 1u, 0, &v)) return false;
    *set = (v & RANGE_BIT) != 0;
    rec.rangeBit = *set ? 1 : 0;
    return true;
}

// Switches only from a range it knows, and only when the port still shows
// that range: a port that stopped answering reads all ones, the low range's
// pattern, and would take every write without effect. The switch counts
// once the port reads back the new range; otherwise the range is unknown.
bool IT8720FSetGpio(ChipBus& bus, CIT8720F& rec, bool set) {
    const int8_t known = rec.rangeBit;
    rec.rangeBit = -1;
    if (!IsSaneGpioBase(rec.gpioBase) || !rec.gpioEnabled || known < 0) return false;
    const DWORD port = rec.gpioBase + 1u;
    BYTE v = 0, back = 0;
    if (!bus.io->CallIoProtocol(1, port, 0, &v) || ((v & RANGE_BIT) != 0) != (known == 1)) return false;
    v = set ? (v | RANGE_BIT) : (v & ~RANGE_BIT);
    if (!bus.io->CallIoProtocol(0, port, v, nullptr) || !bus.io->CallIoProtocol(1, port, 0, &back)) return false;
    if (((back & RANGE_BIT) != 0) != set) return false;
    rec.rangeBit = set ? 1 : 0;
    return true;
}

}  // namespace oc
