/*
 * Models firmware that keeps requested settings apart from the ones in force. Host writes land in
 * request registers, and a write to an apply register copies them to the running state, from which
 * outputMicrovolts() derives each voltage. CPU clock requests are instead turned into register
 * writes on the attached clock chip. The control code's pokes can set applied codes and status
 * directly, without an apply step.
 */
#include "devices/ec_overclock_firmware.h"

namespace board {

namespace {

constexpr uint8_t kPowerOnRails[6] = {116, 140, 93, 85, 58, 58};
constexpr uint8_t kPowerOnVid = 0x42;
constexpr uint8_t kUnlocked = 0x01;
constexpr uint32_t kMaxMHz = 1023;  // N = 2 x MHz must fit 11 bits

bool IsRail(uint32_t a) { return a >= 0xC40 && a <= 0xC4F; }
bool IsApplied(uint32_t a) { return a >= 0xC48 && a <= 0xC4E; }

}  // namespace

// Runs once for each window's reset, so it assigns fixed values and gives the same state however
// often it is repeated. The clock chip is not touched.
void EcOverclockFirmware::bankReset() {
    for (uint32_t i = 0; i < 16; ++i) rails_[i] = 0;
    for (uint32_t k = 0; k < 6; ++k) rails_[k] = rails_[8 + k] = kPowerOnRails[k];
    vid_ = runningVid_ = kPowerOnVid;
    lock_ = kUnlocked;
    direct_ = 0;
    for (uint8_t& b : clockRequest_) b = 0;
    vidApply_ = coreApply_ = railApply_ = 0;
}

bool EcOverclockFirmware::bankRead(uint32_t a, uint8_t* value) {
    if (IsRail(a)) {
        *value = rails_[a - 0xC40];
    } else if (a == 0xC6B || a == 0xC6C) {
        *value = clock_ ? clock_->registerValue(a == 0xC6B ? 11 : 12) : 0;
    } else if (a == 0xC90) {
        *value = lock_;
    } else if (a == 0xC91) {
        *value = vid_;
    } else if (a >= 0xCA1 && a <= 0xCA3) {
        *value = clockRequest_[a - 0xCA1];
    } else if (a == 0xCA9) {
        *value = vidApply_;
    } else if (a == 0xCAB) {
        *value = coreApply_;
    } else if (a == 0xCAF) {
        *value = railApply_;
    } else if (a == 0xCFD) {
        *value = direct_;
    } else {
        return false;
    }
    return true;
}

void EcOverclockFirmware::programClock() {
    uint32_t mhz = uint32_t(clockRequest_[2]) << 8 | clockRequest_[1];
    // A request outside 1-1023 MHz leaves the clock chip unchanged.
    if (!clock_ || mhz == 0 || mhz > kMaxMHz) return;
    // 32 MHz x 2m / (16 x 4) = m MHz.
    clock_->setRegister(29, uint8_t((clock_->registerValue(29) & 0xF0) | 0x04));
    // N = 2 x MHz is split over two registers: 201 MHz puts 50 in register 12 and 1 in the top
    // bits of register 11, so N = 8 x 50 + 2 = 402 and 32 MHz x 402 / 64 = 201 MHz.
    clock_->setRegister(12, uint8_t(mhz >> 2));
    clock_->setRegister(11, uint8_t(16 | (mhz & 3) << 6));
    // Enabled last, because setRegister() updates the outputs on every call; if the PLL was off,
    // the half-written settings never reach the CPU clock.
    clock_->setRegister(1, uint8_t(clock_->registerValue(1) | 0x10));
}

bool EcOverclockFirmware::bankWrite(uint32_t a, uint8_t value) {
    if (IsRail(a)) {
        if (!IsApplied(a)) rails_[a - 0xC40] = value;
    } else if (a == 0xC91) {
        vid_ = value;
    } else if (a >= 0xCA1 && a <= 0xCA3) {
        // The edge is judged against the old byte, so this must come before the store. The MHz
        // bytes have to be written before the start bit.
        bool start = a == 0xCA1 && !(clockRequest_[0] & 1) && (value & 1);
        clockRequest_[a - 0xCA1] = value;
        if (start) programClock();
    } else if (a == 0xCA9) {
        vidApply_ = value;
        // Acts on each write of 2, with no edge needed. In direct mode or while locked the request
        // stays in vid_ and the running code is kept.
        if (value == 2 && !direct() && !locked()) runningVid_ = vid_;
    } else if (a == 0xCAB) {
        coreApply_ = value;
        // Copies 0xC46 to 0xC4E in either mode, since the code also serves as the offset above VID
        // 2.
        if ((value == 1 || value == 2) && !locked()) rails_[0xE] = rails_[0x6];
    } else if (a == 0xCAF) {
        // Picks the bits that were 0 and are now 1: 0x05 after 0x01 leaves 0x04, so only rail 2 is
        // applied. To apply a rail again, its bit must first be cleared.
        uint8_t rising = uint8_t(value & ~railApply_);
        for (uint32_t k = 0; k < 6; ++k)
            if (rising & (1u << k)) rails_[8 + k] = rails_[k];
        railApply_ = value;
    } else if (a != 0xC6B && a != 0xC6C && a != 0xC90 && a != 0xCFD) {
        return false;
    }
    return true;
}

bool EcOverclockFirmware::bankPeek(uint32_t a, uint32_t* value) {
    uint8_t v = 0;
    if (!bankRead(a, &v)) return false;
    *value = v;
    return true;
}

bool EcOverclockFirmware::bankPoke(uint32_t a, uint32_t value) {
    uint8_t v = uint8_t(value);
    if (IsRail(a)) {
        rails_[a - 0xC40] = v;
    } else if (a == 0xC91) {
        // Sets the request and the running code together, bypassing both the lock and the apply
        // register.
        vid_ = runningVid_ = v;
    } else if (a == 0xC90) {
        lock_ = v;
    } else if (a == 0xCFD) {
        direct_ = v;
    } else if (a == 0xC6B || a == 0xC6C) {
        // The clock chip holds these values, so they must be changed there.
        return false;
    } else {
        // Requests and apply registers: as a host write would.
        return bankWrite(a, v);
    }
    return true;
}

// Works from applied codes, never from requests: rail code 116 gives 116 x 3,300,000 / 256 =
// 1,495,312 uV, rounded down.
bool EcOverclockFirmware::outputMicrovolts(uint32_t output, uint32_t* microvolts) {
    if (output < 6) {
        *microvolts = uint32_t(uint64_t(rails_[8 + output]) * 3300000u / 256u);
        return true;
    }
    if (output != kCoreOutput) return false;
    uint32_t offset = 10000u * rails_[0xE];
    if (direct()) {
        *microvolts = offset;
        return true;
    }
    // Of the VID codes, 2 alone takes the offset: code 5 in 0xC4E gives 1.650 V.
    if (runningVid_ == 2) {
        *microvolts = 1600000u + offset;
        return true;
    }
    *microvolts = 0;
    return Vr11Microvolts(runningVid_, microvolts);
}

}  // namespace board
