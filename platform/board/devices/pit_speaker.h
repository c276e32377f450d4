// The PC speaker: channel 2 of the 8254 interval timer (data port 0x42,
// control port 0x43) and the speaker gate and data bits 0 and 1 of port
// 0x61. The speaker sounds at 1193182 / divisor Hz while both bits are set
// and channel 2 holds a full divisor in square-wave mode.
//
// Control-code registers (through port 0x42 or 0x43):
//   0  frequency now sounding in Hz (rounded), 0 when silent
//   1  channel 2 divisor (0 = 65536)
//   2  port 0x61 as written (bits 0-3)
//   3  channel 2 mode (0-5)
//   4  number of changes of what the speaker sounds (silent <-> tone, or another tone)
//   0x10000 + k  frequency after change k (k = 0, 1, ...; the last 32 are kept)
//   0x20000 + k  board time in ms (low 32 bits) of change k
#pragma once

#include <stdint.h>

#include "board/device.h"

namespace board {

class PitSpeaker : public PortDevice {
public:
    static constexpr uint32_t kInputHz = 1193182;
    static constexpr uint32_t kHistory = 32;

    constexpr explicit PitSpeaker(const char* name) : PortDevice(name, 0x42, 2) {}

    void reset() override;
    bool readByte(uint16_t port, uint8_t* value) override;
    bool writeByte(uint16_t port, uint8_t value) override;
    bool peek(uint32_t reg, uint32_t* value) override;

    // Port 0x61, served by SpeakerGate.
    uint8_t gate() const { return gate_; }
    void setGate(uint8_t value);
    bool output() const { return sounding() != 0; }

    uint32_t sounding() const;

private:
    void noteChange();

    uint8_t mode_ = 0;
    uint8_t access_ = 0;      // 1 low, 2 high, 3 low then high
    bool highNext_ = false;   // the next data byte is the high byte
    bool loaded_ = false;     // a full divisor has been written
    uint16_t divisor_ = 0;
    uint16_t pending_ = 0;
    uint8_t gate_ = 0;
    uint32_t last_ = 0;       // what sounded after the last change
    uint32_t changes_ = 0;
    uint32_t historyHz_[kHistory] = {};
    uint32_t historyMs_[kHistory] = {};
};

// Port 0x61 (system control port B): bits 0-3 as written; bit 4 toggles on
// every read (refresh), bit 5 follows the timer's channel 2 output.
class SpeakerGate : public PortDevice {
public:
    constexpr SpeakerGate(const char* name, PitSpeaker* pit) : PortDevice(name, 0x61, 1), pit_(pit) {}

    void reset() override { refresh_ = false; }
    bool readByte(uint16_t port, uint8_t* value) override;
    bool writeByte(uint16_t port, uint8_t value) override;
    bool peek(uint32_t reg, uint32_t* value) override;

private:
    PitSpeaker* pit_;
    bool refresh_ = false;
};

}  // namespace board
