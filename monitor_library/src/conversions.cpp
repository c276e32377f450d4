/*
 * Pure arithmetic between raw chip bytes and the volts, rpm, degrees, percent and mode values that
 * the two chip models work with; nothing here touches hardware or keeps state. The It8720f
 * functions follow one chip's registers and the Ec functions the other's, while ClampPercent and
 * SignedTemperature serve both. A model passes in the bytes it has read, or a percent or mode from
 * its caller, and writes or returns what comes back.
 */
#include "monitor_library/conversions.h"

namespace hwm {

namespace {

// Rounds to a 32-bit float also where the FPU keeps more precision (x87).
inline float F32(float v) {
    volatile float r = v;
    return r;
}

}  // namespace

int It8720fVoltageCounts(uint8_t reg, int index, uint32_t boardType) {
    // An int, because the correction can go below zero: on board type 2 a register value of 2 on
    // input 1 gives -1, not 255.
    int counts = reg;
    if (boardType == 2 && index == 1) counts -= 3;
    return counts;
}

float It8720fVolts(int counts, float r1, float r2) {
    // One count is 16 mV. With r1 = r2 = 10, 100 counts give 1600 mV, then 32000 and 3200, so 3.2
    // V. If r2 is zero or negative the divider step is skipped and the result is 1.6 V.
    float mv = F32(static_cast<float>(counts * 16));
    if (F32(r1 + r2) > 0.0f && r2 > 0.0f) {
        mv = F32(mv * F32(r1 + r2));
        mv = F32(mv / r2);
    }
    return F32(mv / 1000.0f);
}

bool It8720fNoFan(uint8_t high, uint8_t low) { return high == 0xFF && low == 0xFF; }

int32_t It8720fFanRpm(uint8_t high, uint8_t low) {
    int32_t count = high * 256 + low;
    // The floor prevents a division by zero and caps the result at 1350000 / 76 = 17763 rpm; a
    // count of 675 gives 1000 rpm.
    if (count <= 38) count = 38;
    return 1350000 / (2 * count);
}

int32_t SignedTemperature(uint8_t reg) { return static_cast<int8_t>(reg); }

uint8_t It8720fWorkingPwm(uint8_t reg) {
    // Bit 7 must survive because It8720fFanMode tests it later; other values become a rounded
    // percent, so 64 gives 50.
    if (reg & 0x80) return reg;
    return static_cast<uint8_t>(static_cast<int>(reg * 100.0 / 127.0 + 0.5));
}

int ClampPercent(int percent) {
    if (percent < 0) return 0;
    if (percent > 100) return 100;
    return percent;
}

// Truncates: 50 percent gives 6350 / 100 = 63, which It8720fWorkingPwm rounds back to 50.
uint8_t It8720fPwmRegister(int percent) { return static_cast<uint8_t>(ClampPercent(percent) * 127 / 100); }

uint8_t It8720fFanMode(uint8_t enableFlag, uint8_t workingPwm) {
    bool enabled = enableFlag != 0;
    bool automatic = (workingPwm & 0x80) != 0;
    if (enabled) return automatic ? FAN_MODE_SMART : FAN_MODE_DUTY_CYCLE;
    return automatic ? FAN_MODE_UNKNOWN : FAN_MODE_FULL_SPEED;
}

uint8_t It8720fRequestedMode(int mode) {
    uint8_t m = static_cast<uint8_t>(mode);
    if (m & 0x80) return FAN_MODE_SMART;
    if (m > 2) return FAN_MODE_DUTY_CYCLE;
    return m;
}

It8720fModeSetting It8720fSettingFor(int fan, uint8_t mode) {
    It8720fModeSetting s{};
    static const uint8_t kSmart[6] = {0, 20, 80, 70, 4, 127};
    static const uint8_t kFixed[6] = {127, 127, 127, 0, 0, 127};
    const uint8_t* control = kFixed;
    switch (mode) {
        case FAN_MODE_SMART:
            // Fans 0 to 2 get 0x82, 0x81 and 0x80. Bit 7 stays set in workingPwm too, which is how
            // It8720fFanMode recognises smart mode afterwards.
            s.pwmRegister = static_cast<uint8_t>(0x82 - fan);
            s.workingPwm = s.pwmRegister;
            control = kSmart;
            break;
        case FAN_MODE_FULL_SPEED:
            s.pwmRegister = 0x50;
            s.workingPwm = 80;
            break;
        default:
            s.pwmRegister = 0x72;
            s.workingPwm = 90;
            break;
    }
    for (int i = 0; i < 6; ++i) s.control[i] = control[i];
    return s;
}

uint8_t It8720fFanControlRegister(uint8_t flags0, uint8_t flags1, uint8_t flags2, uint8_t saved13) {
    // The flags are separate bits, so adding them acts as OR: 1, 0 and 4 with a saved 0x80 give
    // 0xF5.
    return static_cast<uint8_t>((flags0 + flags1 + flags2) | (saved13 & 0xF0) | 0x70);
}

float EcVolts(int index, uint8_t byte) {
    if (index >= 0 && index <= 3) return F32(byte / 100.0f);
    // These inputs start 255 counts up, so byte 245 means 5 V.
    if (index >= 4 && index <= 6) return F32((byte + 255) / 100.0f);
    return -1.0f;
}

int32_t EcFanRpm(uint8_t high, uint8_t low) { return high * 256 + low; }

uint8_t EcModeField(uint8_t modeByte, int fan) { return static_cast<uint8_t>((modeByte >> (2 * fan)) & 3); }

uint8_t EcModeOfField(uint8_t field) {
    switch (field) {
        case 1: return FAN_MODE_FULL_SPEED;
        case 2: return FAN_MODE_DUTY_CYCLE;
        default: return FAN_MODE_SMART;
    }
}

uint8_t EcModeByteWith(uint8_t modeByte, int fan, uint8_t mode) {
    // Only this fan's two bits are cleared, for fan 1 the mask 0x0C; a mode other than the two
    // below leaves them 0, which EcModeOfField reads as smart.
    uint8_t cleared = static_cast<uint8_t>(modeByte & ~(3u << (2 * fan)));
    if (mode == FAN_MODE_FULL_SPEED || mode == FAN_MODE_DUTY_CYCLE)
        cleared = static_cast<uint8_t>(cleared | (mode << (2 * fan)));
    return cleared;
}

// 50 percent gives 12750 / 100 = 127, and EcDutyPercent turns that back into 12827 / 255 = 50.
uint8_t EcDutyByte(int percent) { return static_cast<uint8_t>(ClampPercent(percent) * 255 / 100); }

// Rounded to the nearest percent, so that every percent written as its
// truncated byte reads back as itself.
uint8_t EcDutyPercent(uint8_t dutyByte) { return static_cast<uint8_t>((dutyByte * 100 + 127) / 255); }

}  // namespace hwm
