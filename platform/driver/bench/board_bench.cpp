// board_bench: what serving one request costs the stand-in driver's request
// code and the simulated board, without the I/O manager around them: the
// driver's dispatch of a request in one buffer shared for input and output,
// as buffered I/O hands it over, on a board built as the driver builds it,
// with its clocks read from the performance counter. The empty control
// request, which the dispatch answers without the board, is printed beside
// the figures as the reference.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board_control.h"
#include "io_request.h"
#include "request_dispatch.h"
#include "smbus_types.h"
#include "test_support/bench.h"

namespace {

board::Board gBoard;

// The driver's two time sources, on the performance counter.
uint64_t CounterIn(uint64_t unitsPerSecond) {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    uint64_t f = uint64_t(frequency.QuadPart), v = uint64_t(c.QuadPart);
    return f ? v / f * unitsPerSecond + v % f * unitsPerSecond / f : 0;
}
uint64_t CounterMilliseconds(void*) { return CounterIn(1000); }
uint64_t CounterNanoseconds(void*) { return CounterIn(1000000000u); }

// The buffer the I/O manager hands the driver: input and output in one block.
union Buffer {
    IoRequest request;
    BoardControlRequest control;
    uint8_t bytes[sizeof(IoRequest)];
};

struct Case {
    const wchar_t* name;
    uint32_t code;
    Buffer in;
    uint32_t inLength;
    uint32_t outLength;
};

IoRequest Indexed(uint32_t indexPort, uint32_t dataPort, uint8_t reg) {
    IoRequest r;
    std::memset(&r, 0, sizeof r);
    r.command = IOCMD_INDEXED_READ;
    r.width = 1;
    r.p.indexed.indexPort = indexPort;
    r.p.indexed.dataPort = dataPort;
    r.p.indexed.reg = reg;
    return r;
}

// Nanoseconds per dispatch of c, best of a few rounds.
double NsPerRequest(const Case& c) {
    const int kCalls = 200000, kRounds = 5;
    double best = 1e30;
    Buffer buffer;
    for (int round = 0; round < kRounds; ++round) {
        bool ok = true;
        double start = test_support::Now();
        for (int i = 0; i < kCalls; ++i) {
            std::memcpy(&buffer, &c.in, c.inLength);
            uint32_t returned = 0;
            ok &= driver::DispatchRequest(gBoard, c.code, &buffer, c.inLength, &buffer, c.outLength, &returned) ==
                  driver::RequestStatus::Success;
        }
        double ns = (test_support::Now() - start) * 1e9 / kCalls;
        if (!ok) return -1;
        if (ns < best) best = ns;
    }
    return best;
}

}  // namespace

int wmain() {
    gBoard.setClock(&CounterMilliseconds, nullptr);
    gBoard.setHostTimer(&CounterNanoseconds, nullptr);
    if (!gBoard.select(kBoardDefaultType)) {
        wprintf(L"board_bench: the default board did not build\n");
        return 1;
    }

    Case empty = {L"empty control request (reference)", IOCTL_BOARD_CONTROL, {}, sizeof(IoRequest), 1};
    empty.in.control.op = BOARD_OP_EMPTY;
    Case cases[] = {
        {L"indexed read 0x2E/0x2F reg 0x20 (Super I/O id)", IOCTL_HW_ACCESS, {}, sizeof(IoRequest), 1},
        {L"indexed read 0x295/0x296 reg 0x20 (a voltage)", IOCTL_HW_ACCESS, {}, sizeof(IoRequest), 1},
        {L"indexed read 0x295/0x296 reg 0x0D (a fan count)", IOCTL_HW_ACCESS, {}, sizeof(IoRequest), 1},
        {L"SMBus byte read, SPD 0xA0 reg 2", IOCTL_HW_ACCESS, {}, sizeof(IoRequest), 1},
        {L"PCI read 00:1F.3 reg 0x20", IOCTL_HW_ACCESS, {}, sizeof(IoRequest), 4},
        {L"MSR read 0x10 (time-stamp counter)", IOCTL_MSR_ACCESS, {}, 4, 8},
    };
    cases[0].in.request = Indexed(0x2E, 0x2F, 0x20);
    cases[1].in.request = Indexed(0x295, 0x296, 0x20);
    cases[2].in.request = Indexed(0x295, 0x296, 0x0D);
    {
        IoRequest& r = cases[3].in.request;
        r.command = IOCMD_SMBUS_READ;
        r.width = SMBUS_PROTOCOL_BYTE_DATA;
        r.p.smbus.controllerType = SMBUS_TYPE_INTEL;
        r.p.smbus.ioBase = BOARD_SMBUS0_BASE;
        r.p.smbus.slave = 0xA0;
        r.p.smbus.command = 2;
        r.p.smbus.count = 1;
    }
    {
        IoRequest& r = cases[4].in.request;
        r.command = IOCMD_PCI_READ;
        r.p.pci.device = 31;
        r.p.pci.function = 3;
        r.p.pci.reg = 0x20;
    }

    {
        uint32_t tsc = 0x10;
        std::memcpy(cases[5].in.bytes, &tsc, sizeof tsc);
    }

    double clockNs = 0;
    {
        const int kCalls = 200000;
        volatile uint64_t sink = 0;
        double start = test_support::Now();
        for (int i = 0; i < kCalls; ++i) sink = sink + CounterMilliseconds(nullptr);
        clockNs = (test_support::Now() - start) * 1e9 / kCalls;
    }

    wprintf(L"board_bench: board type %u, the driver's dispatch of one request (best of 5 x 200000)\n", gBoard.type());
    wprintf(L"  %-52ls %8.3f us per request\n", empty.name, NsPerRequest(empty) / 1000.0);
    for (const Case& c : cases) {
        double ns = NsPerRequest(c);
        if (ns < 0)
            wprintf(L"  %-52ls failed\n", c.name);
        else
            wprintf(L"  %-52ls %8.3f us per request\n", c.name, ns / 1000.0);
    }
    wprintf(L"  %-52ls %8.3f us per call\n", L"the clock alone (performance counter to ms)", clockNs / 1000.0);
    wprintf(L"  board log: %u entries logged\n", gBoard.logTotal());
    return 0;
}
