// How a simulated sensor moves around its nominal value: a slow triangular
// drift plus a little noise that changes once a second, both derived from a
// fixed seed and the board clock, so that a frozen clock holds every value
// and two runs see the same readings at the same board times.
#pragma once

#include <stdint.h>

namespace board {

constexpr uint32_t kSensorSeed = 0x4B52565Fu;

constexpr uint32_t MixBits(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Offset from the nominal value for one sensor channel at board time nowMs:
// noise within ±noise, drift within ±drift over periodMs.
inline int32_t SensorVariation(uint64_t nowMs, uint32_t channel, int32_t noise, int32_t drift, uint32_t periodMs) {
    uint32_t now = uint32_t(nowMs);
    int32_t result = 0;
    if (noise > 0) {
        uint32_t slot = now / 1000u;
        uint32_t h = MixBits(kSensorSeed ^ MixBits(channel * 0x9E3779B9u) ^ slot);
        result += int32_t(h % uint32_t(2 * noise + 1)) - noise;
    }
    if (drift > 0 && periodMs >= 4) {
        uint32_t phase = MixBits(kSensorSeed + channel) % periodMs;
        uint32_t x = (now % periodMs + phase) % periodMs;
        uint32_t half = periodMs / 2;
        uint32_t tri = x < half ? x : periodMs - x;  // 0 .. half
        result += int32_t((tri * uint32_t(2 * drift) + half / 2) / half) - drift;
    }
    return result;
}

constexpr int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace board
