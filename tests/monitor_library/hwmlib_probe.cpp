// A stand-in for the hardware monitor tool in its own process: loads
// kchhmw.dll from its own folder and reports one line per fact.
//   folders                the library's load: current folder, where KvIoDll came from
//   unload-with-job        starts the model, unloads the library without FreeHWMModel
//   unload-after-release   starts the model, FreeHWMModel, unloads
//   detect                 as unload-after-release, ending with 0 only when
//                          the model started (the chip was detected)
// The driver service must be running and the board type published.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "driver_names.h"
#include "fx/fx.h"
#include "kchhmw_exports.h"
#include "kvio_exports.h"
#include "test_support/files.h"
#include "test_support/process.h"

namespace {

void Line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    printf("\n");
    fflush(stdout);
}

using test_support::Narrow;
int Threads() { return test_support::ThreadsOfThisProcess(); }

template <typename T>
T Fn(HMODULE m, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

int Unload(bool releaseFirst, int* started = nullptr) {
    HANDLE device = CreateFileW(L"\\\\.\\" HP_DRIVER_GUID, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
        Line("device=0");
        return 3;
    }
    CWnd host;
    if (!host.CreateEx(0, nullptr, L"probe host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr)) return 4;
    int before = Threads();
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dll = path;
    dll = dll.substr(0, dll.find_last_of(L'\\') + 1) + KCHHMW_DLL_NAME;
    HMODULE lib = LoadLibraryW(dll.c_str());
    if (!lib) return 5;
    Fn<PFN_InitialHWM>(lib, "InitialHWM")(&host, device);
    ChipInfo chip = {HWM_MODEL_IT8720F, 0, 0, 0x295, 0x296};
    VoltageSensor volts[2] = {};
    HwmInfo info = {1, &chip, 2, volts, 0, nullptr, 0, nullptr};
    int init = Fn<PFN_InitHWMModel>(lib, "InitHWMModel")(&info, 0x2E, 0x58, 0x20);
    if (started) *started = init;
    Line("init=%d", init);
    Fn<PFN_GetHWMInfo>(lib, "GetHWMInfo")(&info);
    if (releaseFirst) Fn<PFN_FreeHWMModel>(lib, "FreeHWMModel")();
    FreeLibrary(lib);
    Line("loaded-after-free=%d", GetModuleHandleW(KCHHMW_DLL_NAME) != nullptr ? 1 : 0);
    Line("threads-after-free=%+d", Threads() - before);
    // Ends with the job still running in the first case: the library's end
    // at process exit must not wait for it.
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"folders") {
        HMODULE lib = LoadLibraryW(KCHHMW_DLL_NAME);
        Line("loaded=%d", lib ? 1 : 0);
        if (!lib) return 0;
        wchar_t cwd[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, cwd);
        Line("cwd=%s", Narrow(cwd).c_str());
        wchar_t kvio[MAX_PATH] = {};
        GetModuleFileNameW(GetModuleHandleW(KVIO_DLL_NAME), kvio, MAX_PATH);
        Line("kvio=%s", Narrow(kvio).c_str());
        FreeLibrary(lib);
        return 0;
    }
    if (mode == L"unload-with-job") return Unload(false);
    if (mode == L"unload-after-release") return Unload(true);
    if (mode == L"detect") {
        int started = 0;
        int code = Unload(true, &started);
        return code ? code : started == 1 ? 0 : 6;
    }
    Line("unknown mode");
    return 2;
}
