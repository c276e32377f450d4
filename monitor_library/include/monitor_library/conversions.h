// Raw chip bytes to readings, and the fan control codes of both chip models.
// Plain functions: the chip models call them, tests reach them directly.
#pragma once

#include <stdint.h>

namespace hwm {

// Fan modes of GetSmartFanMode / SetSmartFanMode.
enum : uint8_t {
    FAN_MODE_SMART = 0,
    FAN_MODE_FULL_SPEED = 1,
    FAN_MODE_DUTY_CYCLE = 2,
    FAN_MODE_UNKNOWN = 255,
};

// ---- IT8720F ----

// Voltage input byte as the divider sees it: board type 2 reads input 1 three
// counts low of the chip's value.
int It8720fVoltageCounts(uint8_t reg, int index, uint32_t boardType);

// Volts of a count of 16 mV scaled by the divider (R1 + R2) / R2. A divider
// without a positive lower resistance is not applied.
float It8720fVolts(int counts, float r1, float r2);

// Both count bytes 0xFF: no fan connected.
bool It8720fNoFan(uint8_t high, uint8_t low);

// Revolutions per minute of a tachometer count; counts of 38 and below read
// as 38 (17763 rpm).
int32_t It8720fFanRpm(uint8_t high, uint8_t low);

int32_t SignedTemperature(uint8_t reg);

// Working PWM byte of a saved PWM register: the register itself while bit 7
// (automatic control) is set, else the duty cycle in percent.
uint8_t It8720fWorkingPwm(uint8_t reg);

// Percent as the chip's 7-bit duty value; the percent is kept to 0..100 so
// the value never reaches bit 7.
uint8_t It8720fPwmRegister(int percent);

int ClampPercent(int percent);

// Mode from a fan's output-enable flag and the bit 7 of its working PWM byte.
uint8_t It8720fFanMode(uint8_t enableFlag, uint8_t workingPwm);

// Mode argument of SetSmartFanMode as the chip model takes it.
uint8_t It8720fRequestedMode(int mode);

// What SetSmartFanMode writes for a fan and mode.
struct It8720fModeSetting {
    uint8_t pwmRegister;   // to register 0x15 + fan
    uint8_t workingPwm;
    uint8_t control[6];    // to the fan's six automatic-control registers
};
It8720fModeSetting It8720fSettingFor(int fan, uint8_t mode);

// Register 0x13 for the three enable flags over the saved upper nibble.
uint8_t It8720fFanControlRegister(uint8_t flags0, uint8_t flags1, uint8_t flags2, uint8_t saved13);

// ---- IT8512E embedded controller ----

// Voltages 0-3 in units of 10 mV, 4-6 in units of 10 mV above 2.55 V.
float EcVolts(int index, uint8_t byte);
int32_t EcFanRpm(uint8_t high, uint8_t low);

// Two-bit mode field of a fan (0..3) in the mode byte at 0xC10.
uint8_t EcModeField(uint8_t modeByte, int fan);
// Field 0 and 3 are smart fan, 1 full speed, 2 duty cycle.
uint8_t EcModeOfField(uint8_t field);
// The mode byte with one fan's field replaced (mode 0, 1 or 2).
uint8_t EcModeByteWith(uint8_t modeByte, int fan, uint8_t mode);

uint8_t EcDutyByte(int percent);        // percent (kept to 0..100) × 255 / 100
uint8_t EcDutyPercent(uint8_t dutyByte);  // byte × 100 / 255, rounded

}  // namespace hwm
