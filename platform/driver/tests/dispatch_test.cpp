// The driver's request checks and replies, without the kernel around them.
// Input and output share one buffer, as with buffered I/O.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board_control.h"
#include "io_request.h"
#include "request_dispatch.h"
#include "smbus_types.h"

using board::Board;
using driver::DispatchRequest;
using driver::RequestStatus;

namespace {

// Gives the same reading on each call, so no result depends on how long a test takes to run.
uint64_t FixedClock(void*) { return 5000; }

// What one call left behind. out holds the whole output area, not just the reply, so a test must
// look at returned to know how many of its bytes were answered.
struct Result {
    RequestStatus status;
    uint32_t returned;
    std::vector<uint8_t> out;
};

// Googletest builds a new fixture for each test, so registers, faults, log and time start afresh
// on a new board and do not carry over between tests.
class Dispatch : public ::testing::Test {
protected:
    // Type 2 is selected before each test; the BIOS check below looks up the identifier of that
    // same type. If the selection fails, the test body does not run.
    void SetUp() override {
        board = std::make_unique<Board>();
        board->setClock(&FixedClock, nullptr);
        ASSERT_TRUE(board->select(2));
    }

    // Sends one request through a single buffer for input and output. It is as large as the longer
    // of the two and at least one byte, so that data() points at real storage even when both
    // lengths are 0.
    Result Call(uint32_t code, const void* in, uint32_t inLength, uint32_t outLength) {
        // The 0xCD filler marks bytes beyond the input that the dispatcher did not write, so they
        // cannot pass for zeros in a reply.
        std::vector<uint8_t> buffer(std::max<uint32_t>(std::max(inLength, outLength), 1), 0xCD);
        if (inLength) std::memcpy(buffer.data(), in, inLength);
        Result r;
        // A value no test expects, so a path that forgets to set *returned shows up.
        r.returned = 0xDEAD;
        r.status = DispatchRequest(*board, code, buffer.data(), inLength, buffer.data(), outLength, &r.returned);
        r.out.assign(buffer.begin(), buffer.begin() + outLength);
        return r;
    }
    // Passes the length the hardware code demands; tests of wrong lengths use Call directly.
    Result Hw(const IoRequest& r, uint32_t outLength) { return Call(IOCTL_HW_ACCESS, &r, sizeof r, outLength); }

    std::unique_ptr<Board> board;
};

// Clears the whole structure first, so a field that a test does not set reaches the dispatcher as
// 0 rather than as stack content.
IoRequest Request(uint32_t command, uint32_t width = 0) {
    IoRequest r;
    std::memset(&r, 0, sizeof r);
    r.command = command;
    r.width = width;
    return r;
}

// The protocol goes into width, where the dispatcher looks for it. The defaults are a matching
// pair of type and base for one controller; to reach the other one, a test has to override both.
IoRequest Smbus(uint32_t command, uint32_t protocol, uint8_t slave, uint8_t reg, uint8_t count,
                uint32_t type = SMBUS_TYPE_INTEL, uint16_t base = BOARD_SMBUS0_BASE) {
    IoRequest r = Request(command, protocol);
    r.p.smbus.controllerType = type;
    r.p.smbus.ioBase = base;
    r.p.smbus.slave = slave;
    r.p.smbus.command = reg;
    r.p.smbus.count = count;
    return r;
}

// width stays 0 here, because memory commands take their access size from unitSize.
IoRequest Memory(uint32_t command, uint32_t address, uint32_t unit, uint32_t count) {
    IoRequest r = Request(command);
    r.p.mem.address = address;
    r.p.mem.unitSize = unit;
    r.p.mem.count = count;
    return r;
}

// port is a full 32 bits wide so that a number above 0xFFFF can be sent and seen to be refused.
IoRequest Port(uint32_t command, uint32_t width, uint32_t port) {
    IoRequest r = Request(command, width);
    r.p.io.port = port;
    return r;
}

}  // namespace

// Runs a table of requests that must fail and checks three things for each row: the status, a
// reply size of 0, and, unless the board itself was to refuse the access, a log that did not grow.
TEST_F(Dispatch, RefusesWhatItCannotServe) {
    // Lengths are kept apart from the request so that a row can give a length that differs from
    // the structure's size.
    struct Case {
        std::string what;
        uint32_t code;
        IoRequest request;
        uint32_t inLength;
        uint32_t outLength;
        RequestStatus status;
    };
    // Width and port are valid here, so only the combined command bits can cause the refusal.
    IoRequest twoBits = Port(IOCMD_PORT_READ | IOCMD_PORT_WRITE, 1, 0x80);
    // This request and the two after it are well formed; their rows give too little output, and
    // the refusal has to come before the board is asked.
    IoRequest ecRead = Request(IOCMD_EC_READ, 1);
    IoRequest pciRead = Request(IOCMD_PCI_READ);
    IoRequest indexed = Request(IOCMD_INDEXED_READ, 1);
    const uint32_t full = sizeof(IoRequest);
    // Several rows sit right at a limit. Eight dwords need 32 bytes and get 31; 257 bytes or 65
    // dwords (260 bytes) exceed the 256 a write carries; four bytes from 0xFFFFE would end at
    // 0x100001. A malformed request expects InvalidParameter, while a well-formed one that the
    // hardware turns down, such as an absent slave, expects Unsuccessful.
    std::vector<Case> cases = {
        {"input one byte short", IOCTL_HW_ACCESS, Port(IOCMD_PORT_READ, 1, 0x80), full - 1, 4,
         RequestStatus::InvalidParameter},
        {"input one byte long", IOCTL_HW_ACCESS, Port(IOCMD_PORT_READ, 1, 0x80), full + 1, 4,
         RequestStatus::InvalidParameter},
        {"no input", IOCTL_HW_ACCESS, Port(IOCMD_PORT_READ, 1, 0x80), 0, 4, RequestStatus::InvalidParameter},
        {"no command bit", IOCTL_HW_ACCESS, Request(0), full, 4, RequestStatus::InvalidParameter},
        {"two command bits", IOCTL_HW_ACCESS, twoBits, full, 4, RequestStatus::InvalidParameter},
        {"a bit no command uses", IOCTL_HW_ACCESS, Request(0x400), full, 4, RequestStatus::InvalidParameter},
        {"port width 3", IOCTL_HW_ACCESS, Port(IOCMD_PORT_READ, 3, 0x80), full, 4, RequestStatus::InvalidParameter},
        {"port width 0 write", IOCTL_HW_ACCESS, Port(IOCMD_PORT_WRITE, 0, 0x80), full, 0,
         RequestStatus::InvalidParameter},
        {"port above 0xFFFF", IOCTL_HW_ACCESS, Port(IOCMD_PORT_READ, 1, 0x10000), full, 4,
         RequestStatus::InvalidParameter},
        {"port read output short", IOCTL_HW_ACCESS, Port(IOCMD_PORT_READ, 2, 0x80), full, 1,
         RequestStatus::BufferTooSmall},
        {"indexed read without output", IOCTL_HW_ACCESS, indexed, full, 0, RequestStatus::BufferTooSmall},
        {"PCI read output short", IOCTL_HW_ACCESS, pciRead, full, 3, RequestStatus::BufferTooSmall},
        {"EC read without output", IOCTL_HW_ACCESS, ecRead, full, 0, RequestStatus::BufferTooSmall},
        {"memory out of range", IOCTL_HW_ACCESS, Memory(IOCMD_MEM_READ, 0x1000, 1, 4), full, 4,
         RequestStatus::InvalidParameter},
        {"memory past the BIOS area", IOCTL_HW_ACCESS, Memory(IOCMD_MEM_READ, 0xFFFFE, 1, 4), full, 4,
         RequestStatus::InvalidParameter},
        {"memory unit 3", IOCTL_HW_ACCESS, Memory(IOCMD_MEM_READ, BOARD_RAM_BASE, 3, 1), full, 4,
         RequestStatus::InvalidParameter},
        {"memory count 0", IOCTL_HW_ACCESS, Memory(IOCMD_MEM_READ, BOARD_RAM_BASE, 1, 0), full, 4,
         RequestStatus::InvalidParameter},
        {"memory read output short", IOCTL_HW_ACCESS, Memory(IOCMD_MEM_READ, BOARD_RAM_BASE, 4, 8), full, 31,
         RequestStatus::BufferTooSmall},
        {"memory write of 257 bytes", IOCTL_HW_ACCESS, Memory(IOCMD_MEM_WRITE, BOARD_RAM_BASE, 1, 257), full, 0,
         RequestStatus::InvalidParameter},
        {"memory write of 65 dwords", IOCTL_HW_ACCESS, Memory(IOCMD_MEM_WRITE, BOARD_RAM_BASE, 4, 65), full, 0,
         RequestStatus::InvalidParameter},
        {"memory write to the BIOS area", IOCTL_HW_ACCESS, Memory(IOCMD_MEM_WRITE, BOARD_BIOS_BASE, 1, 4), full, 0,
         RequestStatus::Unsuccessful},
        {"SMBus protocol 2", IOCTL_HW_ACCESS, Smbus(IOCMD_SMBUS_READ, 2, 0xA0, 0, 1), full, 1,
         RequestStatus::InvalidParameter},
        {"SMBus byte data with count 2", IOCTL_HW_ACCESS, Smbus(IOCMD_SMBUS_READ, 1, 0xA0, 0, 2), full, 2,
         RequestStatus::InvalidParameter},
        {"SMBus block read of 0 bytes", IOCTL_HW_ACCESS, Smbus(IOCMD_SMBUS_READ, 8, 0xA0, 0, 0), full, 4,
         RequestStatus::InvalidParameter},
        {"SMBus block read output short", IOCTL_HW_ACCESS, Smbus(IOCMD_SMBUS_READ, 8, 0xA0, 0, 31), full, 30,
         RequestStatus::BufferTooSmall},
        {"SMBus absent slave", IOCTL_HW_ACCESS, Smbus(IOCMD_SMBUS_READ, 1, 0xD6, 0, 1), full, 1,
         RequestStatus::Unsuccessful},
        {"SMBus type of the other controller", IOCTL_HW_ACCESS,
         Smbus(IOCMD_SMBUS_READ, 1, 0xA0, 0, 1, SMBUS_TYPE_OTHER, BOARD_SMBUS0_BASE), full, 1,
         RequestStatus::Unsuccessful},
        {"BIOS copy with a write command", IOCTL_BIOS_COPY, Memory(IOCMD_MEM_WRITE, BOARD_BIOS_BASE, 1, 16), full,
         16, RequestStatus::InvalidParameter},
        {"BIOS copy with two bits", IOCTL_BIOS_COPY, Memory(IOCMD_MEM_READ | 1, BOARD_BIOS_BASE, 1, 16), full, 16,
         RequestStatus::InvalidParameter},
        {"BIOS copy input short", IOCTL_BIOS_COPY, Memory(IOCMD_MEM_READ, BOARD_BIOS_BASE, 1, 16), 20, 16,
         RequestStatus::InvalidParameter},
        {"BIOS copy output short", IOCTL_BIOS_COPY, Memory(IOCMD_MEM_READ, BOARD_BIOS_BASE, 1, BOARD_BIOS_SIZE),
         full, BOARD_BIOS_SIZE - 1, RequestStatus::BufferTooSmall},
        {"unknown control code", 0x2044, Request(IOCMD_PORT_READ, 1), full, 4, RequestStatus::InvalidDeviceRequest},
    };
    for (const Case& c : cases) {
        // Taken anew for each row, since an earlier row that the board refused may have added to
        // the log.
        uint32_t before = board->logTotal();
        Result r = Call(c.code, &c.request, c.inLength, c.outLength);
        EXPECT_EQ(c.status, r.status) << c.what;
        // Call plants 0xDEAD, so 0 here proves that the dispatcher set the size itself on the
        // failing path.
        EXPECT_EQ(0u, r.returned) << c.what;
        // Unsuccessful rows are left out because the board did try those. Some of the others are
        // turned down by the board too, such as the port above 0xFFFF, so this also requires that
        // it logs nothing for a request it finds invalid.
        if (c.status != RequestStatus::Unsuccessful) {
            EXPECT_EQ(before, board->logTotal()) << c.what << ": nothing reached the board";
        }
    }
}

// Covers the two lengths that mean something, 4 for a read and 12 for a write, and two that do
// not, 8 and 0.
TEST_F(Dispatch, MsrRequestSizes) {
    // The calls below share this array and differ in the length they pass; with a length of 4 only
    // the register number in the first word counts.
    uint32_t in[3] = {0x198, 0, 0};
    EXPECT_EQ(RequestStatus::InvalidParameter, Call(IOCTL_MSR_ACCESS, in, 8, 8).status);
    EXPECT_EQ(RequestStatus::InvalidParameter, Call(IOCTL_MSR_ACCESS, in, 0, 8).status);
    // One byte less than the two dwords of the reply.
    EXPECT_EQ(RequestStatus::BufferTooSmall, Call(IOCTL_MSR_ACCESS, in, 4, 7).status);
    Result r = Call(IOCTL_MSR_ACCESS, in, 4, 8);
    ASSERT_EQ(RequestStatus::Success, r.status);
    EXPECT_EQ(8u, r.returned);
    uint32_t halves[2];
    std::memcpy(halves, r.out.data(), 8);
    EXPECT_EQ(0x920u, halves[0]);
    EXPECT_EQ(0x920u, halves[1]);
    // The request is still well formed, so a register the board does not answer for gives
    // Unsuccessful and not InvalidParameter.
    in[0] = 0x4242;
    EXPECT_EQ(RequestStatus::Unsuccessful, Call(IOCTL_MSR_ACCESS, in, 4, 8).status);
    // Register, low half, high half: the words combine to the 64-bit value 0x0A20.
    uint32_t write[3] = {0x199, 0x0A20, 0};
    r = Call(IOCTL_MSR_ACCESS, write, 12, 0);
    EXPECT_EQ(RequestStatus::Success, r.status);
    EXPECT_EQ(0u, r.returned);
    uint64_t v = 0;
    // Asks the board directly, so the check of the write does not depend on the dispatcher's own
    // read path.
    ASSERT_EQ(board::Status::Ok, board->msrRead(0x199, &v));
    EXPECT_EQ(0x0A20u, v);
}

// Writes through the dispatcher where it can, reads the same place back, and checks both the bytes
// and the size that is reported.
TEST_F(Dispatch, ReadsReturnExactlyTheirBytes) {
    // Port: write a dword, read each width back.
    IoRequest w = Port(IOCMD_PORT_WRITE, 4, 0x80);
    // Four different bytes, so a wrong offset or byte order is visible. Stored lowest first from
    // port 0x80, they put 0x22 at 0x81 and 0x33, 0x44 at 0x82 and 0x83.
    uint32_t value = 0x44332211;
    std::memcpy(w.data, &value, 4);
    ASSERT_EQ(RequestStatus::Success, Hw(w, 0).status);
    struct PortCase {
        uint32_t width, port;
        std::vector<uint8_t> bytes;
    } ports[] = {{1, 0x81, {0x22}}, {2, 0x82, {0x33, 0x44}}, {4, 0x80, {0x11, 0x22, 0x33, 0x44}}};
    for (const PortCase& c : ports) {
        // Eight bytes of room is more than any of the widths, so returned has to come from the
        // width and not from the output length.
        Result r = Hw(Port(IOCMD_PORT_READ, c.width, c.port), 8);
        ASSERT_EQ(RequestStatus::Success, r.status) << c.width;
        EXPECT_EQ(c.width, r.returned);
        EXPECT_EQ(c.bytes, std::vector<uint8_t>(r.out.begin(), r.out.begin() + c.width));
    }

    // SMBus: protocol 0x10 asks for one byte whatever the count says.
    IoRequest send = Smbus(IOCMD_SMBUS_WRITE, SMBUS_PROTOCOL_ONE_BYTE, 0xA0, 2, 0);
    ASSERT_EQ(RequestStatus::Success, Hw(send, 0).status);
    // With room for one byte and a count of 5, this succeeds only if the protocol and not the
    // count decides the reply size.
    Result one = Hw(Smbus(IOCMD_SMBUS_READ, SMBUS_PROTOCOL_ONE_BYTE, 0xA0, 0, 5), 1);
    ASSERT_EQ(RequestStatus::Success, one.status);
    EXPECT_EQ(1u, one.returned);
    EXPECT_EQ(0x08, one.out[0]);
    // A block of 31 bytes written on bus 1 and read back whole.
    IoRequest block = Smbus(IOCMD_SMBUS_WRITE, SMBUS_PROTOCOL_BLOCK, 0xAE, 0, 31, SMBUS_TYPE_OTHER, BOARD_SMBUS1_BASE);
    // The values run from 100 to 130 without repeating, so a shifted or shortened block would not
    // compare equal.
    for (int i = 0; i < 31; ++i) block.data[i] = uint8_t(100 + i);
    ASSERT_EQ(RequestStatus::Success, Hw(block, 0).status);
    Result back = Hw(Smbus(IOCMD_SMBUS_READ, SMBUS_PROTOCOL_BLOCK, 0xAE, 0, 31, SMBUS_TYPE_OTHER, BOARD_SMBUS1_BASE), 31);
    ASSERT_EQ(RequestStatus::Success, back.status);
    EXPECT_EQ(31u, back.returned);
    EXPECT_EQ(0, std::memcmp(block.data, back.out.data(), 31));

    // Memory: 256 bytes is the most a write carries.
    IoRequest mw = Memory(IOCMD_MEM_WRITE, BOARD_RAM_BASE, 4, 64);
    // Counts down from 255 to 0, so each byte value occurs once and a misplaced byte is noticed.
    for (int i = 0; i < 256; ++i) mw.data[i] = uint8_t(255 - i);
    ASSERT_EQ(RequestStatus::Success, Hw(mw, 0).status);
    // Read back in single bytes although it was written in dwords, so the test also shows that the
    // bytes keep their order in memory.
    Result mr = Hw(Memory(IOCMD_MEM_READ, BOARD_RAM_BASE, 1, 256), 256);
    ASSERT_EQ(RequestStatus::Success, mr.status);
    EXPECT_EQ(256u, mr.returned);
    EXPECT_EQ(0, std::memcmp(mw.data, mr.out.data(), 256));

    // PCI by address and by bus/device/function; EC byte; indexed register.
    IoRequest pa = Request(IOCMD_PCI_ADDR_READ);
    // In the standard PCI configuration address layout this has the enable bit set and names bus
    // 0, device 31, function 4, register 0x20.
    pa.p.pciAddr.address = 0x8000FC20u;
    Result pr = Hw(pa, 4);
    ASSERT_EQ(RequestStatus::Success, pr.status);
    EXPECT_EQ(4u, pr.returned);
    // The dword 0x00000501, lowest byte first. The sizes match too, as the output was exactly four
    // bytes.
    EXPECT_EQ(std::vector<uint8_t>({0x01, 0x05, 0x00, 0x00}), pr.out);
    IoRequest ew = Request(IOCMD_EC_WRITE, 1);
    ew.p.ec.address = 0xC31;
    ew.data[0] = 120;
    ASSERT_EQ(RequestStatus::Success, Hw(ew, 0).status);
    IoRequest er = Request(IOCMD_EC_READ, 1);
    er.p.ec.address = 0xC31;
    // Room for four bytes, yet the size reported must be 1, because an EC read answers with a
    // single byte.
    Result ec = Hw(er, 4);
    ASSERT_EQ(RequestStatus::Success, ec.status);
    EXPECT_EQ(1u, ec.returned);
    EXPECT_EQ(120, ec.out[0]);
    IoRequest iw = Request(IOCMD_INDEXED_WRITE, 1);
    iw.p.indexed.indexPort = 0x8A;
    iw.p.indexed.dataPort = 0x8B;
    iw.p.indexed.reg = 0x31;
    iw.data[0] = 0x9C;
    ASSERT_EQ(RequestStatus::Success, Hw(iw, 0).status);
    // The copy keeps the ports and register of the write, so changing the command is enough to
    // read the same place.
    IoRequest ir = iw;
    ir.command = IOCMD_INDEXED_READ;
    Result ix = Hw(ir, 1);
    ASSERT_EQ(RequestStatus::Success, ix.status);
    EXPECT_EQ(0x9C, ix.out[0]);

    // BIOS copy of the whole area.
    IoRequest copy = Memory(IOCMD_MEM_READ, BOARD_BIOS_BASE, 1, BOARD_BIOS_SIZE);
    Result bios = Call(IOCTL_BIOS_COPY, &copy, sizeof copy, BOARD_BIOS_SIZE);
    ASSERT_EQ(RequestStatus::Success, bios.status);
    EXPECT_EQ(uint32_t(BOARD_BIOS_SIZE), bios.returned);
    // Has to be the type that SetUp selected, as the identifier differs from one model to another.
    const char* id = FindBoardModel(2)->biosId;
    std::string marker = std::string("$KB$") + id;
    // Searches the whole copy, so the test does not depend on where in the area the marker lies.
    auto at = std::search(bios.out.begin(), bios.out.end(), marker.begin(), marker.end());
    ASSERT_NE(bios.out.end(), at);
    // The zero right behind the marker shows that the identifier ends there and is not just the
    // start of a longer one.
    EXPECT_EQ(0, *(at + marker.size()));

    // The flash-slot command is recorded.
    IoRequest flash = Request(IOCMD_EC_FLASH);
    flash.p.flash.command = 3;
    flash.p.flash.parameter = 0x7F000;
    ASSERT_EQ(RequestStatus::Success, Hw(flash, 0).status);
    // The reply carries no data, so the board is asked what it received.
    EXPECT_EQ(3u, board->ecFlashCommand());
    EXPECT_EQ(0x7F000u, board->ecFlashParameter());
}

// One long sequence on a single board, where later steps build on earlier ones: the log totals
// near the end count the two EC reads of the fault section. A hardware request added before them
// changes those numbers.
TEST_F(Dispatch, PrivateControlOperations) {
    // Fills the structure in its field order and always sends it at full length; the checks that
    // need a shorter input use Call directly.
    auto op = [&](uint32_t o, uint32_t kind, uint32_t address, uint32_t reg, uint32_t value, uint32_t value2,
                  uint32_t outLength) {
        BoardControlRequest q = {o, kind, address, reg, value, value2};
        return Call(IOCTL_BOARD_CONTROL, &q, sizeof q, outLength);
    };
    // Sizes and unknown operations.
    BoardControlRequest ping = {BOARD_OP_PING, 0, 0, 0, 0, 0};
    EXPECT_EQ(RequestStatus::InvalidParameter, Call(IOCTL_BOARD_CONTROL, &ping, sizeof ping - 1, 64).status);
    EXPECT_EQ(RequestStatus::BufferTooSmall, op(BOARD_OP_PING, 0, 0, 0, 0, 0, sizeof(BoardStatus) - 1).status);
    EXPECT_EQ(RequestStatus::InvalidParameter, op(77, 0, 0, 0, 0, 0, 64).status);
    // The empty request needs only its operation word.
    uint32_t empty = BOARD_OP_EMPTY;
    EXPECT_TRUE(driver::IsEmptyRequest(IOCTL_BOARD_CONTROL, &empty, 4));
    // The same word under another control code must not count, or a hardware request could be
    // answered without reaching its handler.
    EXPECT_FALSE(driver::IsEmptyRequest(IOCTL_HW_ACCESS, &empty, 4));
    // Control would refuse four bytes as too short, so success here shows that the empty request
    // is caught before it.
    Result e = Call(IOCTL_BOARD_CONTROL, &empty, 4, 0);
    EXPECT_EQ(RequestStatus::Success, e.status);
    EXPECT_EQ(0u, e.returned);
    // It sends back the zero bytes it asks for, never more than the output holds.
    struct {
        uint32_t asked, outLength, returned;
    } const replies[] = {{0, 1, 0}, {1, 1, 1}, {1, 0, 0}, {8, 4, 4}, {3, 16, 3}};
    for (const auto& r : replies) {
        Result got = op(BOARD_OP_EMPTY, 0, 0, 0, r.asked, 0, r.outLength);
        EXPECT_EQ(RequestStatus::Success, got.status) << r.asked << " of " << r.outLength;
        EXPECT_EQ(r.returned, got.returned) << r.asked << " of " << r.outLength;
        for (uint32_t i = 0; i < r.returned; ++i) EXPECT_EQ(0, got.out[i]) << "byte " << i;
    }
    // Nothing so far may have left a log entry, and the total of 2 checked further down starts
    // from this zero.
    EXPECT_EQ(0u, board->logTotal());

    // Select, then ping reports it.
    EXPECT_EQ(RequestStatus::InvalidParameter, op(BOARD_OP_SELECT, 0, 0, 0, 7, 0, 0).status);
    // The board stays at type 4 for the rest of this test.
    EXPECT_EQ(RequestStatus::Success, op(BOARD_OP_SELECT, 0, 0, 0, 4, 0, 0).status);
    Result p = op(BOARD_OP_PING, 0, 0, 0, 0, 0, sizeof(BoardStatus));
    ASSERT_EQ(RequestStatus::Success, p.status);
    BoardStatus st;
    std::memcpy(&st, p.out.data(), sizeof st);
    EXPECT_EQ(uint32_t(BOARD_CONTROL_MAGIC), st.magic);
    EXPECT_EQ(4u, st.boardType);

    // Device registers: set, get, and a device that is not there.
    EXPECT_EQ(RequestStatus::Success,
              op(BOARD_OP_REG_SET, BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(1, 0xAE), 0x20, 0x5A, 0, 0).status);
    Result g = op(BOARD_OP_REG_GET, BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(1, 0xAE), 0x20, 0, 0, sizeof(BoardControlReply));
    ASSERT_EQ(RequestStatus::Success, g.status);
    // The reply holds the low half first, lowest byte in front, so a byte-wide register shows up
    // in out[0].
    EXPECT_EQ(0x5A, g.out[0]);
    EXPECT_EQ(RequestStatus::BufferTooSmall,
              op(BOARD_OP_REG_GET, BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(1, 0xAE), 0x20, 0, 0, 7).status);
    // The output is large enough here, so the failure can only come from the missing device.
    EXPECT_EQ(RequestStatus::Unsuccessful,
              op(BOARD_OP_REG_GET, BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(1, 0xD2), 0, 0, 0, 8).status);
    // MSR halves travel in value and value2.
    EXPECT_EQ(RequestStatus::Success, op(BOARD_OP_REG_SET, BOARD_DEV_MSR, 0x1AD, 0, 0x16161617, 0x1, 0).status);
    Result m = op(BOARD_OP_REG_GET, BOARD_DEV_MSR, 0x1AD, 0, 0, 0, 8);
    ASSERT_EQ(RequestStatus::Success, m.status);
    BoardControlReply reply;
    std::memcpy(&reply, m.out.data(), sizeof reply);
    EXPECT_EQ(0x16161617u, reply.value);
    EXPECT_EQ(1u, reply.value2);

    // Faults.
    EXPECT_EQ(RequestStatus::InvalidParameter, op(BOARD_OP_FAULT_SET, BOARD_DEV_EC, 0xC10, 0, 3, 0, 0).status);
    // BOARD_FAULT_REFUSE itself is valid, as the next call shows for the EC, so here it is the
    // device kind that is turned down.
    EXPECT_EQ(RequestStatus::InvalidParameter,
              op(BOARD_OP_FAULT_SET, BOARD_DEV_PCI, 0, 0, BOARD_FAULT_REFUSE, 0, 0).status);
    EXPECT_EQ(RequestStatus::Success, op(BOARD_OP_FAULT_SET, BOARD_DEV_EC, 0xC10, 0, BOARD_FAULT_REFUSE, 0, 0).status);
    IoRequest er = Request(IOCMD_EC_READ, 1);
    er.p.ec.address = 0xC10;
    // The first entry in the log: the board records the access even though the fault makes it
    // fail. The read after the clear is the second.
    EXPECT_EQ(RequestStatus::Unsuccessful, Hw(er, 1).status);
    EXPECT_EQ(RequestStatus::Success, op(BOARD_OP_FAULT_CLEAR, 0, 0, 0, 0, 0, 0).status);
    EXPECT_EQ(RequestStatus::Success, Hw(er, 1).status);

    // Log: header and entries that fit, then read-and-clear.
    EXPECT_EQ(RequestStatus::BufferTooSmall, op(BOARD_OP_LOG_READ, 0, 0, 0, 0, 0, 15).status);
    // The 5 spare bytes are too few for another entry, so the room must round down to exactly one.
    Result l = op(BOARD_OP_LOG_READ, 0, 0, 0, 0, 0, sizeof(BoardLogHeader) + sizeof(BoardLogEntry) + 5);
    ASSERT_EQ(RequestStatus::Success, l.status);
    EXPECT_EQ(sizeof(BoardLogHeader) + sizeof(BoardLogEntry), l.returned);
    BoardLogHeader h;
    std::memcpy(&h, l.out.data(), sizeof h);
    EXPECT_EQ(1u, h.count) << "room for one entry";
    // The total counts both reads although only one entry fitted into the reply.
    EXPECT_EQ(2u, h.total);
    BoardLogEntry last;
    std::memcpy(&last, l.out.data() + sizeof h, sizeof last);
    EXPECT_EQ(uint32_t(IOCMD_EC_READ), last.kind);
    // The first of the two reads failed and the second succeeded, so an OK result shows that the
    // newest entry is kept when room is short.
    EXPECT_EQ(uint32_t(BOARD_RESULT_OK), last.result);
    // value 1 asks for clearing after the read. That both entries are still there shows that the
    // read before, with value 0, removed nothing.
    l = op(BOARD_OP_LOG_READ, 0, 0, 0, 1, 0, 1024);
    ASSERT_EQ(RequestStatus::Success, l.status);
    std::memcpy(&h, l.out.data(), sizeof h);
    EXPECT_EQ(2u, h.count);
    EXPECT_EQ(0u, board->logCount()) << "cleared after reading";

    // Time: frozen, advanced, run.
    EXPECT_EQ(RequestStatus::Success, op(BOARD_OP_TIME, 0, 0, 0, BOARD_TIME_FREEZE, 0, 0).status);
    // Taken after the freeze, so the advance is the only thing that can change the time before the
    // comparison.
    uint64_t t0 = board->nowMs();
    EXPECT_EQ(RequestStatus::Success, op(BOARD_OP_TIME, 0, 0, 0, BOARD_TIME_ADVANCE, 250, 0).status);
    EXPECT_EQ(t0 + 250, board->nowMs());
    // Advancing moves the time but does not set it running again.
    EXPECT_TRUE(board->timeFrozen());
    EXPECT_EQ(RequestStatus::Success, op(BOARD_OP_TIME, 0, 0, 0, BOARD_TIME_RUN, 0, 0).status);
    EXPECT_FALSE(board->timeFrozen());
    EXPECT_EQ(RequestStatus::InvalidParameter, op(BOARD_OP_TIME, 0, 0, 0, 9, 0, 0).status);
}

// A slot read by the control code shows a commit once its time has come,
// even when no hardware request came since.
TEST_F(Dispatch, ControlReadOfASlotSeesACommitThatIsDue) {
    auto op = [&](uint32_t o, uint32_t address, uint32_t value, uint32_t value2, uint32_t outLength) {
        BoardControlRequest q = {o, 0, address, 0, value, value2};
        return Call(IOCTL_BOARD_CONTROL, &q, sizeof q, outLength);
    };
    // Frozen before the store, so the commit cannot fall due before the first read.
    ASSERT_EQ(RequestStatus::Success, op(BOARD_OP_TIME, 0, BOARD_TIME_FREEZE, 0, 0).status);
    // Sent in list order, arm before store. The casts give both constants the one type an
    // initializer list needs.
    for (uint32_t command : {uint32_t(BOARD_FLASH_CMD_ARM), uint32_t(BOARD_FLASH_CMD_STORE)}) {
        IoRequest flash = Request(IOCMD_EC_FLASH);
        flash.p.flash.command = command;
        flash.p.flash.parameter = BOARD_FLASH_FIRST_ADDRESS;
        ASSERT_EQ(RequestStatus::Success, Hw(flash, 0).status) << command;
    }
    // Noted while the commit is still pending, to be compared once it has landed.
    uint32_t generation = board->flashGeneration();
    Result slot = op(BOARD_OP_FLASH_READ, 0, 0, 0, BOARD_FLASH_SLOT_SIZE);
    ASSERT_EQ(RequestStatus::Success, slot.status);
    EXPECT_EQ(std::vector<uint8_t>(BOARD_FLASH_SLOT_SIZE, 0xFF), slot.out) << "still committing";

    // Control settles the slots before it carries out an operation, so this request still settles
    // at the old time; it is the read after it that finds the commit due.
    ASSERT_EQ(RequestStatus::Success, op(BOARD_OP_TIME, 0, BOARD_TIME_ADVANCE, 1000, 0).status);
    slot = op(BOARD_OP_FLASH_READ, 0, 0, 0, BOARD_FLASH_SLOT_SIZE);
    ASSERT_EQ(RequestStatus::Success, slot.status);
    // The test puts nothing into the window, so the slot changes from all 0xFF to all zeros.
    EXPECT_EQ(std::vector<uint8_t>(BOARD_FLASH_SLOT_SIZE, 0), slot.out) << "the window, committed";
    // Exactly one more, so the two reads and the advance in between count as a single commit.
    EXPECT_EQ(generation + 1, board->flashGeneration()) << "so that the driver saves it";
}
