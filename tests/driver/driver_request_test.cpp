// Requests through the real driver under Wine: what it refuses and with
// which error, what it serves, and the board's private control code.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "test_support/driver.h"
#include "io_request.h"
#include "smbus_types.h"

using namespace drvtest;

namespace {

// Sends requests to one running driver and checks the error or bytes that come back. The suite
// installs the driver once and shares this handle, and each test first selects the default board,
// which rebuilds it, so registers, log and counters from one test do not reach the next. Hardware
// requests travel as a full request block, while the private control code works on the board model
// directly: it sets up state, injects faults, steers the clock and reads the log that confirms
// what the bus saw.
HANDLE gDevice = INVALID_HANDLE_VALUE;

// Clears the block as raw memory, padding included, because it is sent byte for byte. A test then
// sets just the fields it needs and the rest stay zero.
IoRequest Request(uint32_t command, uint32_t width = 0) {
    IoRequest r;
    std::memset(&r, 0, sizeof r);
    r.command = command;
    r.width = width;
    return r;
}

// Sends the full block length every time; tests of a wrong input length or another control code
// call Control themselves.
Reply Hw(const IoRequest& r, DWORD outLength) { return Control(gDevice, IOCTL_HW_ACCESS, &r, sizeof r, outLength); }

class DriverRequests : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RemoveService();
        RemoveBoardTypeValue();
        ASSERT_EQ(0u, InstallAndStart(DriverPath()));
        gDevice = OpenDevice();
        ASSERT_NE(INVALID_HANDLE_VALUE, gDevice) << GetLastError();
    }
    static void TearDownTestSuite() {
        if (gDevice != INVALID_HANDLE_VALUE) CloseHandle(gDevice);
        gDevice = INVALID_HANDLE_VALUE;
        RemoveService();
    }
    void SetUp() override {
        // If the suite's setup failed, the handle is still invalid and the test ends here instead
        // of sending requests to it.
        ASSERT_NE(INVALID_HANDLE_VALUE, gDevice);
        ASSERT_TRUE(BoardOp(gDevice, BOARD_OP_SELECT, 0, 0, 0, kBoardDefaultType).ok);
    }
};

}  // namespace

TEST_F(DriverRequests, RefusedRequestsFailWithTheirError) {
    struct Case {
        const char* what;
        DWORD code;
        IoRequest request;
        DWORD inLength;
        DWORD outLength;
        DWORD error;
    };
    // A valid 4-byte port read. The width and command variants below are copies with one field
    // changed, so their refusal can come from that field alone.
    IoRequest portRead = Request(IOCMD_PORT_READ, 4);
    portRead.p.io.port = 0x80;
    IoRequest width3 = portRead;
    width3.width = 3;
    IoRequest twoBits = portRead;
    twoBits.command = IOCMD_PORT_READ | IOCMD_EC_READ;
    IoRequest outside = Request(IOCMD_MEM_READ);
    outside.p.mem = {0x00100000, 1, 16};
    IoRequest longWrite = Request(IOCMD_MEM_WRITE);
    longWrite.p.mem = {BOARD_RAM_BASE, 1, 257};
    IoRequest absent = Request(IOCMD_SMBUS_READ, SMBUS_PROTOCOL_BYTE_DATA);
    absent.p.smbus.controllerType = SMBUS_TYPE_INTEL;
    absent.p.smbus.ioBase = BOARD_SMBUS0_BASE;
    // No slave answers at this address. The request itself is well formed, so it gets as far as
    // the bus and fails with a general failure, not as an invalid parameter.
    absent.p.smbus.slave = 0xD6;
    absent.p.smbus.count = 1;
    const DWORD full = sizeof(IoRequest);
    // Lengths are part of the cases: the first row sends one byte less than the block, and the MSR
    // row sends 8 bytes where a 4-byte register number is expected.
    Case cases[] = {
        {"input one byte short", IOCTL_HW_ACCESS, portRead, full - 1, 4, ERROR_INVALID_PARAMETER},
        {"two command bits", IOCTL_HW_ACCESS, twoBits, full, 4, ERROR_INVALID_PARAMETER},
        {"width 3", IOCTL_HW_ACCESS, width3, full, 4, ERROR_INVALID_PARAMETER},
        {"output smaller than the width", IOCTL_HW_ACCESS, portRead, full, 2, ERROR_INSUFFICIENT_BUFFER},
        {"memory outside the simulated ranges", IOCTL_HW_ACCESS, outside, full, 16, ERROR_INVALID_PARAMETER},
        {"memory write of 257 bytes", IOCTL_HW_ACCESS, longWrite, full, 0, ERROR_INVALID_PARAMETER},
        {"absent SMBus slave", IOCTL_HW_ACCESS, absent, full, 1, ERROR_GEN_FAILURE},
        {"MSR input of 8 bytes", IOCTL_MSR_ACCESS, portRead, 8, 8, ERROR_INVALID_PARAMETER},
        {"BIOS copy of a write command", IOCTL_BIOS_COPY, longWrite, full, 257, ERROR_INVALID_PARAMETER},
        {"unknown control code", 0x2044, portRead, full, 4, ERROR_INVALID_FUNCTION},
    };
    for (const Case& c : cases) {
        Reply r = Control(gDevice, c.code, &c.request, c.inLength, c.outLength);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(c.error, r.error) << c.what;
    }
}

TEST_F(DriverRequests, ServedRequestsReturnTheirBytes) {
    // SMBus block read of the SPD, 31 bytes from register 1.
    IoRequest spd = Request(IOCMD_SMBUS_READ, SMBUS_PROTOCOL_BLOCK);
    spd.p.smbus.controllerType = SMBUS_TYPE_INTEL;
    spd.p.smbus.ioBase = BOARD_SMBUS0_BASE;
    spd.p.smbus.slave = 0xA0;
    spd.p.smbus.command = 1;
    // The read starts at register 1, so out[i] holds SPD byte i + 1: out[8] is byte 9.
    spd.p.smbus.count = 31;
    Reply r = Hw(spd, 31);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(31u, r.returned);
    EXPECT_EQ(0x08, r.out[0]);  // byte 1
    EXPECT_EQ(0x08, r.out[1]);  // byte 2: DDR2
    EXPECT_EQ(0x25, r.out[8]);  // byte 9: cycle time

    // Protocol 0x10 with count 5 answers one byte.
    IoRequest receive = spd;
    receive.width = SMBUS_PROTOCOL_ONE_BYTE;
    receive.p.smbus.count = 5;
    // One byte of output is enough although count says 5, so the protocol decides the answer's
    // length here.
    r = Hw(receive, 1);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(1u, r.returned);

    // MSR: read 8 bytes, low half first.
    uint32_t msr = 0x198;
    r = Control(gDevice, IOCTL_MSR_ACCESS, &msr, 4, 8);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(8u, r.returned);
    // Both halves are little-endian: 0x20, 0x09, 0, 0 is 0x00000920, and the high half holds the
    // same number.
    EXPECT_EQ(std::vector<BYTE>({0x20, 0x09, 0, 0, 0x20, 0x09, 0, 0}), r.out);

    // EC: write and read back (the flash-slot status keeps its fixed bits).
    IoRequest ec = Request(IOCMD_EC_WRITE, 1);
    ec.p.ec.address = 0xCF0;
    // The fixed bits are part of the written value, so the byte read back can be compared with it
    // unchanged.
    ec.data[0] = BOARD_FLASH_STATUS_PATTERN | BOARD_FLASH_COPY_DONE;
    ASSERT_TRUE(Hw(ec, 0).ok);
    ec.command = IOCMD_EC_READ;
    r = Hw(ec, 1);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(1u, r.returned);
    EXPECT_EQ(BOARD_FLASH_STATUS_PATTERN | BOARD_FLASH_COPY_DONE, r.out[0]);
}

TEST_F(DriverRequests, TimeStampCounterRunsOnHostTimeAndRestartsWithTheBoard) {
    auto tsc = [] {
        uint32_t index = 0x10;
        Reply r = Control(gDevice, IOCTL_MSR_ACCESS, &index, 4, 8);
        EXPECT_TRUE(r.ok) << r.error;
        uint64_t v = 0;
        // A failed or short reply leaves v at 0 and is not copied from, as it may hold fewer than
        // 8 bytes.
        if (r.out.size() == 8) std::memcpy(&v, r.out.data(), 8);
        return v;
    };
    // With the board clock frozen, an increase in the counter can only come from host time.
    ASSERT_TRUE(BoardOp(gDevice, BOARD_OP_TIME, 0, 0, 0, BOARD_TIME_FREEZE).ok);
    uint64_t first = tsc();
    Sleep(20);
    uint64_t second = tsc();
    EXPECT_GT(second, first) << "counts while the board clock stands";
    ASSERT_TRUE(BoardOp(gDevice, BOARD_OP_TIME, 0, 0, 0, BOARD_TIME_RUN).ok);
    ASSERT_TRUE(BoardOp(gDevice, BOARD_OP_SELECT, 0, 0, 0, kBoardDefaultType).ok);
    // The earlier reading had at least the 20 ms sleep behind it, while the new count covers just
    // the moment since the select.
    EXPECT_LT(tsc(), second) << "a rebuilt board starts again from 0";
}

TEST_F(DriverRequests, SelectReadSetAndLogThroughThePrivateCode) {
    ASSERT_TRUE(BoardOp(gDevice, BOARD_OP_SELECT, 0, 0, 0, 4).ok);
    EXPECT_EQ(4u, Ping(gDevice).boardType);
    // A refused select must leave the current board in place, which the next line checks.
    EXPECT_FALSE(BoardOp(gDevice, BOARD_OP_SELECT, 0, 0, 0, 5).ok);
    EXPECT_EQ(4u, Ping(gDevice).boardType);

    // Set an SMBus register behind the bus's back, then read it through the bus.
    ASSERT_TRUE(BoardOp(gDevice, BOARD_OP_REG_SET, BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(1, 0xAE), 0x40, 0xA5).ok);
    IoRequest read = Request(IOCMD_SMBUS_READ, SMBUS_PROTOCOL_BYTE_DATA);
    read.p.smbus.controllerType = SMBUS_TYPE_OTHER;
    read.p.smbus.ioBase = BOARD_SMBUS1_BASE;
    read.p.smbus.slave = 0xAE;
    read.p.smbus.command = 0x40;
    read.p.smbus.count = 1;
    Reply r = Hw(read, 1);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(0xA5, r.out[0]);
    // And the other way: write through the bus, read the register.
    IoRequest write = read;
    // The copy keeps bus, slave, register 0x40 and count, so the write lands on the register just
    // read.
    write.command = IOCMD_SMBUS_WRITE;
    write.data[0] = 0x3C;
    ASSERT_TRUE(Hw(write, 0).ok);
    Reply g = BoardOp(gDevice, BOARD_OP_REG_GET, BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(1, 0xAE), 0x40, 0, 0,
                      sizeof(BoardControlReply));
    ASSERT_TRUE(g.ok) << g.error;
    EXPECT_EQ(0x3C, g.out[0]);

    // A fault makes the slave silent; the log shows what happened.
    ASSERT_TRUE(BoardOp(gDevice, BOARD_OP_FAULT_SET, BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(BOARD_SMBUS_ANY_BUS, 0xAE), 0,
                        BOARD_FAULT_NO_ANSWER)
                    .ok);
    r = Hw(read, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(DWORD(ERROR_GEN_FAILURE), r.error);
    ASSERT_TRUE(BoardOp(gDevice, BOARD_OP_FAULT_CLEAR).ok);

    std::vector<BoardLogEntry> log = ReadLog(gDevice, true);
    // Just the three bus requests are logged: read, write and the read that failed. Register set
    // and get, status and fault operations leave no entry, so the indexes below are fixed.
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ(uint32_t(IOCMD_SMBUS_READ), log[0].kind);
    EXPECT_EQ(uint32_t(BOARD_SMBUS_ADDR(1, 0xAE)), log[0].address);
    EXPECT_EQ(0x40u, log[0].reg);
    EXPECT_EQ(0xA5u, log[0].value);
    EXPECT_EQ(uint32_t(IOCMD_SMBUS_WRITE), log[1].kind);
    EXPECT_EQ(0x3Cu, log[1].value);
    // A request that fails is logged too, with the bus result, while the caller sees the general
    // failure.
    EXPECT_EQ(uint32_t(BOARD_RESULT_NO_ACK), log[2].result);
    EXPECT_TRUE(ReadLog(gDevice, false).empty()) << "read and cleared";

    // Time stands still while frozen, and moves by what is added.
    ASSERT_TRUE(BoardOp(gDevice, BOARD_OP_TIME, 0, 0, 0, BOARD_TIME_FREEZE).ok);
    BoardStatus a = Ping(gDevice);
    Sleep(20);
    BoardStatus b = Ping(gDevice);
    EXPECT_EQ(1u, a.timeFrozen);
    EXPECT_EQ(a.nowLow, b.nowLow);
    ASSERT_TRUE(BoardOp(gDevice, BOARD_OP_TIME, 0, 0, 0, BOARD_TIME_ADVANCE, 1000).ok);
    // An exact sum can be expected because the clock is still frozen; running, it would have moved
    // on between the calls.
    EXPECT_EQ(a.nowLow + 1000, Ping(gDevice).nowLow);
    ASSERT_TRUE(BoardOp(gDevice, BOARD_OP_TIME, 0, 0, 0, BOARD_TIME_RUN).ok);
    EXPECT_EQ(0u, Ping(gDevice).timeFrozen);

    // The empty request is answered without a trace.
    uint32_t empty = BOARD_OP_EMPTY;
    // Just the 4-byte operation code is sent, with no output buffer. The log count stays 0 because
    // the log was cleared above and no hardware request has followed.
    Reply e = Control(gDevice, IOCTL_BOARD_CONTROL, &empty, sizeof empty, 0);
    EXPECT_TRUE(e.ok) << e.error;
    EXPECT_EQ(0u, Ping(gDevice).logCount);
}

// Requests from several threads at once are served one at a time: every
// thread reads back what it wrote to its own EC bytes.
TEST_F(DriverRequests, ConcurrentRequestsDoNotInterleave) {
    const int kThreads = 4;
    const int kRounds = 200;
    std::atomic<int> mismatches{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &mismatches, &failures] {
            for (int i = 0; i < kRounds; ++i) {
                IoRequest w = Request(IOCMD_EC_WRITE, 1);
                // Each thread has its own address, 0x700 to 0x703, so a wrong byte cannot be
                // another thread's proper write.
                w.p.ec.address = 0x700 + t;
                // The value changes every round and does not repeat within 200, so a stale byte
                // shows. Round 40 of thread 3 gives 283, stored as 27.
                w.data[0] = uint8_t(i * 7 + t);
                IoRequest r = w;
                r.command = IOCMD_EC_READ;
                if (!Hw(w, 0).ok) {
                    ++failures;
                    // Without its write the register still holds an older value, and reading it
                    // would count one failure twice.
                    continue;
                }
                Reply back = Hw(r, 1);
                if (!back.ok)
                    ++failures;
                else if (back.out[0] != uint8_t(i * 7 + t))
                    ++mismatches;
            }
        });
    }
    // The joins come first because the threads use the counters by reference and the log total is
    // final only when all have ended.
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0, mismatches.load());
    // 4 threads by 200 rounds by 2 requests is 1600. The exact figure relies on the board select
    // before the test, which starts the total at 0.
    EXPECT_EQ(uint32_t(kThreads * kRounds * 2), Ping(gDevice).logTotal) << "every request logged once";
}
