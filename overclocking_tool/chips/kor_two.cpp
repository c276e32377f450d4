/*
 * Writes and reads a rail's code as one SMBus byte, in the register that the rail's record names.
 */
#include "chips/regulators.h"

namespace oc {

BOOL KorTwoWriteLevel(ChipBus& bus, CKorTwo& rec, uint8_t code) {
    return SmbusWriteByte(*bus.io, bus.smbusBase, rec.slave, rec.reg, code);
}

bool KorTwoReadLevel(ChipBus& bus, CKorTwo& rec, uint8_t* code) {
    BYTE v = 0;
    bool ok = SmbusReadByte(*bus.io, bus.smbusBase, rec.slave, rec.reg, &v) != FALSE;
    *code = v;
    return ok;
}

}  // namespace oc
