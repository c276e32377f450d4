// Loads the fake kchhmw beside the test program as the tool's library and
// reaches its steering exports.
#pragma once

#include <windows.h>

#include <string>

#include "monitor_tool/tool_state.h"

// Owns the loaded library for one test and lends its handle to the tool through Tool().library.
// The steering methods and the readers look up an export on each call, so they need a successful
// load.
class FakeLibrary {
public:
    explicit FakeLibrary(const wchar_t* name = L"fake_kchhmw.dll") {
        wchar_t path[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring folder(path, n);
        // Keeps the folder with its trailing backslash. Without any backslash, npos + 1 wraps to 0
        // and the folder is empty.
        folder = folder.substr(0, folder.rfind(L'\\') + 1);
        module_ = LoadLibraryW((folder + name).c_str());
        hwmtool::Tool().library = module_;
        // The lookup is checked because a library without FakeReset, such as the partial one, can
        // be loaded by name too.
        if (auto reset = Fn<void(__cdecl*)()>("FakeReset")) reset();
    }
    ~FakeLibrary() {
        // Cleared before the unload, so the tool is not left with the handle of a freed module.
        hwmtool::Tool().library = nullptr;
        if (module_) FreeLibrary(module_);
    }
    // Not copyable, since each copy would free the same module again.
    FakeLibrary(const FakeLibrary&) = delete;
    FakeLibrary& operator=(const FakeLibrary&) = delete;

    bool Loaded() const { return module_ != nullptr; }

    // Returns null when the library or the export is absent. F has to repeat the export's exact
    // signature and __cdecl, because the cast checks neither.
    template <typename F>
    F Fn(const char* name) const {
        return module_ ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name))) : nullptr;
    }

    void SetReading(int kind, int index, double value) const {
        Fn<void(__cdecl*)(int, int, double)>("FakeSetReading")(kind, index, value);
    }
    void SetInfoResult(int result, DWORD delayMs = 0) const {
        Fn<void(__cdecl*)(int, DWORD)>("FakeSetInfoResult")(result, delayMs);
    }
    LONG InfoCalls() const { return Fn<LONG(__cdecl*)()>("FakeInfoCalls")(); }
    LONG InfoRunning() const { return Fn<LONG(__cdecl*)()>("FakeInfoRunning")(); }
    void SetModelResult(int result) const { Fn<void(__cdecl*)(int)>("FakeSetModelResult")(result); }
    int ModelCalls() const { return Fn<int(__cdecl*)()>("FakeModelCalls")(); }
    int ModelArg(int i) const { return Fn<int(__cdecl*)(int)>("FakeModelArg")(i); }
    int FreeCalls() const { return Fn<int(__cdecl*)()>("FakeFreeCalls")(); }
    void SetFan(int fan, int mode, int pwm) const { Fn<void(__cdecl*)(int, int, int)>("FakeSetFan")(fan, mode, pwm); }
    int PwmSets() const { return Fn<int(__cdecl*)()>("FakePwmSets")(); }
    int ModeSets() const { return Fn<int(__cdecl*)()>("FakeModeSets")(); }
    int Pwm(int fan) const { return Fn<int(__cdecl*)(int)>("GetSmartFanPWM")(fan); }
    // The fake sets upper bits in its answer: mode 2 comes back as 0x5A02, and the mask leaves 2.
    int Mode(int fan) const { return Fn<int(__cdecl*)(int)>("GetSmartFanMode")(fan) & 0xFF; }
    float VolLow(int i) const { return Fn<float(__cdecl*)(int)>("GetVolLowLimit")(i); }
    float VolHigh(int i) const { return Fn<float(__cdecl*)(int)>("GetVolHighLimit")(i); }
    int VolAlarm(int i) const { return Fn<int(__cdecl*)(int)>("GetVolAlarmState")(i); }
    int TempHigh(int i) const { return Fn<int(__cdecl*)(int)>("GetTempHighLimit")(i); }
    int FanLow(int i) const { return Fn<int(__cdecl*)(int)>("GetFanLowLimit")(i); }

private:
    HMODULE module_ = nullptr;
};
