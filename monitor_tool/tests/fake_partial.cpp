// A library that lacks most exports: setters without getters, and nothing
// else, for the wrappers' fallbacks.
#include <windows.h>

namespace {
float g_low = 0.0f;
int g_fanLow = 0;
}  // namespace

extern "C" {
__declspec(dllexport) int __cdecl SetVolLowLimit(int, float v) {
    g_low = v;
    return 1;
}
__declspec(dllexport) int __cdecl SetFanLowLimit(int, int v) {
    g_fanLow = v;
    return 1;
}
__declspec(dllexport) int __cdecl SetTempAlarmState(int, int) { return 1; }
__declspec(dllexport) float __cdecl PartialLastLow() { return g_low; }
}
