#include "chips/regulators.h"

namespace oc {

void BuildVr11Table(CVT1115M& rec) {
    rec.entryCount = 125;
    rec.table.resize(125);
    for (int i = 0; i < 125; ++i) rec.table[i] = 1.6 - 0.00625 * i;
}

float VT1115MReadVid(ChipBus& bus, CVT1115M& rec, int32_t* index, bool* read) {
    BYTE code = 0;
    bool ok = SmbusReadByte(*bus.io, bus.smbusBase, rec.slave, 0x18, &code) != FALSE;
    if (read) *read = ok;
    if (code >= 2 && code <= 124 && code - 2 < static_cast<int>(rec.table.size())) {
        *index = code - 2;
        return static_cast<float>(rec.table[code - 2]);
    }
    *index = -1;
    return 0.0f;
}

bool VT1115MWriteVid(ChipBus& bus, CVT1115M& rec, uint8_t code) {
    if (code >= 125) return false;
    // The chip takes register 0x18 only inside this unlock sequence.
    const BYTE seq[13][2] = {{0x1D, 0x55}, {0x19, 0x00}, {0x1D, 0x55}, {0x29, 0x29}, {0x1D, 0x00},
                             {0x1D, 0x55}, {0x1D, 0x00}, {0x1D, 0x55}, {0x1D, 0x00}, {0x19, 0x00},
                             {0x18, code}, {0x1D, 0x55}, {0x19, 0x10}};
    // A write that did not go breaks the sequence; the rest is not sent.
    for (const auto& w : seq)
        if (!SmbusWriteByte(*bus.io, bus.smbusBase, rec.slave, w[0], w[1])) return false;
    return true;
}

}  // namespace oc
