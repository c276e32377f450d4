/*
 * Turns performance counter ticks into seconds; the frequency is fixed at boot, so a single query
 * kept in a static serves later calls.
 */
#include "test_support/bench.h"

#include <windows.h>

namespace test_support {

double Now() {
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

}  // namespace test_support
