// octool_bench: what the overclocking tool costs where others wait for it.
//   1. Overclocking.exe started with the launch token as the monitor tool
//      and the panel start it: the time from the process start to its
//      "Overclocking" window (the monitor tool waits for that window), per
//      board model.
//   2. The dialog built in this process on board type 2: the time of one
//      paint of the whole dialog, of its frame alone and of one voltage list.
// The driver is installed through KvIoDll as the panel does; the rail lists
// are written into the registry and put back at the end.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "board_control.h"
#include "fx/fx.h"
#include "kvio_exports.h"
#include "oc_tool/oc_dialog.h"
#include "oc_tool/resource.h"
#include "oc_tool/tool_state.h"
#include "panel_shared.h"
#include "registry_backup.h"
#include "test_support/bench.h"
#include "test_support/driver.h"
#include "test_support/process.h"

namespace {

// Takes two kinds of timing with one driver handle and one published board type. wmain loads the
// driver, publishes the board type and SMBus data under the names the tool opens, and copies the
// tool into a temporary folder tree. MeasureStarts then times whole processes, while MeasurePaint
// fills octool::Tool() by hand in place of the application's start-up. Both set the board model in
// the driver, the shared block and the registry before a dialog comes up, so that the three agree.
template <typename T>
T Fn(HMODULE m, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

std::wstring OwnFolder() { return test_support::OwnFolder() + L"\\"; }

bool Select(HANDLE device, uint32_t type) {
    BoardControlRequest r = {BOARD_OP_SELECT, 0, 0, 0, type, 0};
    // Without an OVERLAPPED structure DeviceIoControl needs a place for the byte count, even when
    // there is no output.
    DWORD got = 0;
    return DeviceIoControl(device, IOCTL_BOARD_CONTROL, &r, sizeof r, nullptr, 0, &got, nullptr) != FALSE;
}

// The last three fields are lists of rail names, each name ended by a semicolon, stored in the
// registry as they stand.
struct Model {
    uint32_t type;
    const wchar_t* name;
    const wchar_t* cpu;
    const wchar_t* chipset;
    const wchar_t* memory;
};
// MeasurePaint takes entry 1 by its index and prints 3 as the number of CPU rows, matching Vcore,
// CPU_VTT and CPU PLL. Changing the order or that list means changing it there too.
const Model kModels[] = {
    {1, L"KRV-X48T", L"CPU GTL;Vcore;CPU_VTT;CPU PLL;", L"NB Core;SB 1.5V;", L"DRAM;"},
    {2, L"KRV-P45H", L"Vcore;CPU_VTT;CPU PLL;", L"NB Core;SB Core;NB 1.5V;SB 1.5V;", L"DRAM;"},
    {4, L"KRV-X58E", L"CPU Vcore;CPU_VTT;", L"IOH;IOH PLL;", L"DRAM;DIMM VREF A;DIMM VREF B;"},
};

void WriteRails(const Model& m) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, HP_PANEL_KEY L"\\overclocking", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    const std::pair<const wchar_t*, const wchar_t*> values[] = {{L"CPU", m.cpu}, {L"CHIPSET", m.chipset},
                                                                {L"MEMORY", m.memory}};
    // The size is in bytes and includes the terminating null: "DRAM;" has 5 characters, so (5 + 1)
    // * 2 = 12 bytes.
    for (const auto& v : values)
        RegSetValueExW(key, v.first, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.second),
                       static_cast<DWORD>((wcslen(v.second) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

bool CopyInto(const std::wstring& file, const std::wstring& folder) {
    // FALSE lets the copy replace a file left by an earlier run. The file name may carry a
    // subfolder, as the skins do.
    return CopyFileW((OwnFolder() + file).c_str(), (folder + file).c_str(), FALSE) != FALSE;
}

HWND WindowOf(DWORD pid) {
    HWND w = nullptr;
    // Each search starts after the last match, so a window of the same class and title in another
    // process is passed over and the walk goes on.
    while ((w = FindWindowExW(nullptr, w, HP_DIALOG_CLASS, HP_TITLE_OC)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == pid) return w;
    }
    return nullptr;
}

// 1. Milliseconds from CreateProcess to the window, one start.
double StartToWindow(const std::wstring& exe, HANDLE device) {
    // The path is quoted because the bench folder's name contains a space. The driver handle
    // travels as a decimal number.
    std::wstring cmd = L"\"" + exe + L"\" -" + HP_TOKEN_WORD + L"," + HP_TOKEN_NUMBER + L"," +
                       std::to_wstring(reinterpret_cast<INT_PTR>(device)) + L",";
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    double t0 = test_support::Now();
    // Handle inheritance must be on: it makes the number in the token valid in the new process.
    // CreateProcessW may write to the command line, hence the writable buffer.
    if (!CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr, nullptr, &si, &pi))
        return -1;
    CloseHandle(pi.hThread);
    HWND window = nullptr;
    // Gives up after 30 seconds. The window is found although the tool hides it, and the
    // one-millisecond sleep limits how fine the result can be.
    while (!window && test_support::Now() - t0 < 30.0) {
        window = WindowOf(pi.dwProcessId);
        if (!window) Sleep(1);
    }
    // Taken before the exit message is posted, so the shutdown is not part of the figure.
    double ms = (test_support::Now() - t0) * 1000.0;
    if (window) PostMessageW(window, RegisterWindowMessageW(HP_MSG_EXIT_OC), 0, 0);
    // The process must be gone before the next start, since the tool holds a single-instance
    // mutex; after 20 seconds it is ended by force.
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    return window ? ms : -1;
}

void MeasureStarts(const std::wstring& exe, HANDLE device, volatile uint32_t* published) {
    for (const Model& m : kModels) {
        Select(device, m.type);
        if (published) *published = m.type;
        WriteRails(m);
        std::vector<double> ms;
        for (int i = 0; i < 5; ++i) {
            double t = StartToWindow(exe, device);
            if (t < 0) {
                wprintf(L"  board type %u: no window\n", m.type);
                // One failed start ends this model, but the times already collected are still
                // reported.
                break;
            }
            ms.push_back(t);
        }
        if (ms.empty()) continue;
        // Sorting puts the minimum first and the maximum last. The median of 5 starts is element
        // 2; with 4 it is the upper of the two middle ones.
        std::sort(ms.begin(), ms.end());
        wprintf(L"  board type %u (%ls): start to window %.0f ms median, %.0f min, %.0f max (%zu starts)\n", m.type,
                m.name, ms[ms.size() / 2], ms.front(), ms.back(), ms.size());
    }
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Milliseconds per repaint of a window (invalidated, erased and painted at once).
double PaintMs(HWND wnd, UINT extra, int count) {
    // Messages already waiting are handled before the clock starts, so they don't count as
    // painting.
    Pump();
    double t0 = test_support::Now();
    for (int i = 0; i < count; ++i) RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | extra);
    return (test_support::Now() - t0) * 1000.0 / count;
}

BOOL CALLBACK FindList(HWND w, LPARAM l) {
    if (GetDlgCtrlID(w) != 1320) return TRUE;
    *reinterpret_cast<HWND*>(l) = w;
    // FALSE stops the enumeration at the first match. If there is none, the caller's handle stays
    // null and the list's time is printed as -1.
    return FALSE;
}

// 2. The dialog in this process.
void MeasurePaint(const std::wstring& toolFolder, HMODULE kvio, HANDLE device, volatile uint32_t* published) {
    const Model& m = kModels[1];
    Select(device, m.type);
    *published = m.type;
    WriteRails(m);
    octool::ToolState& tool = octool::Tool();
    tool.toolFolder = toolFolder;
    tool.driver = device;
    tool.IoLibrary = kvio;
    tool.SmbusBase0 = static_cast<WORD>(Fn<PFN_GetSMBusBaseAddress>(kvio, "GetSMBusBaseAddress")(0));
    tool.SmbusType = Fn<PFN_GetSMBusType>(kvio, "GetSMBusType")();
    tool.BoardTypeView = published;
    {
        // The inner scope ends the dialog's life before the frame bitmaps are deleted and the
        // shared pointers cleared.
        COverclockingDlg dialog;
        if (!dialog.Create(IDD_OVERCLOCKING_DIALOG)) {
            wprintf(L"  the dialog was not created\n");
            return;
        }
        dialog.ShowWindow(SW_SHOW);
        // About half a second (20 * 25 ms) for the dialog to handle its first messages before
        // anything is timed.
        for (int i = 0; i < 20; ++i) {
            Pump();
            Sleep(25);
        }
        HWND list = nullptr;
        EnumChildWindows(dialog.m_hWnd, FindList, reinterpret_cast<LPARAM>(&list));
        const int kPaints = 100;
        wprintf(L"  board type %u: the whole dialog %.2f ms per paint, its frame alone %.2f ms, the CPU list "
                L"(%d rows) %.3f ms (%d paints each)\n",
                m.type, PaintMs(dialog.m_hWnd, RDW_ALLCHILDREN, kPaints), PaintMs(dialog.m_hWnd, 0, kPaints),
                3, list ? PaintMs(list, 0, kPaints) : -1.0, kPaints);
        dialog.DestroyWindow();
    }
    for (HBITMAP* b : {&tool.frameHead, &tool.frameBody, &tool.frameFoot}) {
        if (*b) DeleteObject(*b);
        *b = nullptr;
    }
    // Only borrowed here: wmain unloads the library and unmaps the board view.
    tool.IoLibrary = nullptr;
    tool.BoardTypeView = nullptr;
}

}  // namespace

int wmain() {
    // Declared first, so it lives until wmain returns, after the last WriteRails.
    RegistryBackup registry(HP_PANEL_KEY L"\\overclocking");
    HMODULE kvio = nullptr;
    HANDLE device = nullptr;
    const std::string failed = drvtest::LoadKvIo(&kvio, &device);
    if (!failed.empty()) {
        wprintf(L"octool_bench: %hs\n", failed.c_str());
        // The library can be loaded even though a later step failed, so it is unloaded on this
        // path too.
        if (kvio) drvtest::UnloadKvIo(kvio);
        return 1;
    }

    // The handle stays open through both measurements, which keeps the named section alive between
    // one tool process and the next.
    HANDLE boardMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, HP_MAP_BOARD_TYPE);
    auto* published = static_cast<volatile uint32_t*>(MapViewOfFile(boardMapping, FILE_MAP_WRITE, 0, 0, 4));
    HANDLE smbusMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, HP_MAP_SMBUS_INFO);
    // Filled in before the first start because the tool copies this data only once, while
    // starting. The open mapping handle preserves it after the view is unmapped.
    if (auto* info = static_cast<SmbusInfo*>(MapViewOfFile(smbusMapping, FILE_MAP_WRITE, 0, 0, 8))) {
        info->base0 = static_cast<uint16_t>(Fn<PFN_GetSMBusBaseAddress>(kvio, "GetSMBusBaseAddress")(0));
        info->base1 = static_cast<uint16_t>(Fn<PFN_GetSMBusBaseAddress>(kvio, "GetSMBusBaseAddress")(1));
        info->type = Fn<PFN_GetSMBusType>(kvio, "GetSMBusType")();
        UnmapViewOfFile(info);
    }

    // The tool in a layout of its own: KvIoDll in the panel's folder.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring root = std::wstring(temp) + L"octool bench\\";
    std::wstring panel = root + L"HaldenPanel2\\";
    std::wstring tool = panel + L"KCHOC\\";
    // CreateDirectoryW makes one level at a time, so parents come first. The results are not
    // tested; a folder that is really missing shows up as a failed copy.
    CreateDirectoryW(root.c_str(), nullptr);
    CreateDirectoryW(panel.c_str(), nullptr);
    CreateDirectoryW(tool.c_str(), nullptr);
    CreateDirectoryW((tool + L"Skin").c_str(), nullptr);
    bool copied = CopyInto(L"KvIoDll.dll", panel) && CopyInto(L"Overclocking.exe", tool) && CopyInto(L"kvcpuid.dll", tool);
    for (const wchar_t* skin : {L"labn", L"labh", L"labc", L"rabn", L"rabh", L"rabc"})
        copied = copied && CopyInto(std::wstring(L"Skin\\") + skin + L".kch", tool);
    if (!copied) {
        wprintf(L"octool_bench: the tool's files are missing beside the bench\n");
    } else {
        wprintf(L"Overclocking.exe, started with the launch token:\n");
        MeasureStarts(tool + L"Overclocking.exe", device, published);
        wprintf(L"The dialog in this process:\n");
        if (published) MeasurePaint(tool, kvio, device, published);
    }

    if (published) UnmapViewOfFile(const_cast<uint32_t*>(published));
    if (boardMapping) CloseHandle(boardMapping);
    if (smbusMapping) CloseHandle(smbusMapping);
    drvtest::UnloadKvIo(kvio);
    return 0;
}
