/*
 * Keeps one byte per port, indexed by distance from the first port, in an array that bus accesses
 * and control codes share.
 */
#include "devices/ram_port.h"

namespace board {

void RamPort::reset() {
    for (uint32_t i = 0; i < kMaxPorts; ++i) latch_[i] = initial_;
}

bool RamPort::readByte(uint16_t port, uint8_t* value) {
    *value = latch_[port - firstPort()];
    return true;
}

bool RamPort::writeByte(uint16_t port, uint8_t value) {
    latch_[port - firstPort()] = value;
    return true;
}

bool RamPort::peek(uint32_t reg, uint32_t* value) {
    // Bounded by the ports in use, not by kMaxPorts: with 16 ports, reg 16 fails.
    if (reg >= portCount()) return false;
    *value = latch_[reg];
    return true;
}

bool RamPort::poke(uint32_t reg, uint32_t value) {
    if (reg >= portCount()) return false;
    latch_[reg] = uint8_t(value);
    return true;
}

}  // namespace board
