#include "chips/regulators.h"

namespace oc {

void IT8266RPulse(ChipBus& bus, CIT8266R& rec) {
    BYTE v = 0;
    if (!SmbusReadByte(*bus.io, bus.smbusBase, rec.slave, 0, &v)) return;
    SmbusWriteByte(*bus.io, bus.smbusBase, rec.slave, 0, static_cast<BYTE>(v | 0x08));
    SmbusWriteByte(*bus.io, bus.smbusBase, rec.slave, 0, static_cast<BYTE>(v & ~0x08));
}

// The level spans two registers: both must be read before either is written.
void IT8266RWriteLevel(ChipBus& bus, CIT8266R& rec, uint32_t word) {
    if (!rec.slave) return;
    BYTE r18 = 0, r19 = 0;
    if (!SmbusReadByte(*bus.io, bus.smbusBase, rec.slave, 18, &r18)) return;
    if (!SmbusReadByte(*bus.io, bus.smbusBase, rec.slave, 19, &r19)) return;
    r18 = static_cast<BYTE>((r18 & ~0x40) | (word & 0x40));
    r19 = static_cast<BYTE>((r19 & ~0x03) | ((word >> 8) & 0x03));
    SmbusWriteByte(*bus.io, bus.smbusBase, rec.slave, 18, r18);
    SmbusWriteByte(*bus.io, bus.smbusBase, rec.slave, 19, r19);
}

bool IT8266RReadLevel(ChipBus& bus, CIT8266R& rec, int32_t* level) {
    if (!rec.slave) {
        *level = 7;
        return true;
    }
    BYTE r18 = 0, r19 = 0;
    bool ok = SmbusReadByte(*bus.io, bus.smbusBase, rec.slave, 18, &r18) != FALSE;
    ok = SmbusReadByte(*bus.io, bus.smbusBase, rec.slave, 19, &r19) && ok;
    *level = ((r18 >> 6) & 1) | ((r19 & 1) << 1) | (((r19 >> 1) & 1) << 2);
    return ok;
}

}  // namespace oc
