// Access traces of the monitor library as text lines, from the simulated
// board's access log (in process, or read through the stand-in driver):
//   "P 2E=87"      port write          "P 61?"     port read
//   "I 295 58?"    indexed read         "I 2E 07=04" indexed write
//   "E C10?"       EC read              "E C12=66"  EC write
// A refused access ends in " !". Speaker ports are left out: the alarm job
// silences the speaker on its own thread in between.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "board_control.h"

namespace hwmtest {

inline bool SpeakerPort(uint32_t port) { return port == 0x42 || port == 0x43 || port == 0x61; }

inline std::string TraceLine(const BoardLogEntry& e) {
    char buf[64] = {};
    switch (e.kind) {
        case IOCMD_PORT_READ: snprintf(buf, sizeof buf, "P %X?", e.address); break;
        case IOCMD_PORT_WRITE: snprintf(buf, sizeof buf, "P %X=%02X", e.address, e.value); break;
        case IOCMD_INDEXED_READ: snprintf(buf, sizeof buf, "I %X %02X?", e.address, e.reg); break;
        case IOCMD_INDEXED_WRITE: snprintf(buf, sizeof buf, "I %X %02X=%02X", e.address, e.reg, e.value); break;
        case IOCMD_EC_READ: snprintf(buf, sizeof buf, "E %X?", e.address); break;
        case IOCMD_EC_WRITE: snprintf(buf, sizeof buf, "E %X=%02X", e.address, e.value); break;
        default: snprintf(buf, sizeof buf, "kind %X at %X", e.kind, e.address); break;
    }
    std::string line = buf;
    if (e.result == BOARD_RESULT_FAILED) line += " !";
    return line;
}

inline std::vector<std::string> TraceLines(const std::vector<BoardLogEntry>& log) {
    std::vector<std::string> lines;
    for (const BoardLogEntry& e : log) {
        bool port = e.kind == IOCMD_PORT_READ || e.kind == IOCMD_PORT_WRITE;
        if (port && SpeakerPort(e.address)) continue;
        lines.push_back(TraceLine(e));
    }
    return lines;
}

inline std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

}  // namespace hwmtest
