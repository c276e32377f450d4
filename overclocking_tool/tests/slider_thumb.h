// Where a trackbar's thumb stands on the screen, found the way a person
// finds it: the columns where the light thumb stands over the dark field.
#pragma once

#include <windows.h>

#include <vector>

#include "test_support/input.h"

namespace octest {

// The thumb's centre column in screen coordinates, -1 when none shows.
inline int ThumbCentreX(HWND slider) {
    RECT r = {};
    GetWindowRect(slider, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<DWORD> px = test_support::CaptureScreen(r.left, r.top, w, h);
    long sum = 0, n = 0;
    for (int x = 0; x < w; ++x) {
        int light = 0;
        for (int y = 0; y < h; ++y) {
            DWORD p = px[static_cast<size_t>(y) * w + x];
            if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 360) ++light;
        }
        if (light >= h / 2) {
            sum += x;
            ++n;
        }
    }
    return n ? r.left + static_cast<int>(sum / n) : -1;
}

}  // namespace octest
