// hwmtool_bench: what the hardware monitor tool costs while it polls.
//   1. CPU time of one polling pass of the sensor store (GetHWMInfo through
//      kchhmw, KvIoDll and the stand-in driver, publishing, repaint
//      requests), measured on the polling thread itself, per board model.
//   2. The real kchhwm.exe started with the launch token as the panel starts
//      it: its CPU time per poll period and its working set after polling
//      for a while (60 s unless a number of seconds is given), then hidden
//      and shown next to a trivial dialog program built with the bench.
// The driver is installed through KvIoDll as the panel does; the board's
// description is imported from its registration file, and the registry is
// put back at the end.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board_control.h"
#include "driver_names.h"
#include "fx/fx.h"
#include "hwm_records.h"
#include "kvio_exports.h"
#include "monitor_tool/hwm_exports.h"
#include "monitor_tool/hwm_object.h"
#include "monitor_tool/sensor_description.h"
#include "monitor_tool/tool_state.h"
#include "panel/reg_mgr.h"
#include "panel_shared.h"
#include "registry_backup.h"
#include "test_support/bench.h"
#include "test_support/driver.h"
#include "test_support/process.h"

namespace {

template <typename T>
T Fn(HMODULE m, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

std::wstring OwnFolder() { return test_support::OwnFolder() + L"\\"; }

double Seconds(const FILETIME& t) {
    ULARGE_INTEGER v;
    v.LowPart = t.dwLowDateTime;
    v.HighPart = t.dwHighDateTime;
    return static_cast<double>(v.QuadPart) / 1e7;
}

double ThreadCpu() {
    FILETIME c, e, k, u;
    GetThreadTimes(GetCurrentThread(), &c, &e, &k, &u);
    return Seconds(k) + Seconds(u);
}

double ProcessCpu(HANDLE process) {
    FILETIME c, e, k, u;
    if (!GetProcessTimes(process, &c, &e, &k, &u)) return 0;
    return Seconds(k) + Seconds(u);
}

bool Select(HANDLE device, uint32_t type) {
    BoardControlRequest r = {BOARD_OP_SELECT, 0, 0, 0, type, 0};
    DWORD got = 0;
    return DeviceIoControl(device, IOCTL_BOARD_CONTROL, &r, sizeof r, nullptr, 0, &got, nullptr) != FALSE;
}

struct Model {
    uint32_t type;
    const wchar_t* name;
};
const Model kModels[] = {{1, L"KRV-X48T"}, {2, L"KRV-P45H"}, {4, L"KRV-X58E"}};

bool Import(const Model& m) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Korvane\\HaldenPanel2\\kchhwm");
    return CRegMgr().ImportRegFile(OwnFolder() + L"Reg\\" + m.name + L".reg");
}

// 1. One pass of the store on this thread, many times.
void MeasurePasses(HANDLE device, CWnd& host, HwmShareBlock* block) {
    HMODULE lib = LoadLibraryW((OwnFolder() + L"kchhmw.dll").c_str());
    if (!lib) {
        wprintf(L"  kchhmw.dll not loaded\n");
        return;
    }
    hwmtool::Tool().library = lib;
    hwmtool::CallInitialHWM(&host, device);
    {
        CHWMObject store;
        store.SetShareBlock(block);
        hwmtool::DescriptionResult r = hwmtool::ReadSensorDescription(
            store, [](HwmInfo* info, int a, int b, int c) { return hwmtool::CallInitHWMModel(info, a, b, c) != 0; });
        HwmInfo* info = store.GetHwmInfo();
        if (r != hwmtool::DescriptionResult::Ok) {
            wprintf(L"  the description did not load (%d)\n", static_cast<int>(r));
        } else {
            store.PollOnce();
            const int kPasses = 200;
            double cpu = ThreadCpu();
            double wall = test_support::Now();
            int ok = 0;
            for (int i = 0; i < kPasses; ++i) ok += store.PollOnce() ? 1 : 0;
            wall = test_support::Now() - wall;
            cpu = ThreadCpu() - cpu;
            wprintf(L"  store pass (%d voltages, %d fans, %d temperatures): %.3f ms CPU, %.3f ms wall per pass "
                    L"(%d passes, %d with new readings)\n",
                    info->voltageCount, info->fanCount, info->tempCount, cpu * 1000.0 / kPasses,
                    wall * 1000.0 / kPasses, kPasses, ok);
        }
        hwmtool::CallFreeHWMModel();
        store.FreeSensors();
    }
    hwmtool::Tool().library = nullptr;
    FreeLibrary(lib);
}

bool CopyInto(const std::wstring& file, const std::wstring& folder) {
    return CopyFileW((OwnFolder() + file).c_str(), (folder + file).c_str(), FALSE) != FALSE;
}

// A visible message box of the process lParam gets OK.
BOOL CALLBACK DismissBox(HWND w, LPARAM l) {
    DWORD p = 0;
    GetWindowThreadProcessId(w, &p);
    wchar_t cls[32] = {};
    GetClassNameW(w, cls, 32);
    if (p == static_cast<DWORD>(l) && wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w) &&
        FindWindowExW(w, nullptr, L"Static", nullptr))
        PostMessageW(w, WM_COMMAND, IDOK, 0);
    return TRUE;
}

// Presses OK on a message box of the process (the missing overclocking tool).
void DismissBoxes(DWORD pid) { EnumWindows(DismissBox, static_cast<LPARAM>(pid)); }

SIZE_T WorkingSet(HANDLE process) {
    PROCESS_MEMORY_COUNTERS_EX mem = {};
    mem.cb = sizeof mem;
    GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&mem), sizeof mem);
    return mem.WorkingSetSize;
}

// The top-level window of the process with this title, waiting up to 30 s
// and answering its message boxes meanwhile.
HWND WaitForWindow(DWORD pid, const wchar_t* cls, const wchar_t* title) {
    for (int i = 0; i < 600; ++i) {
        DismissBoxes(pid);
        HWND w = FindWindowW(cls, title);
        DWORD owner = 0;
        if (w) GetWindowThreadProcessId(w, &owner);
        if (owner == pid) return w;
        Sleep(50);
    }
    return nullptr;
}

// A started program and its main window.
struct Started {
    PROCESS_INFORMATION pi = {};
    HWND window = nullptr;
};

bool Start(const std::wstring& exe, std::wstring cmd, const std::wstring& folder, const wchar_t* cls,
           const wchar_t* title, Started& out) {
    STARTUPINFOW si = {sizeof(si)};
    if (!CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr, folder.c_str(), &si,
                        &out.pi)) {
        wprintf(L"  %ls did not start (%lu)\n", exe.c_str(), GetLastError());
        return false;
    }
    CloseHandle(out.pi.hThread);
    out.window = WaitForWindow(out.pi.dwProcessId, cls, title);
    if (!out.window) {
        wprintf(L"  no window of %ls\n", exe.c_str());
        TerminateProcess(out.pi.hProcess, 1);
        CloseHandle(out.pi.hProcess);
        return false;
    }
    // Its start-up's message boxes (the missing overclocking tool) answered.
    for (int i = 0; i < 40; ++i) {
        DismissBoxes(out.pi.dwProcessId);
        Sleep(50);
    }
    return true;
}

void End(Started& p, UINT message) {
    PostMessageW(p.window, message, 0, 0);
    if (WaitForSingleObject(p.pi.hProcess, 20000) != WAIT_OBJECT_0) {
        wprintf(L"  a program did not end on its exit message\n");
        TerminateProcess(p.pi.hProcess, 1);
    }
    CloseHandle(p.pi.hProcess);
}

// Working sets of a started program: hidden as started, and shown and painted.
struct Sets {
    SIZE_T hidden = 0;
    SIZE_T shown = 0;
};

Sets ShowAndMeasure(Started& p, DWORD settleMs) {
    Sets s;
    s.hidden = WorkingSet(p.pi.hProcess);
    ShowWindow(p.window, SW_SHOWNOACTIVATE);
    Sleep(settleMs);
    s.shown = WorkingSet(p.pi.hProcess);
    ShowWindow(p.window, SW_HIDE);
    return s;
}

// 2. The real tool in a layout of its own, started with the driver handle,
// next to a trivial dialog program under the same Wine.
void MeasureTool(HANDLE device, int seconds) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring panel = std::wstring(temp) + L"hwmtool bench\\HaldenPanel2\\";
    std::wstring tool = panel + L"KCHHWM\\";
    CreateDirectoryW((std::wstring(temp) + L"hwmtool bench").c_str(), nullptr);
    CreateDirectoryW(panel.c_str(), nullptr);
    CreateDirectoryW(tool.c_str(), nullptr);
    if (!CopyInto(L"KvIoDll.dll", panel) || !CopyInto(L"kchhwm.exe", tool) || !CopyInto(L"kchhmw.dll", tool) ||
        !CopyInto(L"hwmtool_bench_dialog.exe", tool)) {
        wprintf(L"  the tool's files are missing beside the bench\n");
        return;
    }

    // The reference first, in the same folder and state.
    Started dialog;
    std::wstring dialogExe = tool + L"hwmtool_bench_dialog.exe";
    if (!Start(dialogExe, L"\"" + dialogExe + L"\"", tool, HP_DIALOG_CLASS, L"hwmtool_bench dialog", dialog)) return;
    Sleep(1000);
    Sets reference = ShowAndMeasure(dialog, 1000);
    End(dialog, WM_CLOSE);

    std::wstring exe = tool + L"kchhwm.exe";
    std::wstring cmd = L"\"" + exe + L"\" -" + HP_TOKEN_WORD + L"," + HP_TOKEN_NUMBER + L"," +
                       std::to_wstring(reinterpret_cast<INT_PTR>(device)) + L",";
    Started hwm;
    if (!Start(exe, cmd, tool, HP_DIALOG_CLASS, HP_TITLE_HWM, hwm)) return;
    // From the first pass on.
    Sleep(1000);
    SIZE_T first = WorkingSet(hwm.pi.hProcess);
    double cpu0 = ProcessCpu(hwm.pi.hProcess);
    DWORD t0 = GetTickCount();
    Sleep(static_cast<DWORD>(seconds) * 1000);
    double elapsed = (GetTickCount() - t0) / 1000.0;
    double cpu = ProcessCpu(hwm.pi.hProcess) - cpu0;
    PROCESS_MEMORY_COUNTERS_EX mem = {};
    mem.cb = sizeof mem;
    GetProcessMemoryInfo(hwm.pi.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&mem), sizeof mem);
    double periods = elapsed / (CHWMObject::kPollPeriodMs / 1000.0);
    if (cpu > 0.0)
        wprintf(L"  kchhwm.exe over %.1f s (%.1f poll periods): %.1f ms CPU in all, %.2f ms CPU per poll period "
                L"(every thread)\n",
                elapsed, periods, cpu * 1000.0, cpu * 1000.0 / periods);
    else
        wprintf(L"  kchhwm.exe over %.1f s (%.1f poll periods): the system reports no CPU time for another process "
                L"(Wine does not count it); the store pass figures above are the polling thread's own\n",
                elapsed, periods);
    wprintf(L"  working set %.0f KiB at the first pass, %.0f KiB after %.0f s (peak %.0f KiB)\n", first / 1024.0,
            mem.WorkingSetSize / 1024.0, elapsed, mem.PeakWorkingSetSize / 1024.0);
    // Shown for two poll periods: the frame, the page buttons and a polled repaint drawn.
    Sets tool_ = ShowAndMeasure(hwm, 2 * CHWMObject::kPollPeriodMs);
    End(hwm, RegisterWindowMessageW(HP_MSG_EXIT_HWM));

    auto mb = [](SIZE_T bytes) { return bytes / (1024.0 * 1024.0); };
    wprintf(L"  working set, hidden:  kchhwm.exe %.1f MB, trivial dialog %.1f MB, %+.1f MB above it\n",
            mb(tool_.hidden), mb(reference.hidden), mb(tool_.hidden) - mb(reference.hidden));
    wprintf(L"  working set, shown:   kchhwm.exe %.1f MB, trivial dialog %.1f MB, %+.1f MB above it\n",
            mb(tool_.shown), mb(reference.shown), mb(tool_.shown) - mb(reference.shown));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int seconds = argc > 1 ? _wtoi(argv[1]) : 60;
    if (seconds <= 0) seconds = 60;
    RegistryBackup registry(HP_PANEL_KEY L"\\kchhwm");

    HMODULE kvio = nullptr;
    HANDLE device = nullptr;
    const std::string failed = drvtest::LoadKvIo(&kvio, &device);
    if (!failed.empty()) {
        wprintf(L"hwmtool_bench: %hs\n", failed.c_str());
        if (kvio) drvtest::UnloadKvIo(kvio);
        return 1;
    }
    HANDLE boardMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, HP_MAP_BOARD_TYPE);
    auto* published = static_cast<volatile uint32_t*>(MapViewOfFile(boardMapping, FILE_MAP_WRITE, 0, 0, 4));
    std::vector<HwmShareBlock> block(1);
    CWnd host;
    host.CreateEx(0, nullptr, L"hwmtool_bench host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);

    for (const Model& m : kModels) {
        Select(device, m.type);
        if (published) *published = m.type;
        wprintf(L"board type %u (%ls):\n", m.type, m.name);
        if (!Import(m)) {
            wprintf(L"  registration file not imported\n");
            continue;
        }
        MeasurePasses(device, host, block.data());
    }

    // The tool itself on the default board.
    const Model& m = kModels[1];
    Select(device, m.type);
    if (published) *published = m.type;
    if (Import(m)) {
        wprintf(L"board type %u (%ls), the tool polling for %d s:\n", m.type, m.name, seconds);
        MeasureTool(device, seconds);
    }

    host.DestroyWindow();
    if (published) UnmapViewOfFile(const_cast<uint32_t*>(published));
    if (boardMapping) CloseHandle(boardMapping);
    drvtest::UnloadKvIo(kvio);
    return 0;
}
