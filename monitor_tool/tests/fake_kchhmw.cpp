// A stand-in for kchhmw.dll with the same export names: it keeps limits,
// alarm flags and fan settings in memory, writes scripted readings on
// GetHWMInfo and counts the calls, so that the tool's side can be tested
// without a driver. The Fake* exports steer and inspect it in-process; loaded
// by kchhwm.exe it reads "fake.cfg" beside itself (lines "model_fail_call=N",
// "info_delay_ms=N", "initial_result=N") and notes each call in "fake.log" there.
#include <windows.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "hwm_records.h"

namespace {

// Size of every table below. In refuses indices outside 0..63, and GetHWMInfo stops copying at 64
// even if the caller's record claims more sensors.
constexpr int kSlots = 64;

float g_volLow[kSlots], g_volHigh[kSlots];
int g_volAlarm[kSlots];
int g_fanLow[kSlots], g_fanHigh[kSlots], g_fanAlarm[kSlots];
int g_tempLow[kSlots], g_tempHigh[kSlots], g_tempAlarm[kSlots];
int g_fanMode[kSlots], g_fanPwm[kSlots];
float g_voltage[kSlots];
int g_speed[kSlots], g_temperature[kSlots];
int g_infoResult = 1;
DWORD g_infoDelayMs = 0;
// Changed with Interlocked calls, so that one thread can poll these two while GetHWMInfo runs on
// another.
volatile LONG g_infoCalls = 0;
volatile LONG g_infoRunning = 0;
int g_modelResult = 1;
int g_modelCalls = 0;
int g_modelArgs[3];
int g_freeCalls = 0;
int g_pwmSets = 0;
int g_modeSets = 0;
// Borrowed pointer to the record of the latest InitHWMModel call. FreeHWMModel reads through it,
// so the caller has to keep that record alive until then.
HwmInfo* g_lastInfo = nullptr;

int g_modelFailCall = 0;  // InitHWMModel call number that fails (0: none)
int g_initialResult = 1;
// An empty path turns logging off; Configure fills it once fake.cfg has been opened.
char g_logPath[MAX_PATH] = {};

bool In(int i) { return i >= 0 && i < kSlots; }

void Note(const char* format, ...) {
    if (!g_logPath[0]) return;
    char line[256];
    va_list args;
    va_start(args, format);
    // The size passed leaves room for the line end: at most 253 characters here, 2 from strcat and
    // the terminator make 256.
    vsnprintf(line, sizeof(line) - 2, format, args);
    va_end(args);
    strcat(line, "\r\n");
    // Append access without general write access puts each write at the end of the file. Closing
    // the file after every line lets another process read the log while this one is still running.
    HANDLE f = CreateFileA(g_logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(f, line, static_cast<DWORD>(strlen(line)), &written, nullptr);
    CloseHandle(f);
}

// Reads fake.cfg beside the library; logs only when it exists.
void Configure(HMODULE self) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
    // A result of MAX_PATH means that the path was cut short; nothing is configured then and the
    // defaults stay.
    if (!n || n >= MAX_PATH) return;
    char* cut = strrchr(path, '\\');
    if (!cut) return;
    // Cuts behind the last backslash and keeps it, so a file name can be appended directly:
    // "C:\t\x.dll" becomes "C:\t\".
    cut[1] = '\0';
    char cfg[MAX_PATH];
    snprintf(cfg, sizeof cfg, "%sfake.cfg", path);
    FILE* f = fopen(cfg, "r");
    if (!f) return;
    snprintf(g_logPath, sizeof g_logPath, "%sfake.log", path);
    char line[128];
    while (fgets(line, sizeof line, f)) {
        // Each line is tried against all three keys. A line that matches none changes nothing,
        // because v is used only after a successful conversion.
        int v = 0;
        if (sscanf(line, "model_fail_call=%d", &v) == 1) g_modelFailCall = v;
        if (sscanf(line, "info_delay_ms=%d", &v) == 1) g_infoDelayMs = static_cast<DWORD>(v);
        if (sscanf(line, "initial_result=%d", &v) == 1) g_initialResult = v;
    }
    fclose(f);
}

// The library keeps voltage limits as "%.2f" text.
float TwoDecimals(float v) { return static_cast<float>(floor(static_cast<double>(v) * 100.0 + 0.5) / 100.0); }

}  // namespace

extern "C" {

// Restores the tables, scripted results and call counters, so counts start again from zero. The
// model_fail_call and initial_result settings from fake.cfg stay in force, while a delay from
// there is cleared.
__declspec(dllexport) void __cdecl FakeReset() {
    for (int i = 0; i < kSlots; ++i) {
        g_volLow[i] = g_volHigh[i] = 0.0f;
        g_volAlarm[i] = g_fanLow[i] = g_fanHigh[i] = g_fanAlarm[i] = 0;
        g_tempLow[i] = g_tempHigh[i] = g_tempAlarm[i] = 0;
        g_fanMode[i] = 0;
        g_fanPwm[i] = 0;
        g_voltage[i] = 0.0f;
        g_speed[i] = 0;
        g_temperature[i] = 0;
    }
    g_infoResult = 1;
    g_infoDelayMs = 0;
    g_infoCalls = 0;
    g_modelResult = 1;
    g_modelCalls = 0;
    g_freeCalls = 0;
    g_pwmSets = 0;
    g_modeSets = 0;
    g_lastInfo = nullptr;
}

// Scripts a reading by kind: 0 voltage, 1 fan speed, 2 temperature; other kinds are ignored.
// Speeds and temperatures lose their fraction (25.9 becomes 25). The tool's record changes at the
// next successful GetHWMInfo, not here.
__declspec(dllexport) void __cdecl FakeSetReading(int kind, int index, double value) {
    if (!In(index)) return;
    if (kind == 0) g_voltage[index] = static_cast<float>(value);
    if (kind == 1) g_speed[index] = static_cast<int>(value);
    if (kind == 2) g_temperature[index] = static_cast<int>(value);
}
__declspec(dllexport) void __cdecl FakeSetInfoResult(int result, DWORD delayMs) {
    g_infoResult = result;
    g_infoDelayMs = delayMs;
}
__declspec(dllexport) LONG __cdecl FakeInfoCalls() { return g_infoCalls; }
__declspec(dllexport) LONG __cdecl FakeInfoRunning() { return g_infoRunning; }
__declspec(dllexport) void __cdecl FakeSetModelResult(int result) { g_modelResult = result; }
__declspec(dllexport) int __cdecl FakeModelCalls() { return g_modelCalls; }
__declspec(dllexport) int __cdecl FakeModelArg(int i) { return i >= 0 && i < 3 ? g_modelArgs[i] : -1; }
__declspec(dllexport) int __cdecl FakeFreeCalls() { return g_freeCalls; }
// Bypasses the set counters and the log, so a test's own preparation is not counted as a write by
// the tool.
__declspec(dllexport) void __cdecl FakeSetFan(int fan, int mode, int pwm) {
    if (!In(fan)) return;
    g_fanMode[fan] = mode;
    g_fanPwm[fan] = pwm;
}
__declspec(dllexport) int __cdecl FakePwmSets() { return g_pwmSets; }
__declspec(dllexport) int __cdecl FakeModeSets() { return g_modeSets; }

__declspec(dllexport) int __cdecl InitialHWM(void* host, HANDLE driver) {
    // The handle goes through the signed INT_PTR, so INVALID_HANDLE_VALUE is logged as -1 in
    // 32-bit and 64-bit builds alike.
    Note("InitialHWM driver=%lld", static_cast<long long>(reinterpret_cast<INT_PTR>(driver)));
    return host && driver ? g_initialResult : 0;
}

// Keeps the record pointer and the three arguments for later inspection, then answers with the
// scripted result.
__declspec(dllexport) int __cdecl InitHWMModel(HwmInfo* info, int configIndexAddr, int vidOffset, int didOffset) {
    ++g_modelCalls;
    g_lastInfo = info;
    g_modelArgs[0] = configIndexAddr;
    g_modelArgs[1] = vidOffset;
    g_modelArgs[2] = didOffset;
    // Fails one call by its number: with 2, the second call returns 0 while the first and third
    // return g_modelResult. With 0 the scripted result applies to every call.
    bool fail = g_modelFailCall && g_modelCalls == g_modelFailCall;
    Note("InitHWMModel %d chips=%d %d %d %d -> %d", g_modelCalls, info ? info->chipCount : -1, configIndexAddr,
         vidOffset, didOffset, fail ? 0 : g_modelResult);
    return fail ? 0 : g_modelResult;
}

__declspec(dllexport) int __cdecl GetHWMInfo(HwmInfo* info) {
    // Counted and marked as running before the delay, so a test can tell that a slow call has
    // begun and is not finished.
    InterlockedIncrement(&g_infoCalls);
    InterlockedExchange(&g_infoRunning, 1);
    Note("GetHWMInfo begin");
    if (g_infoDelayMs) Sleep(g_infoDelayMs);
    // Fetched after the delay, so a result scripted while the call sleeps still applies to this
    // call.
    int result = g_infoResult;
    // A result of 0 leaves the caller's record as it was, old readings included.
    if (result && info) {
        for (int i = 0; i < info->voltageCount && i < kSlots; ++i) info->voltages[i].value = g_voltage[i];
        for (int i = 0; i < info->fanCount && i < kSlots; ++i) info->fans[i].speed = g_speed[i];
        for (int i = 0; i < info->tempCount && i < kSlots; ++i) info->temps[i].temperature = g_temperature[i];
    }
    Note("GetHWMInfo end");
    InterlockedExchange(&g_infoRunning, 0);
    return result;
}

// Notes whether the tool's records are still there when the model goes.
__declspec(dllexport) int __cdecl FreeHWMModel() {
    ++g_freeCalls;
    // The pointer is null when InitHWMModel has not been called since loading or since the last
    // FakeReset.
    if (g_lastInfo)
        Note("FreeHWMModel chips=%d volts=%d first=%ls", g_lastInfo->chipCount, g_lastInfo->voltageCount,
             g_lastInfo->voltages && g_lastInfo->voltages[0].head.name ? g_lastInfo->voltages[0].head.name : L"-");
    else
        Note("FreeHWMModel no-model");
    return 0;
}

__declspec(dllexport) float __cdecl GetVolLowLimit(int i) { return In(i) ? g_volLow[i] : -1.0f; }
__declspec(dllexport) float __cdecl GetVolHighLimit(int i) { return In(i) ? g_volHigh[i] : -1.0f; }
// This and the other limit and alarm setters answer 1 even for an index outside the table, where
// nothing is stored.
__declspec(dllexport) int __cdecl SetVolLowLimit(int i, float v) {
    if (In(i)) g_volLow[i] = TwoDecimals(v);
    return 1;
}
__declspec(dllexport) int __cdecl SetVolHighLimit(int i, float v) {
    // A limit above 20 V is dropped although the call still answers 1. With 12 stored, setting 25
    // leaves 12, which the caller learns only by reading the limit back.
    if (In(i) && v <= 20.0f) g_volHigh[i] = TwoDecimals(v);
    return 1;
}
__declspec(dllexport) int __cdecl GetVolAlarmState(int i) { return In(i) ? g_volAlarm[i] : 0; }
__declspec(dllexport) int __cdecl SetVolAlarmState(int i, int s) {
    if (In(i)) g_volAlarm[i] = s;
    return 1;
}
// An index outside the table gives -1 from the limit getters but 0 from the alarm getters.
__declspec(dllexport) int __cdecl GetFanLowLimit(int i) { return In(i) ? g_fanLow[i] : -1; }
__declspec(dllexport) int __cdecl GetFanHighLimit(int i) { return In(i) ? g_fanHigh[i] : -1; }
__declspec(dllexport) int __cdecl SetFanLowLimit(int i, int v) {
    if (In(i)) g_fanLow[i] = v;
    return 1;
}
__declspec(dllexport) int __cdecl SetFanHighLimit(int i, int v) {
    if (In(i)) g_fanHigh[i] = v;
    return 1;
}
__declspec(dllexport) int __cdecl GetFanAlarmState(int i) { return In(i) ? g_fanAlarm[i] : 0; }
__declspec(dllexport) int __cdecl SetFanAlarmState(int i, int s) {
    if (In(i)) g_fanAlarm[i] = s;
    return 1;
}
__declspec(dllexport) int __cdecl GetTempLowLimit(int i) { return In(i) ? g_tempLow[i] : -1; }
__declspec(dllexport) int __cdecl GetTempHighLimit(int i) { return In(i) ? g_tempHigh[i] : -1; }
__declspec(dllexport) int __cdecl SetTempLowLimit(int i, int v) {
    if (In(i)) g_tempLow[i] = v;
    return 1;
}
__declspec(dllexport) int __cdecl SetTempHighLimit(int i, int v) {
    if (In(i)) g_tempHigh[i] = v;
    return 1;
}
__declspec(dllexport) int __cdecl GetTempAlarmState(int i) { return In(i) ? g_tempAlarm[i] : 0; }
__declspec(dllexport) int __cdecl SetTempAlarmState(int i, int s) {
    if (In(i)) g_tempAlarm[i] = s;
    return 1;
}
// The mode is answered with junk in the upper bits: callers keep the low 8.
__declspec(dllexport) int __cdecl GetSmartFanMode(int fan) { return In(fan) ? (g_fanMode[fan] | 0x5A00) : 0; }
__declspec(dllexport) int __cdecl SetSmartFanMode(int fan, int mode) {
    // Counted and logged before the range check, so a refused fan number shows up as well. Unlike
    // the limit setters, the two fan setters answer 0 for it.
    ++g_modeSets;
    Note("SetSmartFanMode %d %d", fan, mode);
    if (!In(fan)) return 0;
    g_fanMode[fan] = mode;
    return 1;
}
__declspec(dllexport) int __cdecl GetSmartFanPWM(int fan) { return In(fan) ? g_fanPwm[fan] : 0; }
__declspec(dllexport) int __cdecl SetSmartFanPWM(int fan, int percent) {
    ++g_pwmSets;
    Note("SetSmartFanPWM %d %d", fan, percent);
    if (!In(fan)) return 0;
    g_fanPwm[fan] = percent;
    return 1;
}

}  // extern "C"

// Configures on process attach, before a caller can reach an export, so the log covers the first
// call too.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) Configure(instance);
    return TRUE;
}
