// Cost of one full GetHWMInfo pass of kchhmw.dll through KvIoDll and the
// stand-in driver, per board model: driver requests per pass and milliseconds
// per pass. The driver is installed through KvIoDll as the panel does.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board_control.h"
#include "fx/fx.h"
#include "kchhmw_exports.h"
#include "kvio_exports.h"
#include "panel_shared.h"
#include "test_support/bench.h"
#include "test_support/driver.h"
#include "test_support/process.h"

namespace {

// The cast passes through void* to reach the signature T. Nothing checks T or the name: a name the
// module does not export gives a null pointer, so both must match the library's exports.
template <typename T>
T Fn(HMODULE m, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

using test_support::Now;
using test_support::OwnFolder;

// Sends one operation whose only argument is value, with the other request fields zero. True means
// the driver accepted the request; how many bytes came back is not reported.
bool BoardOp(HANDLE device, uint32_t op, uint32_t value, void* out = nullptr, DWORD outSize = 0) {
    BoardControlRequest r = {op, 0, 0, 0, value, 0};
    DWORD got = 0;
    return DeviceIoControl(device, IOCTL_BOARD_CONTROL, &r, sizeof r, out, outSize, &got, nullptr) != FALSE;
}

// Requests of the chip in the board's log (the speaker ports of the alarm
// job's quiet passes left out).
int ChipRequests(HANDLE device) {
    std::vector<BYTE> buf(sizeof(BoardLogHeader) + 1024 * sizeof(BoardLogEntry));
    // -1 keeps a failed read apart from an empty log; wmain then prints -1 requests and 0.0 us per
    // request.
    if (!BoardOp(device, BOARD_OP_LOG_READ, 1, buf.data(), DWORD(buf.size()))) return -1;
    BoardLogHeader h;
    memcpy(&h, buf.data(), sizeof h);
    int n = 0;
    for (uint32_t i = 0; i < h.count; ++i) {
        BoardLogEntry e;
        // Entries are copied out because the byte buffer holds no aligned BoardLogEntry objects to
        // point at.
        memcpy(&e, buf.data() + sizeof h + i * sizeof e, sizeof e);
        bool port = e.kind == IOCMD_PORT_READ || e.kind == IOCMD_PORT_WRITE;
        // Only port accesses are left out: an access of another kind at the same address number
        // still counts.
        if (port && (e.address == 0x42 || e.address == 0x43 || e.address == 0x61)) continue;
        ++n;
    }
    return n;
}

}  // namespace

int wmain() {
    HMODULE kvio = nullptr;
    HANDLE device = nullptr;
    const std::string failed = drvtest::LoadKvIo(&kvio, &device);
    if (!failed.empty()) {
        wprintf(L"hwmlib_bench: %hs\n", failed.c_str());
        if (kvio) drvtest::UnloadKvIo(kvio);
        return 1;
    }
    // If this fails, the view below is null too, and the check after LoadLibraryW ends the run.
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, HP_MAP_BOARD_TYPE);
    auto* published = static_cast<volatile uint32_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 4));
    CWnd host;
    host.CreateEx(0, nullptr, L"hwmlib_bench host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
    HMODULE lib = LoadLibraryW((OwnFolder() + L"\\" + KCHHMW_DLL_NAME).c_str());
    if (!lib || !published) {
        wprintf(L"hwmlib_bench: kchhmw.dll not loaded\n");
        drvtest::UnloadKvIo(kvio);
        return 1;
    }
    Fn<PFN_InitialHWM>(lib, "InitialHWM")(&host, device);
    auto init = Fn<PFN_InitHWMModel>(lib, "InitHWMModel");
    auto get = Fn<PFN_GetHWMInfo>(lib, "GetHWMInfo");
    auto release = Fn<PFN_FreeHWMModel>(lib, "FreeHWMModel");

    struct Model {
        uint32_t board;
        int32_t modelId;
        const wchar_t* chip;
        // These counts size the record arrays and are repeated in HwmInfo, so the two agree.
        int volts, fans, temps;
    } models[] = {
        {1, HWM_MODEL_IT8720F, L"IT8720F", 9, 5, 3},
        {2, HWM_MODEL_IT8720F, L"IT8720F", 9, 5, 3},
        {4, HWM_MODEL_IT8512E_EC, L"IT8512E EC", 7, 4, 3},
    };
    const int kPasses = 200;
    for (const Model& m : models) {
        // The simulated board and the published type change together, before init looks for the
        // chip.
        BoardOp(device, BOARD_OP_SELECT, m.board);
        *published = m.board;
        ChipInfo chip = {m.modelId, 0, 0, 0x295, 0x296};
        std::vector<VoltageSensor> volts(m.volts);
        std::vector<FanSensor> fans(m.fans);
        std::vector<TempSensor> temps(m.temps);
        HwmInfo info = {1, &chip, m.volts, volts.data(), m.fans, fans.data(), m.temps, temps.data()};
        if (!init(&info, 0x2E, 0x58, 0x20)) {
            wprintf(L"board type %u: the model did not start\n", m.board);
            continue;
        }
        get(&info);
        // The pass before this keeps start-up and first-pass requests out of the log, so it holds
        // just the one pass that follows.
        BoardOp(device, BOARD_OP_LOG_CLEAR, 0);
        get(&info);
        int requests = ChipRequests(device);
        double start = Now();
        for (int i = 0; i < kPasses; ++i) get(&info);
        // Now() counts seconds: 0.5 s for 200 passes gives 2.5 ms per pass, and with 25 requests
        // that is 100 us per request.
        double ms = (Now() - start) * 1000.0 / kPasses;
        wprintf(L"board type %u (%ls, %d voltages, %d fans, %d temperatures): %d requests per pass, %.3f ms per pass, %.1f us per request\n",
                m.board, m.chip, m.volts, m.fans, m.temps, requests, ms, requests > 0 ? ms * 1000.0 / requests : 0.0);
        // Ends this board's model and its alarm job before the next init; a job still running
        // would also keep the library loaded past FreeLibrary.
        release();
    }
    // The library goes first, since it was given the host window and the driver handle that are
    // released after it.
    FreeLibrary(lib);
    host.DestroyWindow();
    UnmapViewOfFile(const_cast<uint32_t*>(published));
    CloseHandle(mapping);
    drvtest::UnloadKvIo(kvio);
    return 0;
}
