// The board type 4 embedded controller's overclocking firmware: six rail
// regulators, the CPU core regulator and the 9LRS4105 clock generator's CPU
// PLL, driven through these EC RAM registers (and no others):
//
//   0xC40-0xC45  requested code of rails 0-5 (output = code x 3.3 V / 256)
//   0xC46        requested core code (direct mode) or offset above VID 2
//   0xC48-0xC4E  the codes applied (read back; host writes are ignored)
//   0xC47, 0xC4F stored
//   0xCAF        a bit k going from 0 to 1 applies rail k (0xC40+k to 0xC48+k)
//   0xCAB        each write of 1 or 2 applies 0xC46 to 0xC4E
//   0xC91        the VID code; each write of 2 to 0xCA9 applies it to the core
//   0xCA9        see 0xC91
//   0xCFD        1 in direct mode (core = 10 mV x 0xC4E), else VID mode
//                (VID 2: 1.600 V + 10 mV x 0xC4E; other VR11 codes as VR11)
//   0xC90        lock status: bit 4 set, or 0, means the core is locked
//                (0xCAB and 0xCA9 then change nothing); power-on 0x01
//   0xC6B/0xC6C  the clock generator's registers 11 and 12 (read-only mirror)
//   0xCA1        bit 0 going from 0 to 1 programs the CPU PLL to exactly
//                0xCA3:0xCA2 MHz (M 16, N 2 x MHz, divider 4, register 1
//                bit 4 set); 0 and values above 1023 are not programmed
//   0xCA2, 0xCA3 stored
// 0xCFD and 0xC90 are the firmware's status: host writes are ignored; the
// control code sets them. Power-on: VID mode, unlocked, VID 0x42 (1.200 V),
// rail codes 116 140 93 85 58 58 (DRAM 1.495, IOH PLL 1.805, CPU_VTT 1.199,
// IOH 1.096, two DIMM references 0.748 V), 0xC46 and 0xC4E 0.
//
// Voltage outputs: 0-5 the rails, 6 the core. Control-code registers: each
// address above (a poke of an applied register or of 0xC91 sets what runs).
#pragma once

#include <stdint.h>

#include "board/device.h"
#include "devices/board_signals.h"
#include "devices/ec_window.h"
#include "devices/ics_clock_chip.h"

namespace board {

class EcOverclockFirmware : public EcBank, public VoltageSource {
public:
    static constexpr uint32_t kWindows = 8;
    static constexpr uint32_t kCoreOutput = 6;

    constexpr explicit EcOverclockFirmware(IcsClockChip* clock)
        : clock_(clock),
          windows_{{"EC rail registers", this, 0xC40, 16}, {"EC clock mirror", this, 0xC6B, 2},
                   {"EC core lock and VID", this, 0xC90, 2}, {"EC clock request", this, 0xCA1, 3},
                   {"EC VID apply", this, 0xCA9, 1},         {"EC core apply", this, 0xCAB, 1},
                   {"EC rail apply", this, 0xCAF, 1},        {"EC core mode", this, 0xCFD, 1}} {}

    EcWindow* window(uint32_t i) { return i < kWindows ? &windows_[i] : nullptr; }

    void bankReset() override;
    bool bankRead(uint32_t address, uint8_t* value) override;
    bool bankWrite(uint32_t address, uint8_t value) override;
    bool bankPeek(uint32_t address, uint32_t* value) override;
    bool bankPoke(uint32_t address, uint32_t value) override;

    bool outputMicrovolts(uint32_t output, uint32_t* microvolts) override;

private:
    bool locked() const { return lock_ == 0 || (lock_ & 0x10); }
    bool direct() const { return direct_ == 1; }
    void programClock();

    IcsClockChip* clock_;
    EcWindow windows_[kWindows];
    uint8_t rails_[16] = {};  // 0xC40-0xC4F
    uint8_t vid_ = 0;         // 0xC91
    uint8_t runningVid_ = 0;
    uint8_t lock_ = 0;        // 0xC90
    uint8_t direct_ = 0;      // 0xCFD
    uint8_t clockRequest_[3] = {};  // 0xCA1-0xCA3
    uint8_t vidApply_ = 0;    // 0xCA9
    uint8_t coreApply_ = 0;   // 0xCAB
    uint8_t railApply_ = 0;   // 0xCAF
};

}  // namespace board
