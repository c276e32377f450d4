// Timing for benches.
#pragma once

namespace test_support {

// Seconds on the performance counter.
double Now();

// Calls per second of fn over count calls; 0 when a call fails.
template <typename Fn>
double Rate(int count, Fn fn) {
    double start = Now();
    for (int i = 0; i < count; ++i)
        if (!fn()) return 0;
    return count / (Now() - start);
}

}  // namespace test_support
