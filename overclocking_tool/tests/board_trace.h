// The simulated board's access log in the recording fake's line format
// (fake_chips.h), so that a trace through KvIoDll and the driver reads like
// one on the fake. MSR reads (the time-stamp counter) are left out.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "board_control.h"
#include "fake_chips.h"

namespace octest {

// Turns log entries into comparable text: a letter for the bus, the address, the register where
// there is one, then "?" for a read or "=" and a byte for a write. BoardLines passes a whole log
// through BoardLine in order, so its result can be set against a list of expected lines. Neither
// function keeps state.
inline std::string BoardLine(const BoardLogEntry& e) {
    char buf[64] = {};
    // Only the low byte of the value is printed, so a block write shows its length and first byte,
    // as in "B D2 00+31=9F".
    unsigned slave = e.address & 0xFF, first = e.value & 0xFF;
    switch (e.kind) {
        case IOCMD_SMBUS_READ:
        case IOCMD_SMBUS_WRITE: {
            bool read = e.kind == IOCMD_SMBUS_READ;
            if (e.width == SMBUS_PROTOCOL_BLOCK)
                snprintf(buf, sizeof buf, "B %02X %02X+%u", slave, e.reg, e.length);
            else
                snprintf(buf, sizeof buf, "S %02X %02X", slave, e.reg);
            std::string line = buf;
            if (read)
                line += "?";
            else
                line += Hex("=%02X", first);
            // This case returns its own line, so the failure mark is added here as well as after
            // the switch.
            if (e.result == BOARD_RESULT_FAILED || e.result == BOARD_RESULT_NO_ACK) line += " !";
            return line;
        }
        case IOCMD_PORT_READ: snprintf(buf, sizeof buf, "P %X?", e.address); break;
        case IOCMD_PORT_WRITE: snprintf(buf, sizeof buf, "P %X=%02X", e.address, first); break;
        case IOCMD_INDEXED_READ: snprintf(buf, sizeof buf, "I %X %02X?", e.address, e.reg); break;
        case IOCMD_INDEXED_WRITE: snprintf(buf, sizeof buf, "I %X %02X=%02X", e.address, e.reg, first); break;
        case IOCMD_EC_READ: snprintf(buf, sizeof buf, "E %X?", e.address); break;
        case IOCMD_EC_WRITE: snprintf(buf, sizeof buf, "E %X=%02X", e.address, first); break;
        case IOCMD_PCI_READ:
            // Bus, device and function are packed in one address: 0xFF1C00 prints as FF:3.4.
            snprintf(buf, sizeof buf, "C %X:%X.%X %02X?", (e.address >> 16) & 0xFF, (e.address >> 11) & 0x1F,
                     (e.address >> 8) & 7, e.reg);
            break;
        case IOCMD_MEM_READ: snprintf(buf, sizeof buf, "M %X?", e.address); break;
        case BOARD_LOG_MSR_READ: snprintf(buf, sizeof buf, "R %X?", e.address); break;
        // An unlisted kind still gives a line, so it shows up in a comparison instead of
        // vanishing.
        default: snprintf(buf, sizeof buf, "kind %X at %X", e.kind, e.address); break;
    }
    std::string line = buf;
    if (e.result == BOARD_RESULT_FAILED || e.result == BOARD_RESULT_NO_ACK) line += " !";
    return line;
}

inline Lines BoardLines(const std::vector<BoardLogEntry>& log) {
    Lines lines;
    for (const BoardLogEntry& e : log)
        if (e.kind != BOARD_LOG_MSR_READ) lines.push_back(BoardLine(e));
    return lines;
}

}  // namespace octest
