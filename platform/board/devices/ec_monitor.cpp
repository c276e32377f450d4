/*
 * Serves sensor and fan registers from a copy of the board's nominal values. Control bytes are
 * stored and read back, while a reading is worked out anew at each access from its nominal value
 * or wired regulator plus a drift that depends on board time. Both address stretches share one
 * byte array indexed by offset from 0xC10. A poked reading is marked in a bitmap, and current()
 * then returns the stored byte instead of computing one. reset() must run before readings make
 * sense, since it loads the nominal values.
 */
#include "devices/ec_monitor.h"

#include "board/board.h"
#include "devices/sensor_drift.h"

namespace board {

namespace {

constexpr EcMonitorNominal kDefaultNominal = {
    {38, 33, 45},
    {120, 120, 110, 150, 75, 245, 245},
    {2700, 1800, 1200, 1000},
    0x00,
    {0x80, 0x80, 0x80, 0x80},
};

enum : uint32_t {
    kModes = 0xC10 - EcMonitor::kFirst,
    kDuty0 = 0xC11 - EcMonitor::kFirst,
    kTemp0 = 0xC20 - EcMonitor::kFirst,
    kVolt0 = 0xC30 - EcMonitor::kFirst,
    kFan0 = 0xC50 - EcMonitor::kFirst,
};

// The odd offsets between the temperatures are not readings, so they behave as plain stored bytes.
bool IsTemperature(uint32_t o) { return o == kTemp0 || o == kTemp0 + 2 || o == kTemp0 + 4; }
bool IsVoltage(uint32_t o) { return o >= kVolt0 && o < kVolt0 + 7; }
bool IsFan(uint32_t o) { return o >= kFan0 && o < kFan0 + 8; }
bool IsReading(uint32_t o) { return IsTemperature(o) || IsVoltage(o) || IsFan(o); }

}  // namespace

// Takes a fresh copy of the configuration and drops every pin; the probe wiring is left as it is.
void EcMonitor::reset() {
    nominal_ = config_ ? *config_ : kDefaultNominal;
    for (uint32_t i = 0; i < kCount; ++i) bytes_[i] = 0;
    for (uint32_t i = 0; i < 3; ++i) pinned_[i] = 0;
    bytes_[kModes] = nominal_.fanModes;
    for (uint32_t i = 0; i < 4; ++i) bytes_[kDuty0 + i] = nominal_.duty[i];
}

// The fans follow their mode: smart fan runs at the nominal speed, full
// speed at half as much again, duty cycle at that times duty / 255.
uint16_t EcMonitor::fanSpeed(uint32_t fan) {
    int32_t rpm = nominal_.fanRpm[fan];
    if (rpm <= 0) return 0;
    uint32_t mode = (bytes_[kModes] >> (2 * fan)) & 3u;
    if (mode == 1) rpm = rpm * 3 / 2;
    // Multiplying before dividing keeps the precision: nominal 2700 at duty 128 gives 4050 x 128 /
    // 255 = 2032. Duty 0 gives 0, and the check below then keeps drift from turning a stopped fan.
    if (mode == 2) rpm = rpm * 3 / 2 * bytes_[kDuty0 + fan] / 255;
    uint64_t now = board() ? board()->nowMs() : 0;
    if (rpm > 0) rpm += SensorVariation(now, 0x100u + fan, rpm / 100, rpm / 50, 240000);
    return uint16_t(ClampInt(rpm, 0, 0xFFFF));
}

// Inputs 0-3 count 10 mV, inputs 4-6 10 mV above 2.55 V.
int32_t EcMonitor::nominalVoltage(uint32_t input) {
    const VoltageProbe& p = probes_[input];
    if (!p.source) return nominal_.voltage[input];
    uint32_t uv = 0;
    if (!p.source->outputMicrovolts(p.output, &uv)) uv = 0;
    // Rounds to the nearest 10 mV: 3,300,000 uV gives 330, which inputs 4-6 report as 75. On those
    // inputs anything up to 2.55 V clamps to 0.
    int32_t tens = int32_t((uv + 5000u) / 10000u);
    return ClampInt(input >= 4 ? tens - 255 : tens, 0, 255);
}

uint8_t EcMonitor::current(uint32_t o) {
    // Pinned readings and plain registers both come straight from storage, so this test must
    // precede the computed cases.
    if (pinned(o) || !IsReading(o)) return bytes_[o];
    uint64_t now = board() ? board()->nowMs() : 0;
    if (IsTemperature(o)) {
        uint32_t i = (o - kTemp0) / 2;
        return uint8_t(int8_t(ClampInt(nominal_.temperature[i] + SensorVariation(now, 0x110u + i, 0, 2, 300000), -128, 127)));
    }
    if (IsVoltage(o)) {
        uint32_t i = o - kVolt0;
        int32_t nominal = nominalVoltage(i);
        if (nominal == 0) return 0;  // nothing to measure, nothing to drift
        return uint8_t(ClampInt(nominal + SensorVariation(now, 0x120u + i, 1, 1, 180000), 0, 255));
    }
    uint32_t fan = (o - kFan0) / 2;
    uint16_t rpm = fanSpeed(fan);
    // The even offset carries the high byte: 2700 rpm (0x0A8C) reads as 0x0A, then 0x8C.
    return uint8_t(((o - kFan0) & 1) ? rpm : rpm >> 8);
}

bool EcMonitor::readByte(uint32_t address, uint8_t* value) {
    *value = current(address - kFirst);
    return true;
}

bool EcMonitor::writeByte(uint32_t address, uint8_t value) {
    uint32_t o = address - kFirst;
    // A write to a reading is acknowledged but dropped.
    if (!IsReading(o)) bytes_[o] = value;
    return true;
}

bool EcMonitor::peek(uint32_t address, uint32_t* value) {
    if (!mine(address)) return false;
    *value = current(address - kFirst);
    return true;
}

bool EcMonitor::poke(uint32_t address, uint32_t value) {
    if (!mine(address)) return false;
    uint32_t o = address - kFirst;
    bytes_[o] = uint8_t(value);
    // One bit per offset: 0xC50 is offset 64, so word 2, bit 0. The two bytes of a fan speed are
    // pinned separately.
    if (IsReading(o)) pinned_[o >> 5] |= 1u << (o & 31);
    return true;
}

}  // namespace board
