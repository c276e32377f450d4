// Board type 4: every rail through the embedded controller's firmware.
#include "chips/regulators.h"

namespace oc {

bool IsEcVcoreDirect(ChipBus& bus, bool* read) {
    BYTE v = 0;
    bool ok = EcRead(*bus.io, EC_VCORE_MODE, &v) != FALSE;
    if (read) *read = ok;
    return v == 1;
}

// An unreadable lock register counts as locked: nothing is then written.
bool IsEcVcoreLocked(ChipBus& bus, bool* read) {
    BYTE v = 0;
    bool ok = EcRead(*bus.io, EC_VCORE_LOCK, &v) != FALSE;
    if (read) *read = ok;
    return (v & 0x10) != 0 || v == 0;
}

bool ReadEcVcoreIndex(ChipBus& bus, const EcVcoreMode& mode, int32_t* index) {
    BYTE v = 0;
    if (mode.direct) {
        bool ok = EcRead(*bus.io, EC_VCORE_READBACK, &v) != FALSE;
        *index = v;
        return ok;
    }
    if (mode.locked) {
        *index = 0;
        return true;
    }
    bool ok = EcRead(*bus.io, EC_VCORE_VID, &v) != FALSE;
    if (v == 2) {
        BYTE s = 0;
        ok = EcRead(*bus.io, EC_VCORE_READBACK, &s) && ok;
        *index = 176 + s;
    } else {
        *index = 178 - v;
    }
    return ok;
}

BOOL WriteEcVcore(ChipBus& bus, const EcVcoreMode& mode, int32_t index) {
    ChipAccess& io = *bus.io;
    if (mode.direct) return EcWrite(io, EC_VCORE_DIRECT, static_cast<BYTE>(index & 0xFF)) && EcWrite(io, EC_VCORE_REQUEST, 1);
    if (mode.locked) return TRUE;
    // Up to 1.600 V the VID code alone; above it VID code 2 and the offset
    // above 1.600 V in 10 mV steps, which the controller reads back at 0xC4E.
    // The offset is applied first: while another VID code runs it changes
    // nothing, under VID code 2 it lowers the core or sets the new value.
    BYTE offset = index > 176 ? static_cast<BYTE>(index - 176) : 0;
    BYTE vid = index > 176 ? 2 : static_cast<BYTE>(178 - index);
    return EcWrite(io, EC_VCORE_DIRECT, offset) && EcWrite(io, EC_VCORE_REQUEST, 2) && EcWrite(io, EC_VCORE_VID, vid) &&
           EcWrite(io, EC_VID_REQUEST, 2);
}

BOOL WriteEcRail(ChipBus& bus, DWORD reg, uint8_t code) {
    if (reg < EC_RAIL_FIRST || reg > EC_RAIL_FIRST + 5) return FALSE;
    ChipAccess& io = *bus.io;
    BYTE bit = static_cast<BYTE>(1u << (reg - EC_RAIL_FIRST));
    BYTE request = 0;
    if (!EcRead(io, EC_RAIL_REQUEST, &request)) return FALSE;
    BOOL cleared = EcWrite(io, EC_RAIL_REQUEST, static_cast<BYTE>(request & ~bit));
    if (!EcWrite(io, reg, code)) return FALSE;
    if (!EcRead(io, EC_RAIL_REQUEST, &request)) return FALSE;
    return EcWrite(io, EC_RAIL_REQUEST, static_cast<BYTE>(request | bit)) && cleared;
}

}  // namespace oc
