// Ten-sample smoothing of one sensor's readings.
#pragma once

#include <windows.h>
#include <stdint.h>

namespace hwm {

enum : int { kHistoryLength = 10 };

template <typename T>
struct SampleHistory {
    int length = 0;
    T* values = nullptr;      // newest first
    uint8_t* flags = nullptr;  // 1 where a value was recorded
    T average = 0;
    // 1 while the sensor's last read got no answer from the chip; the alarm
    // job reads it from its own thread (aligned 32-bit value).
    volatile LONG readFailed = 0;
};

// Voltages and fans hold only around a positive average; temperatures also
// around negative ones.
enum class HoldBand { Positive, Signed };

template <typename T>
void FreeSampleHistory(SampleHistory<T>& h) {
    delete[] h.values;
    delete[] h.flags;
    h.values = nullptr;
    h.flags = nullptr;
    h.length = 0;
}

template <typename T>
void InitSampleHistory(SampleHistory<T>& h) {
    FreeSampleHistory(h);
    h.values = new T[kHistoryLength]();
    h.flags = new uint8_t[kHistoryLength]();
    h.length = kHistoryLength;
    h.average = 0;
    h.readFailed = 0;
}

template <typename T>
bool HoldsSample(const SampleHistory<T>& h) {
    for (int i = 0; i < h.length; ++i)
        if (h.flags[i]) return true;
    return false;
}

// A reading inside ±5 % of the average leaves the history as it is.
template <typename T>
bool WithinBand(T average, T reading, HoldBand band) {
    double a = static_cast<double>(average);
    double r = static_cast<double>(reading);
    if (band == HoldBand::Positive) return a > 0.0 && 0.95 * a < r && r < 1.05 * a;
    if (r >= 0.0) return 0.95 * a < r && r < 1.05 * a;
    return 1.05 * a < r && r < 0.95 * a;
}

// Records the reading unless the band holds it, and gives the average.
template <typename T>
T AddSample(SampleHistory<T>& h, T reading, HoldBand band) {
    if (h.length != kHistoryLength) return reading;  // not built
    if (HoldsSample(h) && WithinBand(h.average, reading, band)) return h.average;
    for (int i = kHistoryLength - 1; i > 0; --i) {
        h.values[i] = h.values[i - 1];
        h.flags[i] = h.flags[i - 1];
    }
    h.values[0] = reading;
    h.flags[0] = 1;
    T sum = reading;
    T count = 1;
    for (int i = 1; i < kHistoryLength; ++i) {
        sum = static_cast<T>(sum + h.values[i]);
        if (h.flags[i]) count = static_cast<T>(count + 1);
    }
    volatile T avg = static_cast<T>(sum / count);
    h.average = avg;
    return h.average;
}

}  // namespace hwm
