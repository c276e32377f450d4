/*
 * Models the timer channel behind the PC speaker as a frequency in hertz instead of producing
 * sound. Port writes assemble a mode and a divisor, and SpeakerGate passes the gate bits in
 * through setGate(). Writes that can alter the tone end in noteChange(), which logs the new
 * frequency with its time if it differs from the last one.
 */
#include "devices/pit_speaker.h"

#include "board/board.h"

namespace board {

void PitSpeaker::reset() {
    mode_ = 0;
    access_ = 0;
    highNext_ = false;
    loaded_ = false;
    divisor_ = 0;
    pending_ = 0;
    gate_ = 0x0C;  // parity and channel check off, speaker off
    last_ = 0;
    changes_ = 0;
    for (uint32_t i = 0; i < kHistory; ++i) historyHz_[i] = historyMs_[i] = 0;
}

uint32_t PitSpeaker::sounding() const {
    // A tone needs both low gate bits, a complete divisor and mode 3, the square wave; anything
    // else counts as silence, 0 Hz.
    if ((gate_ & 0x03) != 0x03 || !loaded_ || mode_ != 3) return 0;
    // A divisor of 0 stands for 65536, the counter's full range, which also avoids dividing by
    // zero. Adding half the divisor below rounds to the nearest hertz.
    uint32_t divisor = divisor_ ? divisor_ : 0x10000u;
    return (kInputHz + divisor / 2) / divisor;
}

void PitSpeaker::noteChange() {
    uint32_t now = sounding();
    if (now == last_) return;
    last_ = now;
    // changes_ keeps counting past kHistory, and its remainder picks the slot, so a new entry
    // replaces the oldest one once the history is full.
    uint32_t slot = changes_ % kHistory;
    historyHz_[slot] = now;
    historyMs_[slot] = board() ? uint32_t(board()->nowMs()) : 0;
    ++changes_;
}

void PitSpeaker::setGate(uint8_t value) {
    gate_ = uint8_t(value & 0x0F);
    noteChange();
}

bool PitSpeaker::readByte(uint16_t port, uint8_t* value) {
    if (port == 0x43) {
        *value = 0xFF;  // the control port cannot be read
        return true;
    }
    *value = highNext_ ? uint8_t(divisor_ >> 8) : uint8_t(divisor_);
    if (access_ == 3) highNext_ = !highNext_;
    return true;
}

bool PitSpeaker::writeByte(uint16_t port, uint8_t value) {
    if (port == 0x43) {
        if ((value >> 6) != 2) return true;  // other channels: not on this board's speaker
        uint8_t access = uint8_t((value >> 4) & 3);
        if (access == 0) return true;  // counter latch
        access_ = access;
        uint8_t mode = uint8_t((value >> 1) & 7);
        // Mode values 6 and 7 are aliases of 2 and 3, so a control word with mode 7 still gives a
        // tone.
        mode_ = mode >= 6 ? uint8_t(mode - 4) : mode;
        highNext_ = access_ == 2;
        loaded_ = false;  // a control word stops the count until a new divisor
        noteChange();
        return true;
    }
    switch (access_) {
        case 1:
            divisor_ = value;
            loaded_ = true;
            break;
        case 2:
            divisor_ = uint16_t(value << 8);
            loaded_ = true;
            break;
        case 3:
            if (!highNext_) {
                // The low byte waits here so that no half-written divisor is ever used; 0xA9
                // followed by 0x04 takes effect as 0x04A9, 1193, on the second write.
                pending_ = value;
                highNext_ = true;
            } else {
                divisor_ = uint16_t(pending_ | (value << 8));
                highNext_ = false;
                loaded_ = true;
            }
            break;
        default:
            break;
    }
    noteChange();
    return true;
}

bool PitSpeaker::peek(uint32_t reg, uint32_t* value) {
    switch (reg) {
        case 0: *value = sounding(); return true;
        case 1: *value = divisor_; return true;
        case 2: *value = gate_; return true;
        case 3: *value = mode_; return true;
        case 4: *value = changes_; return true;
        default: break;
    }
    if (reg >= 0x10000 && reg < 0x30000) {
        // The low 16 bits are the change number, counted from 0 at reset; the range from 0x10000
        // returns frequencies and the one from 0x20000 their times.
        uint32_t k = reg & 0xFFFF;
        if (k >= changes_ || changes_ - k > kHistory) return false;  // never happened, or no longer kept
        *value = reg < 0x20000 ? historyHz_[k % kHistory] : historyMs_[k % kHistory];
        return true;
    }
    return false;
}

bool SpeakerGate::readByte(uint16_t, uint8_t* value) {
    // Bit 4 flips on each read, so software that waits for the refresh bit to toggle gets past its
    // loop whatever the board time is.
    refresh_ = !refresh_;
    *value = uint8_t(pit_->gate() | (refresh_ ? 0x10 : 0) | (pit_->output() ? 0x20 : 0));
    return true;
}

bool SpeakerGate::writeByte(uint16_t, uint8_t value) {
    pit_->setGate(value);
    return true;
}

bool SpeakerGate::peek(uint32_t reg, uint32_t* value) {
    if (reg != 0) return false;
    *value = pit_->gate();
    return true;
}

}  // namespace board
