// Figures of KvIoDll over the stand-in driver: IsaProtocol reads per second
// next to the rate of empty requests the driver answers without touching
// the board (with and without a reply byte), their ratios, and the time of
// one 128 KiB BIOS area copy.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "board_control.h"
#include "io_request.h"
#include "kvio_exports.h"
#include "test_support/bench.h"

namespace {

HMODULE g_lib = nullptr;

template <typename T>
T Export(const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(g_lib, name)));
}

using test_support::Now;
using test_support::Rate;

}  // namespace

int wmain() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dll = self;
    dll = dll.substr(0, dll.find_last_of(L'\\') + 1) + KVIO_DLL_NAME;
    g_lib = LoadLibraryW(dll.c_str());
    if (!g_lib) {
        wprintf(L"kvio_bench: %ls not found\n", dll.c_str());
        return 1;
    }
    auto initial = Export<PFN_InitialDriver>("InitialDriver");
    auto uninstall = Export<PFN_UninstallDriver>("UninstallDriver");
    auto getHandle = Export<PFN_GetDriverHandle>("GetDriverHandle");
    auto isa = Export<PFN_IsaProtocol>("IsaProtocol");
    auto bios = Export<PFN_CopyBiosIdSection>("CopyBiosIdSection");

    if (!initial(1)) {
        wprintf(L"driver not available\n");
        uninstall();
        return 0;
    }
    HANDLE h = getHandle();

    auto isaRead = [&] {
        BYTE v = 0;
        return isa(h, 1, 0x2E, 0x2F, 0x20, &v) != FALSE;
    };
    // A sensor register of the monitor bank: the board's clock takes part.
    auto isaSensorRead = [&] {
        BYTE v = 0;
        return isa(h, 1, 0x295, 0x296, 0x20, &v) != FALSE;
    };
    auto empty = [&] {
        BoardControlRequest r = {BOARD_OP_EMPTY, 0, 0, 0, 0, 0};
        DWORD got = 0;
        return DeviceIoControl(h, IOCTL_BOARD_CONTROL, &r, sizeof r, nullptr, 0, &got, nullptr) != FALSE;
    };
    // The same indexed read built here and sent straight to the driver: what
    // the library adds on top of it.
    auto directRead = [&] {
        IoRequest r = {};
        r.command = IOCMD_INDEXED_READ;
        r.width = 1;
        r.p.indexed.indexPort = 0x2E;
        r.p.indexed.dataPort = 0x2F;
        r.p.indexed.reg = 0x20;
        BYTE v = 0;
        DWORD got = 0;
        return DeviceIoControl(h, IOCTL_HW_ACCESS, &r, sizeof r, &v, 1, &got, nullptr) != FALSE;
    };
    // The empty request with IsaProtocol's transfer sizes (276 bytes in, 1 out),
    // once with nothing sent back and once with the one byte a read sends back:
    // the second moves exactly what a read moves, so it separates the board's
    // and the driver's work from the cost of the transfer.
    auto emptySized = [&](uint32_t back) {
        union {
            BoardControlRequest r;
            BYTE block[sizeof(IoRequest)];
        } in = {};
        in.r.op = BOARD_OP_EMPTY;
        in.r.value = back;
        BYTE out = 0xFF;
        DWORD got = 0;
        return DeviceIoControl(h, IOCTL_BOARD_CONTROL, &in, sizeof in, &out, 1, &got, nullptr) != FALSE &&
               got == back && (back == 0 || out == 0);
    };

    // Short rounds taken in turn, so that every kind sees the same machine;
    // the best round of each counts.
    const int kCalls = 500, kRounds = 40;
    double bestIsa = 0, bestIsaSensor = 0, bestEmpty = 0, bestSized = 0, bestSizedByte = 0, bestDirect = 0;
    for (int round = 0; round < kRounds; ++round) {
        bestEmpty = std::max(bestEmpty, Rate(kCalls, empty));
        bestSized = std::max(bestSized, Rate(kCalls, [&] { return emptySized(0); }));
        bestSizedByte = std::max(bestSizedByte, Rate(kCalls, [&] { return emptySized(1); }));
        bestDirect = std::max(bestDirect, Rate(kCalls, directRead));
        bestIsa = std::max(bestIsa, Rate(kCalls, isaRead));
        bestIsaSensor = std::max(bestIsaSensor, Rate(kCalls, isaSensorRead));
    }
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    wprintf(L"IsaProtocol reads:                               %10.0f per second\n", bestIsa);
    wprintf(L"IsaProtocol reads of a sensor register:          %10.0f per second\n", bestIsaSensor);
    wprintf(L"indexed reads sent without the library:          %10.0f per second\n", bestDirect);
    wprintf(L"empty requests:                                  %10.0f per second\n", bestEmpty);
    wprintf(L"empty requests, 276 bytes in, 1 out, none back:  %10.0f per second\n", bestSized);
    wprintf(L"empty requests, 276 bytes in, 1 out, 1 byte back:%10.0f per second\n", bestSizedByte);
    wprintf(L"ratio (IsaProtocol / empty): %.3f\n", ratio(bestIsa, bestEmpty));
    wprintf(L"ratio (IsaProtocol / empty of the same sizes, none back): %.3f\n", ratio(bestIsa, bestSized));
    wprintf(L"ratio (IsaProtocol / empty of the same sizes and reply): %.3f\n", ratio(bestIsa, bestSizedByte));
    wprintf(L"ratio (IsaProtocol sensor reads / empty of the same sizes and reply): %.3f\n",
            ratio(bestIsaSensor, bestSizedByte));
    wprintf(L"ratio (empty with 1 byte back / none back): %.3f (the reply byte's transfer)\n",
            ratio(bestSizedByte, bestSized));
    wprintf(L"ratio (IsaProtocol / the same read without the library): %.3f\n", ratio(bestIsa, bestDirect));

    std::vector<unsigned char> area(0x20000);
    const int kCopies = 20;
    double bestCopy = 1e9;
    bool copied = true;
    for (int i = 0; i < kCopies && copied; ++i) {
        double start = Now();
        copied = bios(h, 0xE0000, 1, 0x20000, area.data()) != FALSE;
        bestCopy = std::min(bestCopy, Now() - start);
    }
    if (copied)
        wprintf(L"CopyBiosIdSection 128 KiB: %.3f ms (best of %d)\n", bestCopy * 1000.0, kCopies);
    else
        wprintf(L"CopyBiosIdSection 128 KiB: failed\n");

    uninstall();
    FreeLibrary(g_lib);
    return 0;
}
