// deck_bench: what the profile store tool costs through KvIoDll and the
// stand-in driver on board 2.
//   1. The real KvOcDeck.exe started with the launch token as the panel
//      starts it: the time until its window is ready (the eight slot reads
//      done) and the requests that took.
//   2. A store into a slot with its read-back, and one slot read, on this
//      thread with the tool's own slot code over KvIoDll's exports.
// The driver is installed through KvIoDll as the panel does; the slots are
// erased again at the end.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "board_control.h"
#include "kvio_exports.h"
#include "panel_shared.h"
#include "profile_tool/slots.h"
#include "test_support/bench.h"
#include "test_support/process.h"

namespace {

// Measures the profile tool in two ways and prints times and driver request counts. wmain loads
// KvIoDll, starts the driver, fills the globals with the device handle and two exports, selects
// the board and seeds three slots; both measurements depend on that order. One starts the real
// program and watches for its window, the other calls the slot code directly through small
// adapters over the exports. Request counts are differences between two readings of the driver's
// running total, taken outside the timed span.
template <typename T>
T Fn(HMODULE m, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

HANDLE g_device = nullptr;
PFN_ECProtocol g_ec = nullptr;
PFN_ECOCDeck g_flash = nullptr;

// Synchronous call: without an OVERLAPPED structure DeviceIoControl needs the byte count variable,
// although the count is not used here. The cast is there because the API takes a non-const input
// pointer.
bool Control(const void* in, DWORD inLength, void* out, DWORD outLength) {
    DWORD got = 0;
    return DeviceIoControl(g_device, IOCTL_BOARD_CONTROL, const_cast<void*>(in), inLength, out, outLength, &got,
                           nullptr) != FALSE;
}

bool Op(uint32_t op, uint32_t kind = 0, uint32_t address = 0, uint32_t reg = 0, uint32_t value = 0) {
    BoardControlRequest r = {op, kind, address, reg, value, 0};
    return Control(&r, sizeof r, nullptr, 0);
}

// A failed ping gives 0, the same as an empty log, so a figure is meaningful only when both
// readings succeed.
uint32_t Requests() {
    BoardControlRequest r = {BOARD_OP_PING, 0, 0, 0, 0, 0};
    BoardStatus s = {};
    return Control(&r, sizeof r, &s, sizeof s) ? s.logTotal : 0;
}

// Writes straight to the board's flash, past the tool's slot code, to seed slots quickly. The
// input is the request header followed directly by the slot's bytes, and index counts from 0.
bool WriteSlot(uint32_t index, const deck::ProfileRecord& record) {
    std::vector<BYTE> in(sizeof(BoardControlRequest) + BOARD_FLASH_SLOT_SIZE);
    BoardControlRequest r = {BOARD_OP_FLASH_WRITE, 0, index, 0, 0, 0};
    memcpy(in.data(), &r, sizeof r);
    memcpy(in.data() + sizeof r, record.bytes, BOARD_FLASH_SLOT_SIZE);
    return Control(in.data(), DWORD(in.size()), nullptr, 0);
}

// Fills the record with a repeatable pattern cut to a byte, so byte 20 is 267 - 256 = 11, then
// sets bytes 0 and 2 to the caller's values.
deck::ProfileRecord Record(BYTE first, BYTE third) {
    deck::ProfileRecord r;
    for (int i = 0; i < deck::kRecordSize; ++i) r.bytes[i] = BYTE(i * 13 + 7);
    r.bytes[0] = first;
    r.bytes[2] = third;
    return r;
}

// The adapters match the function table that the slot code expects. Their context argument is
// ignored, because the device and exports come from the globals.
BOOL LibraryEc(void*, int read, DWORD address, BYTE* data) { return g_ec(g_device, read, address, 0, 0, data); }
BOOL LibraryFlash(void*, DWORD command, DWORD parameter) { return g_flash(g_device, command, parameter); }
void Pause(void*, DWORD ms) { Sleep(ms); }
DWORD Ticks(void*) { return GetTickCount(); }

// One time and one request count are added per run, so both lists have the same length and the
// check for empty times covers both. The median is the element at half the size: the third of
// five, or the upper middle one for an even number.
struct Figure {
    std::vector<double> ms;
    std::vector<uint32_t> requests;
    void Print(const wchar_t* what) const {
        if (ms.empty()) return;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        uint32_t reqMin = *std::min_element(requests.begin(), requests.end());
        uint32_t reqMax = *std::max_element(requests.begin(), requests.end());
        wprintf(L"  %ls: median %.1f ms, min %.1f ms, max %.1f ms over %zu runs; %u to %u driver requests\n", what,
                sorted[sorted.size() / 2], sorted.front(), sorted.back(), sorted.size(), reqMin, reqMax);
    }
};

// 1. The tool from its start to a ready window.
void MeasureWindowReady(const std::wstring& panelFolder, int runs) {
    // The tool loads KvIoDll from the folder above its own, so a subfolder here makes it find the
    // library beside the bench.
    std::wstring tool = panelFolder + L"OCDeck\\";
    CreateDirectoryW(tool.c_str(), nullptr);
    std::wstring exe = tool + L"KvOcDeck.exe";
    if (!CopyFileW((test_support::OwnFolder() + L"\\KvOcDeck.exe").c_str(), exe.c_str(), FALSE)) {
        wprintf(L"  KvOcDeck.exe is missing beside the bench\n");
        return;
    }
    // The same string gives the same message number in every process of the session, so the tool
    // recognises the message posted below.
    UINT exitMessage = RegisterWindowMessageW(HP_MSG_EXIT_OCDECK);
    Figure ready;
    for (int run = 0; run < runs; ++run) {
        // The device handle travels as a decimal number. The child can use that value because
        // CreateProcessW is told to let handles be inherited, which works for a handle marked
        // inheritable.
        std::wstring cmd = L"\"" + exe + L"\" -" + HP_TOKEN_WORD + L"," + HP_TOKEN_NUMBER + L"," +
                           std::to_wstring(reinterpret_cast<INT_PTR>(g_device)) + L",";
        STARTUPINFOW si = {sizeof(si)};
        PROCESS_INFORMATION pi = {};
        uint32_t before = Requests();
        double t0 = test_support::Now();
        // CreateProcessW may write into the command line, so it gets the string's own buffer and
        // not a constant.
        if (!CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr, tool.c_str(),
                            &si, &pi)) {
            wprintf(L"  KvOcDeck.exe did not start (%lu)\n", GetLastError());
            return;
        }
        CloseHandle(pi.hThread);
        // The title is set once the slots are read and marked.
        HWND window = nullptr;
        // Ends when the window is found, after 60 seconds, or as soon as the process exits, so a
        // tool that stops early does not cost the full wait.
        while (!window && test_support::Now() - t0 < 60.0 && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
            HWND w = FindWindowW(HP_DIALOG_CLASS, HP_TITLE_OCDECK);
            DWORD owner = 0;
            if (w) GetWindowThreadProcessId(w, &owner);
            // A window of the same class and title may belong to another process; only the one
            // owned by the new process counts. With no window found, owner stays 0 and the loop
            // sleeps 1 ms.
            if (owner == pi.dwProcessId) window = w;
            else Sleep(1);
        }
        double elapsed = (test_support::Now() - t0) * 1000.0;
        uint32_t after = Requests();
        // Gives up the whole measurement without printing, so the runs already collected are
        // dropped too.
        if (!window) {
            wprintf(L"  no tool window\n");
            TerminateProcess(pi.hProcess, 1);
            CloseHandle(pi.hProcess);
            return;
        }
        ready.ms.push_back(elapsed);
        ready.requests.push_back(after - before);
        PostMessageW(window, exitMessage, 0, 0);
        // The next run starts only after this wait, so two instances do not normally overlap; a
        // tool that ignores the message for 10 seconds is ended by force.
        if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
    }
    ready.Print(L"KvOcDeck.exe start until its window is ready (8 slot reads, 3 slots used)");
}

// 2. The slot code on this thread.
void MeasureSlots(int runs) {
    deck::EcCalls calls = {nullptr, &LibraryEc, &LibraryFlash, &Pause, &Ticks};
    deck::SlotCache cache = {};
    Figure store, read;
    deck::ProfileRecord data = Record(deck::kUsedMark, 3 << 1);
    for (int run = 0; run < runs; ++run) {
        // Makes each run's record differ from the one before, with byte 5 going from 0 to 4 over
        // five runs.
        data.bytes[5] = BYTE(run);
        uint32_t before = Requests();
        double t0 = test_support::Now();
        // Index 7 is the slot that the printed text calls slot 8.
        deck::StoreResult r = deck::WriteSlotToEC(calls, 7, data, &cache);
        double elapsed = (test_support::Now() - t0) * 1000.0;
        if (r != deck::StoreResult::Stored) {
            wprintf(L"  the store failed (%d)\n", int(r));
            return;
        }
        store.ms.push_back(elapsed);
        store.requests.push_back(Requests() - before);

        // A new starting count, so the store's requests are not charged to the read.
        before = Requests();
        t0 = test_support::Now();
        if (!deck::ReadSlot(calls, 7, &cache)) {
            wprintf(L"  the read failed\n");
            return;
        }
        read.ms.push_back((test_support::Now() - t0) * 1000.0);
        read.requests.push_back(Requests() - before);
    }
    store.Print(L"store into slot 8 with its read-back (three 100 ms pauses)");
    read.Print(L"one slot read (a 100 ms pause)");
}

}  // namespace

int wmain() {
    std::wstring folder = test_support::OwnFolder() + L"\\";
    HMODULE kvio = LoadLibraryW((folder + KVIO_DLL_NAME).c_str());
    if (!kvio) {
        wprintf(L"deck_bench: KvIoDll.dll is missing beside the bench\n");
        return 1;
    }
    // Fetched before the driver starts, so that the failure path after it can already undo the
    // installation.
    auto uninstall = Fn<PFN_UninstallDriver>(kvio, "UninstallDriver");
    if (!Fn<PFN_InitialDriver>(kvio, "InitialDriver")(1)) {
        wprintf(L"deck_bench: the driver did not start\n");
        return 1;
    }
    g_device = Fn<PFN_GetDriverHandle>(kvio, "GetDriverHandle")();
    g_ec = Fn<PFN_ECProtocol>(kvio, "ECProtocol");
    g_flash = Fn<PFN_ECOCDeck>(kvio, "ECOCDeck");
    if (!g_device || !g_ec || !g_flash || !Op(BOARD_OP_SELECT, 0, 0, 0, 2)) {
        wprintf(L"deck_bench: no board 2 behind the driver\n");
        uninstall();
        return 1;
    }
    // Erasing first leaves exactly the three slots written next in use, as the printed line
    // states. Their third bytes become 1, 4 and 14.
    Op(BOARD_OP_FLASH_ERASE);
    WriteSlot(0, Record(deck::kUsedMark, 1));
    WriteSlot(2, Record(deck::kUsedMark, 2 << 1));
    WriteSlot(3, Record(deck::kUsedMark, 7 << 1));
    // What the panel publishes, so that the tool has nothing to report.
    HANDLE smbus = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, HP_MAP_SMBUS_INFO);

    wprintf(L"profile store tool on board 2 through KvIoDll and the stand-in driver:\n");
    // Runs before the slot measurement, which fills index 7 and would otherwise give the tool a
    // fourth used slot.
    MeasureWindowReady(folder, 5);
    MeasureSlots(5);

    Op(BOARD_OP_FLASH_ERASE);
    // Held until now because a named mapping without a file disappears with its last handle, and
    // each tool start opens it by name.
    if (smbus) CloseHandle(smbus);
    // The function lives in the library, so it has to run before FreeLibrary unloads it.
    uninstall();
    FreeLibrary(kvio);
    return 0;
}
