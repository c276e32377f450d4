#include "chips/regulators.h"

namespace oc {

void IT8266RPulse(ChipBus& bus, CIT8266R& rec) {
    BYTE v = 0;
    if (!SmbusReadByte(*bus.io, bus.smbusBase, rec.slave, 0, &v)) return;
    SmbusWriteByte(*bus.io, bus.smbusBase, rec.slave, 0, static_cast<BYTE>(v | 0x08));
    SmbusWriteByte(*bus.io, bus.smbusBase, rec.slave, 0, static_cast<BYTE>(v & ~0x08));
}

namespace {
int32_t LevelOf(BYTE r18, BYTE r19) { return ((r18 >> 6) & 1) | ((r19 & 3) << 1); }
}  // namespace

// The level spans two registers: both are read before either is written,
// and between the two writes the chip runs at one new and one old part of
// the level. Register 19 holds the level's upper bits: when they rise (the
// voltage falls) it goes first, else register 18 does, so that the level in
// between is never below both the old and the new one.
bool IT8266RWriteLevel(ChipBus& bus, CIT8266R& rec, uint32_t word) {
    if (!rec.slave) return false;
    BYTE r18 = 0, r19 = 0;
    if (!SmbusReadByte(*bus.io, bus.smbusBase, rec.slave, 18, &r18)) return false;
    if (!SmbusReadByte(*bus.io, bus.smbusBase, rec.slave, 19, &r19)) return false;
    const BYTE new18 = static_cast<BYTE>((r18 & ~0x40) | (word & 0x40));
    const BYTE new19 = static_cast<BYTE>((r19 & ~0x03) | ((word >> 8) & 0x03));
    const bool upperFirst = (new19 & 3) > (r19 & 3);
    const BYTE order[2] = {static_cast<BYTE>(upperFirst ? 19 : 18), static_cast<BYTE>(upperFirst ? 18 : 19)};
    for (BYTE reg : order)
        if (!SmbusWriteByte(*bus.io, bus.smbusBase, rec.slave, reg, reg == 18 ? new18 : new19)) return false;
    return true;
}

bool IT8266RReadLevel(ChipBus& bus, CIT8266R& rec, int32_t* level) {
    if (!rec.slave) {
        *level = 7;
        return true;
    }
    BYTE r18 = 0, r19 = 0;
    bool ok = SmbusReadByte(*bus.io, bus.smbusBase, rec.slave, 18, &r18) != FALSE;
    ok = SmbusReadByte(*bus.io, bus.smbusBase, rec.slave, 19, &r19) && ok;
    *level = LevelOf(r18, r19);
    return ok;
}

}  // namespace oc
