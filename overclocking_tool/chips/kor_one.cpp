/*
 * Sets and reads voltage levels in the paired registers of an SMBus controller. KorOneInit fills
 * the record and sets the mode; the level functions then find their register through KorOneChannel
 * and report false when it yields 0. A write puts one level in both registers of a pair.
 * KorOneReadPair checks that the two agree, while KorOneReadLevel looks only at the channel's own
 * register.
 */
#include "chips/regulators.h"

namespace oc {

int32_t KorOneChannel(const CKorOne& rec) {
    if (rec.channelCount <= 0) return 0;
    // A selector outside the channel list falls back to the first channel, which keeps the array
    // index in bounds.
    int32_t ch = rec.selector >= 0 && rec.selector < rec.channelCount && rec.selector < 2 ? rec.channels[rec.selector]
                                                                                          : rec.channels[0];
    return ch >= 1 && ch <= 8 ? ch : 0;
}

bool KorOneInit(ChipBus& bus, CKorOne& rec, const int32_t channels[2], int32_t selector) {
    rec.channelCount = 2;
    rec.channels[0] = channels[0];
    rec.channels[1] = channels[1];
    rec.selector = selector;
    rec.mode = 0;
    // A record without a slave has no mode to set and counts as driving. Otherwise mode 0 clears
    // bit 3 in register 9 and sets it in register 10.
    rec.driving = !rec.slave || KorOneSetMode(bus, rec);
    return rec.driving;
}

// Register 9's bit 3 takes effect only with its inverse confirmed in
// register 10: both must go for the channels to follow their registers.
bool KorOneSetMode(ChipBus& bus, CKorOne& rec) {
    BYTE v = 0;
    bool ok = false;
    if (SmbusReadByte(*bus.io, bus.smbusBase, rec.slave, 9, &v)) {
        v = rec.mode ? (v | 0x08) : (v & ~0x08);
        ok = SmbusWriteByte(*bus.io, bus.smbusBase, rec.slave, 9, v) != FALSE;
    }
    // Register 9 is read again so that register 10 gets its current content with bit 3 inverted.
    // This runs even after a failed first write, but ok still keeps that failure.
    if (SmbusReadByte(*bus.io, bus.smbusBase, rec.slave, 9, &v)) {
        v = rec.mode ? (v & ~0x08) : (v | 0x08);
        ok = SmbusWriteByte(*bus.io, bus.smbusBase, rec.slave, 10, v) && ok;
    } else {
        ok = false;
    }
    rec.driving = ok;
    return ok;
}

namespace {
// The first register of the channel's pair 1/2, 3/4, 5/6 or 7/8.
BYTE PairRegister(int32_t ch) { return static_cast<BYTE>(((ch - 1) & ~1) + 1); }
}  // namespace

bool KorOneWriteLevel(ChipBus& bus, CKorOne& rec, uint8_t level) {
    int32_t ch = KorOneChannel(rec);
    if (!ch) return false;
    // The level is copied into both nibbles, so 0x0A becomes 0xAA; the read functions use the high
    // one.
    BYTE both = static_cast<BYTE>((level & 0x0F) * 0x11);
    // Channel 5 or 6 gives 5, so registers 5 and 6 are written.
    BYTE first = PairRegister(ch);
    return SmbusWriteByte(*bus.io, bus.smbusBase, rec.slave, first, both) &&
           SmbusWriteByte(*bus.io, bus.smbusBase, rec.slave, static_cast<BYTE>(first + 1), both);
}

bool KorOneReadPair(ChipBus& bus, CKorOne& rec, int32_t* level) {
    *level = 0;
    int32_t ch = KorOneChannel(rec);
    if (!ch) return false;
    BYTE first = 0, second = 0;
    BYTE reg = PairRegister(ch);
    if (!SmbusReadByte(*bus.io, bus.smbusBase, rec.slave, reg, &first) ||
        !SmbusReadByte(*bus.io, bus.smbusBase, rec.slave, static_cast<BYTE>(reg + 1), &second))
        return false;
    *level = first >> 4;
    return (first >> 4) == (second >> 4);
}

bool KorOneReadLevel(ChipBus& bus, CKorOne& rec, int32_t* level) {
    *level = 0;
    int32_t ch = KorOneChannel(rec);
    if (!ch) return false;
    BYTE v = 0;
    bool ok = SmbusReadByte(*bus.io, bus.smbusBase, rec.slave, static_cast<BYTE>(ch), &v) != FALSE;
    *level = v >> 4;
    return ok;
}

}  // namespace oc
