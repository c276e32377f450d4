// The simulated board on its own: buses, models, faults, log and clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "devices/ram_port.h"
#include "devices/smbus_host.h"
#include "devices/smbus_register_file.h"
#include "smbus_types.h"

using namespace board;

namespace {

// A millisecond clock that moves only when a test changes now, so elapsed time is exact and no
// test has to sleep. The start value is arbitrary; tests compare differences from it.
struct FakeClock {
    uint64_t now = 1000;
    // Static because Board::setClock takes a plain function pointer and a context pointer. The
    // context must be a FakeClock, since the cast does not check it.
    static uint64_t Read(void* self) { return static_cast<FakeClock*>(self)->now; }
};

// An index/data register pair like a Super I/O's: 256 registers.
class IndexedChip : public PortDevice {
public:
    // The chip takes two neighbouring ports: first selects the register, first + 1 reads or writes
    // it.
    IndexedChip(uint16_t first) : PortDevice("indexed chip", first, 2) {}
    void reset() override {
        index = 0;
        // Gives each register a different value that is easy to compute, so a read through the
        // wrong index shows up. Register 0x21, for example, starts as 0x21 ^ 0x5A = 0x7B.
        for (int i = 0; i < 256; ++i) regs[i] = uint8_t(i ^ 0x5A);
    }
    // Any port other than the first counts as the data port, which holds because the chip claims
    // just two. Reading data leaves the index where it was, so repeated reads return the same
    // register.
    bool readByte(uint16_t port, uint8_t* value) override {
        *value = port == firstPort() ? index : regs[index];
        return true;
    }
    bool writeByte(uint16_t port, uint8_t value) override {
        if (port == firstPort())
            index = value;
        else
            regs[index] = value;
        return true;
    }
    uint8_t index = 0;
    uint8_t regs[256] = {};
};

// A port that refuses every access.
class DeafPort : public PortDevice {
public:
    // Overrides no access hook, so the refusing defaults of PortDevice answer for this port.
    DeafPort(uint16_t port) : PortDevice("deaf port", port, 1) {}
};

// An SMBus slave that answers reads but refuses writes.
class ReadOnlySlave : public SmbusDevice {
public:
    // Only readByteData is overridden; writes fall through to the SmbusDevice default, which
    // returns false. A read returns the register number plus one, so register 6 gives 7 and
    // register 255 wraps to 0.
    ReadOnlySlave(uint8_t address) : SmbusDevice("read-only slave", address) {}
    bool readByteData(uint8_t reg, uint8_t* value) override {
        *value = uint8_t(reg + 1);
        return true;
    }
};

// A claimed stretch of EC memory backed by its own array, to tell a dispatched access from one
// that lands in the board's store for unclaimed addresses. The array has 16 bytes and the hooks
// index it unchecked, so count must not exceed 16.
class EcWindow : public EcRegion {
public:
    EcWindow(uint32_t first, uint32_t count) : EcRegion("ec window", first, count) {}
    // Runs when the window is attached, so a first read gives 0x11 and not the 0 of the
    // initialiser. An unclaimed, unwritten EC address reads 0, which makes the two sources
    // distinguishable.
    void reset() override { std::memset(bytes, 0x11, sizeof bytes); }
    bool readByte(uint32_t address, uint8_t* value) override {
        *value = bytes[address - firstAddress()];
        return true;
    }
    bool writeByte(uint32_t address, uint8_t value) override {
        if (address == firstAddress()) return false;  // first byte is read-only
        bytes[address - firstAddress()] = value;
        return true;
    }
    // Takes the full EC address like the bus hooks, not an offset into the window, hence the
    // subtraction.
    bool peek(uint32_t reg, uint32_t* value) override {
        *value = bytes[reg - firstAddress()];
        return true;
    }
    uint8_t bytes[16] = {};
};

// Stands in for the EC's flash firmware and keeps what the board hands it, in order of arrival.
// Command 99 is the one it refuses.
class FlashRecorder : public EcFlashHandler {
public:
    FlashRecorder() : EcFlashHandler("flash") {}
    bool command(uint32_t cmd, uint32_t parameter) override {
        // Recorded before the verdict, so the refused command 99 also appears in both vectors, and
        // entry i of one belongs to entry i of the other.
        commands.push_back(cmd);
        parameters.push_back(parameter);
        return cmd != 99;
    }
    std::vector<uint32_t> commands, parameters;
};

// Gives each test a new board built as type 2, the P45 model. Tests that don't call select
// themselves rely on that model's parts: DDR2 SPD contents, the E8400 register table and the
// flash-slot firmware.
class BoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        b = std::make_unique<Board>();
        b->setClock(&FakeClock::Read, &clock);
        // A fatal failure here makes the framework skip the test body, so no test runs against a
        // board without devices.
        ASSERT_TRUE(b->select(2));
    }

    // Copies the log, oldest entry first, by offering room for the full ring and then shrinking to
    // the number of entries delivered. Callers use front() and back() directly, so at least one
    // request must have been logged before.
    std::vector<BoardLogEntry> Log() {
        std::vector<BoardLogEntry> entries(Board::kLogSize);
        entries.resize(b->readLog(entries.data(), Board::kLogSize));
        return entries;
    }

    // Reads through controller 0 at the base address it has after a build. The base is a constant
    // and does not follow the controller's BAR, which the test that moves the base makes use of.
    Status SmbusRead0(uint32_t protocol, uint8_t slave, uint8_t command, uint8_t count, uint8_t* out) {
        return b->smbusRead(protocol, SMBUS_TYPE_INTEL, BOARD_SMBUS0_BASE, slave, command, count, out);
    }
    // The same for controller 1. Its type differs because its PCI vendor is not Intel, and a type
    // that doesn't match the base makes the request fail.
    Status SmbusRead1(uint32_t protocol, uint8_t slave, uint8_t command, uint8_t count, uint8_t* out) {
        return b->smbusRead(protocol, SMBUS_TYPE_OTHER, BOARD_SMBUS1_BASE, slave, command, count, out);
    }
    // Bus 1 carries the setup EEPROM at 0xAE, the slave the write tests use because its registers
    // can be changed; the SPD EEPROMs on bus 0 are fully masked.
    Status SmbusWrite1(uint32_t protocol, uint8_t slave, uint8_t command, uint8_t count, const uint8_t* data) {
        return b->smbusWrite(protocol, SMBUS_TYPE_OTHER, BOARD_SMBUS1_BASE, slave, command, count, data);
    }

    // Declared before the board, which keeps a pointer to it: members are destroyed in reverse
    // order, so the clock outlives the board.
    FakeClock clock;
    std::unique_ptr<Board> b;
};

// Finds the first $KB$ marker, in either letter case, and returns the text between it and the next
// zero byte. Without a marker it sets markerAt to SIZE_MAX and returns an empty string. With a
// marker but no terminating zero it returns an empty string too, but markerAt still tells where
// the marker was.
std::string BiosIdOf(const std::vector<uint8_t>& area, size_t* markerAt) {
    // Written as i + 4 <= size so that an area shorter than the marker gives no iterations; size()
    // - 4 would wrap around, being unsigned.
    for (size_t i = 0; i + 4 <= area.size(); ++i) {
        // Setting bit 0x20 turns an ASCII capital into its small letter, so K (0x4B) and k (0x6B)
        // both compare equal to k.
        if (area[i] == '$' && (area[i + 1] | 0x20) == 'k' && (area[i + 2] | 0x20) == 'b' && area[i + 3] == '$') {
            *markerAt = i;
            std::string s;
            for (size_t j = i + 4; j < area.size(); ++j) {
                if (area[j] == 0) return s;
                s += char(area[j]);
            }
            return std::string();
        }
    }
    *markerAt = SIZE_MAX;
    return std::string();
}

}  // namespace

// --- models -------------------------------------------------------------------

TEST_F(BoardTest, SelectsKnownModelsOnly) {
    // The order matters: type 4 comes last, and the loop after this one expects it to be still
    // selected.
    for (uint32_t type : {1u, 2u, 3u, 4u}) {
        EXPECT_TRUE(b->select(type)) << type;
        EXPECT_EQ(type, b->type());
    }
    for (uint32_t type : {0u, 5u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(b->select(type)) << type;
        EXPECT_EQ(4u, b->type()) << "a refused select keeps the model";
    }
    // The board still serves after a refused select.
    uint8_t v = 0;
    EXPECT_EQ(Status::Ok, SmbusRead0(SMBUS_PROTOCOL_BYTE_DATA, 0xA0, 2, 1, &v));
}

// Changes a slave register, a latch and an EC byte and sets a fault, then selects the same type
// again. Choosing the type already in place shows that select rebuilds even when the model does
// not change.
TEST_F(BoardTest, SelectResetsDeviceStateFaultsAndLog) {
    uint8_t data = 0x42;
    ASSERT_EQ(Status::Ok, SmbusWrite1(SMBUS_PROTOCOL_BYTE_DATA, 0xAE, 7, 1, &data));
    ASSERT_EQ(Status::Ok, b->portWrite(0x80, 1, 0x33));
    ASSERT_EQ(Status::Ok, b->ecWrite(0x500, 9));
    ASSERT_TRUE(b->setFault(BOARD_DEV_PORT, 0x81, Fault::Refuse));
    ASSERT_TRUE(b->select(2));
    // Starts at a value no read should return, so a request that reported success without storing
    // anything would be noticed.
    uint8_t v = 0xEE;
    EXPECT_EQ(Status::Ok, SmbusRead1(SMBUS_PROTOCOL_BYTE_DATA, 0xAE, 7, 1, &v));
    EXPECT_EQ(0, v);
    uint32_t p = 0;
    // Two bytes wide on purpose: it covers port 0x81 as well, so the refusal set there before the
    // select would fail this read if it had survived.
    EXPECT_EQ(Status::Ok, b->portRead(0x80, 2, &p));
    EXPECT_EQ(0u, p);
    EXPECT_EQ(Status::Ok, b->ecRead(0x500, &v));
    EXPECT_EQ(0, v);
    EXPECT_EQ(3u, b->logCount()) << "only the three reads since the select";
    // Select also restarts the numbering at 1, unlike clearLog, after which the sequence numbers
    // go on.
    EXPECT_EQ(1u, Log().front().sequence);
}

// --- ports --------------------------------------------------------------------

TEST_F(BoardTest, UnclaimedPortsReadAllOnesAndIgnoreWrites) {
    struct Case {
        uint32_t width;
        uint32_t expected;
    } cases[] = {{1, 0xFF}, {2, 0xFFFF}, {4, 0xFFFFFFFF}};
    // The port is read again after the write to show that the value was dropped and not kept as a
    // latch would. The expected ones fill just the access width: 0xFF, 0xFFFF or 0xFFFFFFFF.
    for (const Case& c : cases) {
        uint32_t v = 0;
        EXPECT_EQ(Status::Ok, b->portRead(0x300, c.width, &v));
        EXPECT_EQ(c.expected, v) << c.width;
        EXPECT_EQ(Status::Ok, b->portWrite(0x300, c.width, 0x12345678));
        EXPECT_EQ(Status::Ok, b->portRead(0x300, c.width, &v));
        EXPECT_EQ(c.expected, v) << c.width;
    }
}

TEST_F(BoardTest, LatchPortsKeepBytesAcrossWidths) {
    // Bytes are stored little endian: 0x84 gets D4, 0x85 C3, 0x86 B2 and 0x87 A1. The two-byte
    // read at 0x86 therefore gives 0xA1B2.
    ASSERT_EQ(Status::Ok, b->portWrite(0x84, 4, 0xA1B2C3D4));
    uint32_t v = 0;
    EXPECT_EQ(Status::Ok, b->portRead(0x84, 1, &v));
    EXPECT_EQ(0xD4u, v);
    EXPECT_EQ(Status::Ok, b->portRead(0x86, 2, &v));
    EXPECT_EQ(0xA1B2u, v);
    // Straddling the end of the latches: the unclaimed bytes read 0xFF.
    ASSERT_EQ(Status::Ok, b->portWrite(0x8E, 2, 0x5566));
    EXPECT_EQ(Status::Ok, b->portRead(0x8E, 4, &v));
    // Ports 0x8E and 0x8F hold 66 and 55 and form the low half; 0x90 and 0x91 lie beyond the
    // latches and supply the upper FFFF.
    EXPECT_EQ(0xFFFF5566u, v);
}

TEST_F(BoardTest, MalformedPortRequestsAreInvalidAndNotLogged) {
    uint32_t v = 0;
    // The running total is compared, not the number of entries held, so the check does not depend
    // on the ring's capacity.
    uint32_t before = b->logTotal();
    EXPECT_EQ(Status::Invalid, b->portRead(0x80, 3, &v));
    EXPECT_EQ(Status::Invalid, b->portRead(0x80, 0, &v));
    EXPECT_EQ(Status::Invalid, b->portWrite(0x80, 8, 0));
    EXPECT_EQ(Status::Invalid, b->portRead(0x10000, 1, &v));
    // Port 0xFFFF is the last one. A two-byte access would need port 0x10000 and is invalid, while
    // the single byte read next is accepted and is the one entry the log gains.
    EXPECT_EQ(Status::Invalid, b->portRead(0xFFFF, 2, &v));
    EXPECT_EQ(Status::Ok, b->portRead(0xFFFF, 1, &v));
    EXPECT_EQ(before + 1, b->logTotal());
}

TEST_F(BoardTest, PortDevicesCannotOverlap) {
    // Two ports from 0x8F, so sharing a single port with another device is enough for attach to
    // refuse.
    IndexedChip chip(0x8F);  // overlaps the latches 0x80-0x8F
    EXPECT_FALSE(b->attach(&chip));
    IndexedChip free(0x4E);
    EXPECT_TRUE(b->attach(&free));
    // Looked up by its second port, which shows that the whole range leads to the device and not
    // just its first port.
    EXPECT_EQ(&free, b->portDevice(0x4F));
}

TEST_F(BoardTest, IndexedRegisterAccessGoesThroughIndexThenData) {
    IndexedChip chip(0x2A5);
    ASSERT_TRUE(b->attach(&chip));
    uint8_t v = 0;
    // The board writes 0x21 to the index port and then reads the data port, as one request.
    EXPECT_EQ(Status::Ok, b->indexedRead(0x2A5, 0x2A6, 0x21, &v));
    EXPECT_EQ(0x21 ^ 0x5A, v);
    EXPECT_EQ(Status::Ok, b->indexedWrite(0x2A5, 0x2A6, 0x50, 0xFF));
    EXPECT_EQ(0xFF, chip.regs[0x50]);
    // The index stays in the chip after the request, so whoever uses the data port next without
    // setting it reaches register 0x50.
    EXPECT_EQ(0x50, chip.index);
    EXPECT_EQ(Status::Invalid, b->indexedRead(0x10000, 0x2A6, 0, &v));
}

// One refusing byte fails the entire access, even when the other port is unclaimed and would have
// ignored the write.
TEST_F(BoardTest, DeviceRefusalFailsThePortRequest) {
    DeafPort deaf(0x3F0);
    ASSERT_TRUE(b->attach(&deaf));
    uint32_t v = 0;
    EXPECT_EQ(Status::Failed, b->portRead(0x3F0, 1, &v));
    EXPECT_EQ(Status::Failed, b->portWrite(0x3EF, 2, 0));  // second byte is the deaf port
    EXPECT_EQ(uint32_t(BOARD_RESULT_FAILED), Log().back().result);
}

// --- PCI ----------------------------------------------------------------------

TEST_F(BoardTest, PciScanFindsBothSmbusControllersWithTheirBars) {
    for (uint32_t type : {1u, 2u, 3u, 4u}) {
        ASSERT_TRUE(b->select(type));
        struct Found {
            uint32_t device, function, vendor, bar;
        };
        std::vector<Found> found;
        for (uint32_t dev = 0; dev < 32; ++dev) {
            for (uint32_t fn = 0; fn < 8; ++fn) {
                // Builds the configuration address: bit 31 enables the cycle, the device sits in
                // bits 11-15 and the function in bits 8-10. Device 31, function 3 gives
                // 0x8000FB00; the bus bits stay 0.
                uint32_t addr = 0x80000000u | (dev << 11) | (fn << 8);
                uint32_t id = 0, cls = 0, bar = 0;
                ASSERT_EQ(Status::Ok, b->pciReadAddress(addr, &id));
                // All ones in the identification register means that no function is there. The
                // read itself still succeeds, so the status can't tell.
                if (id == 0xFFFFFFFFu) continue;
                ASSERT_EQ(Status::Ok, b->pciReadAddress(addr | 0x08, &cls));
                // Register 8 holds the class code above the revision byte. The upper 16 bits are
                // class and subclass, 0x0C05 for an SMBus controller.
                if ((cls >> 16) != SMBUS_PCI_CLASS) continue;
                ASSERT_EQ(Status::Ok, b->pciReadAddress(addr | SMBUS_PCI_BASE_BAR, &bar));
                found.push_back({dev, fn, id & 0xFFFF, bar});
            }
        }
        // Must be fatal: the lines below index found[0] and found[1]. The scan goes upward through
        // the functions, so the controller at function 3 comes first.
        ASSERT_EQ(2u, found.size()) << "type " << type;
        EXPECT_EQ(31u, found[0].device);
        EXPECT_EQ(3u, found[0].function);
        EXPECT_EQ(uint32_t(SMBUS_PCI_VENDOR_INTEL), found[0].vendor);
        // Bit 0 of a BAR is not part of the address; it marks the window as I/O space.
        EXPECT_EQ(BOARD_SMBUS0_BASE | 1u, found[0].bar);
        EXPECT_EQ(31u, found[1].device);
        EXPECT_EQ(4u, found[1].function);
        EXPECT_NE(uint32_t(SMBUS_PCI_VENDOR_INTEL), found[1].vendor);
        EXPECT_EQ(BOARD_SMBUS1_BASE | 1u, found[1].bar);
        // Function 0 of the device announces its other functions.
        uint32_t header = 0;
        ASSERT_EQ(Status::Ok, b->pciRead(0, 31, 0, 0x0C, &header));
        // The header type is byte 0x0E, so it appears in bits 16-23 of the dword at 0x0C. Its top
        // bit marks a multi-function device; a scanner that honours it would otherwise stop at
        // function 0 and miss the controllers.
        EXPECT_EQ(0x80u, (header >> 16) & 0x80);
    }
}

TEST_F(BoardTest, HostBridgeIdentifiesEachChipset) {
    struct Case {
        uint32_t type;
        uint32_t id;
    } cases[] = {{1, 0x29E08086}, {2, 0x2E208086}, {3, 0x2E208086}, {4, 0x34058086}};
    // The dword at register 0 holds the device ID above the vendor ID, so 0x29E0 and 0x8086 read
    // as 0x29E08086. The loop ends with type 4 selected, and the uncore read after it depends on
    // that.
    for (const Case& c : cases) {
        ASSERT_TRUE(b->select(c.type));
        uint32_t id = 0;
        EXPECT_EQ(Status::Ok, b->pciRead(0, 0, 0, 0, &id));
        EXPECT_EQ(c.id, id) << c.type;
    }
    // Only the X58 board has the uncore memory controller with its ratio.
    uint32_t ratio = 0;
    EXPECT_EQ(Status::Ok, b->pciRead(255, 3, 4, 0x50, &ratio));
    EXPECT_EQ(8u, ratio & 0x1F);
    ASSERT_TRUE(b->select(2));
    EXPECT_EQ(Status::Ok, b->pciRead(255, 3, 4, 0x50, &ratio));
    EXPECT_EQ(0xFFFFFFFFu, ratio);
}

TEST_F(BoardTest, PciAddressAndBusDeviceFunctionFormsAgree) {
    uint32_t a = 0, c = 0;
    EXPECT_EQ(Status::Ok, b->pciReadAddress(0x8000FB08u, &a));  // 00:1F.3 register 8
    EXPECT_EQ(Status::Ok, b->pciRead(0, 31, 3, 0x08, &c));
    EXPECT_EQ(a, c);
    // The upper half of the dword is class 0x0C, subclass 0x05. Checking it as well rules out that
    // both forms agree merely by returning all ones.
    EXPECT_EQ(0x0C05u, a >> 16);
    // Absent functions read all ones; without the enable bit there is no cycle.
    EXPECT_EQ(Status::Ok, b->pciRead(0, 5, 0, 0, &a));
    EXPECT_EQ(0xFFFFFFFFu, a);
    EXPECT_EQ(Status::Ok, b->pciReadAddress(0x0000FB00u, &a));
    EXPECT_EQ(0xFFFFFFFFu, a);
    // Bus, device and function out of range.
    EXPECT_EQ(Status::Invalid, b->pciRead(256, 0, 0, 0, &a));
    EXPECT_EQ(Status::Invalid, b->pciRead(0, 32, 0, 0, &a));
    // Function numbers end at 7. Out-of-range parts are rejected as malformed, whereas an absent
    // but possible function reads as all ones.
    EXPECT_EQ(Status::Invalid, b->pciWrite(0, 0, 8, 0, 0));
}

TEST_F(BoardTest, PciWritesChangeOnlyWritableBitsAndMoveTheSmbusBase) {
    EXPECT_EQ(Status::Ok, b->pciWrite(0, 31, 3, 0x00, 0x12345678));
    uint32_t v = 0;
    EXPECT_EQ(Status::Ok, b->pciRead(0, 31, 3, 0x00, &v));
    // The write is accepted and ignored, so a successful status alone does not mean that the
    // register changed.
    EXPECT_EQ(0x8086u, v & 0xFFFF) << "identity is read-only";
    // Sizing the BAR shows a 32-byte I/O window.
    EXPECT_EQ(Status::Ok, b->pciWriteAddress(0x8000FB20u, 0xFFFFFFFFu));
    EXPECT_EQ(Status::Ok, b->pciReadAddress(0x8000FB20u, &v));
    // The writable mask is 0xFFE0 and the I/O marker in bit 0 is fixed, which gives 0xFFE1. The
    // lowest writable address bit is bit 5, hence a window of 32 bytes.
    EXPECT_EQ(0x0000FFE1u, v);
    // A new base: requests follow it.
    EXPECT_EQ(Status::Ok, b->pciWrite(0, 31, 3, 0x20, 0x0600));
    uint8_t byte = 0;
    // The helper still uses the old base, where no controller answers any more. The request below,
    // with the new base 0x0600, reaches the same SPD EEPROM.
    EXPECT_EQ(Status::Failed, SmbusRead0(SMBUS_PROTOCOL_BYTE_DATA, 0xA0, 2, 1, &byte));
    EXPECT_EQ(Status::Ok, b->smbusRead(SMBUS_PROTOCOL_BYTE_DATA, SMBUS_TYPE_INTEL, 0x0600, 0xA0, 2, 1, &byte));
}

// --- memory and BIOS ------------------------------------------------------------

TEST_F(BoardTest, BiosAreaCarriesEachModelsIdentification) {
    for (const BoardModel& m : kBoardModels) {
        ASSERT_TRUE(b->select(m.type));
        std::vector<uint8_t> area(BOARD_BIOS_SIZE);
        // The last argument marks the read as a BIOS copy. It affects the kind recorded in the
        // log, checked at the end of the loop.
        ASSERT_EQ(Status::Ok, b->memoryRead(BOARD_BIOS_BASE, 1, BOARD_BIOS_SIZE, area.data(), true));
        size_t at = 0;
        EXPECT_EQ(m.biosId, BiosIdOf(area, &at)) << m.name;
        EXPECT_GT(at, 0u);
        EXPECT_NE(0, area[at - 1]) << "other bytes before the marker";
        // Index of the terminating zero: the marker takes four bytes and the identification
        // follows it. end + 1 is then the first byte after the string.
        size_t end = at + 4 + std::strlen(m.biosId);
        EXPECT_NE(0, area[end + 1]) << "other bytes after the zero";
        EXPECT_EQ(uint32_t(BOARD_LOG_BIOS_COPY), Log().back().kind);
        EXPECT_EQ(uint32_t(BOARD_BIOS_SIZE), Log().back().length);
    }
}

TEST_F(BoardTest, BiosAreaIsReadOnly) {
    uint8_t byte = 0;
    ASSERT_EQ(Status::Ok, b->memoryRead(0xFFFF0, 1, 1, &byte));
    EXPECT_EQ(0xEA, byte);
    uint8_t data = 0x11;
    // Failed and not Invalid: the range exists and the request is well formed, but the region
    // refuses to be written.
    EXPECT_EQ(Status::Failed, b->memoryWrite(0xFFFF0, 1, 1, &data));
    ASSERT_EQ(Status::Ok, b->memoryRead(0xFFFF0, 1, 1, &byte));
    EXPECT_EQ(0xEA, byte);
}

TEST_F(BoardTest, MemoryRangesUnitsAndLengths) {
    std::vector<uint8_t> data(256);
    // Since 7 is odd, the 256 products modulo 256 are all different, so a shifted or swapped byte
    // cannot go unnoticed.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    EXPECT_EQ(Status::Ok, b->memoryWrite(BOARD_RAM_BASE + 0x100, 4, 64, data.data()));
    std::vector<uint8_t> back(256);
    // Reads the same 256 bytes in another unit: 64 units of 4 were written and 128 units of 2 come
    // back. The count is in units, and the byte order in memory does not depend on the unit.
    EXPECT_EQ(Status::Ok, b->memoryRead(BOARD_RAM_BASE + 0x100, 2, 128, back.data()));
    EXPECT_EQ(data, back);

    struct Case {
        uint32_t address, unit, count;
    } invalid[] = {
        {BOARD_RAM_BASE, 3, 1},                        // unit size
        {BOARD_RAM_BASE, 1, 0},                        // nothing
        {BOARD_BIOS_BASE - 1, 1, 2},                   // starts before the area
        {BOARD_BIOS_BASE + BOARD_BIOS_SIZE - 1, 2, 1}, // runs past its end
        {0x00001000, 1, 1},                            // no memory simulated there
        {0xFFFFFFFF, 4, 0x40000000},                   // wraps
        {BOARD_RAM_BASE + BOARD_RAM_SIZE - 8, 4, 3},   // past the RAM's end
    };
    for (const Case& c : invalid) {
        std::vector<uint8_t> out(16);
        // The count is capped at 4 so that units of 4 still fit into the 16-byte buffer. The
        // wrapping case thus asks for 16 bytes from 0xFFFFFFFF, which still runs past the end of
        // the address space.
        EXPECT_EQ(Status::Invalid, b->memoryRead(c.address, c.unit, c.count > 4 ? 4 : c.count, out.data()))
            << std::hex << c.address;
    }
    // Large enough for the biggest request below, 65 units of 4 = 260 bytes.
    std::vector<uint8_t> big(260);
    EXPECT_EQ(Status::Invalid, b->memoryWrite(BOARD_RAM_BASE, 1, 257, big.data())) << "more than the data area";
    // The limit of 256 applies to bytes, not units: 65 x 4 = 260 is refused although the count is
    // small, and 64 x 4 = 256 just fits.
    EXPECT_EQ(Status::Invalid, b->memoryWrite(BOARD_RAM_BASE, 4, 65, big.data()));
    EXPECT_EQ(Status::Ok, b->memoryWrite(BOARD_RAM_BASE, 4, 64, big.data()));
}

// --- MSRs ---------------------------------------------------------------------

TEST_F(BoardTest, MsrTablePerModel) {
    // Pairs registers that exist on one processor family but not the other: 0x2A belongs to the
    // Core 2 tables and 0xCE to the Core i7 table. A register outside the selected model's table
    // fails instead of reading as zero.
    struct Case {
        uint32_t type, index;
        bool present;
        uint64_t value;
    } cases[] = {
        {1, 0x198, true, 0x0000092A00000924ull}, {1, 0x2A, true, 0x02400000ull}, {1, 0xCE, false, 0},
        {2, 0x198, true, 0x0000092000000920ull}, {3, 0x198, true, 0x00004A2200004A22ull},
        {4, 0xCE, true, 0x30001400ull},          {4, 0x198, true, 0x1400ull},    {4, 0x2A, false, 0},
        {2, 0x12345, false, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(b->select(c.type));
        uint64_t v = 0xDEAD;
        Status s = b->msrRead(c.index, &v);
        EXPECT_EQ(c.present ? Status::Ok : Status::Failed, s) << c.type << " " << std::hex << c.index;
        if (c.present) {
            EXPECT_EQ(c.value, v) << c.type << " " << std::hex << c.index;
        }
    }
}

TEST_F(BoardTest, MsrWritesHonourTheWriteMask) {
    // The write mask of 0x199 is 0xFFFF, so the upper bits are dropped without an error and 0x0A24
    // remains.
    EXPECT_EQ(Status::Ok, b->msrWrite(0x199, 0xFFFFFFFF00000A24ull));
    uint64_t v = 0;
    EXPECT_EQ(Status::Ok, b->msrRead(0x199, &v));
    EXPECT_EQ(0x0A24ull, v);
    // A register whose write mask is 0 refuses the write outright; only a partly writable one
    // drops bits quietly.
    EXPECT_EQ(Status::Failed, b->msrWrite(0x198, 0)) << "PERF_STATUS is read-only";
    EXPECT_EQ(Status::Failed, b->msrWrite(0x777, 0)) << "unknown register";
    EXPECT_EQ(Status::Ok, b->msrRead(0x198, &v));
    EXPECT_EQ(0x0000092000000920ull, v);
}

// --- SMBus --------------------------------------------------------------------

TEST_F(BoardTest, SmbusProtocolsReachTheSlave) {
    uint8_t v = 0;
    // Protocol 1: SPD byte 2 is the memory type (DDR2 on the P45 board).
    EXPECT_EQ(Status::Ok, SmbusRead0(SMBUS_PROTOCOL_BYTE_DATA, 0xA0, 2, 1, &v));
    EXPECT_EQ(0x08, v);
    // Protocol 8: count bytes from the command upward.
    uint8_t block[4] = {};
    EXPECT_EQ(Status::Ok, SmbusRead0(SMBUS_PROTOCOL_BLOCK, 0xA2, 0, 4, block));
    EXPECT_EQ(0x80, block[0]);
    EXPECT_EQ(0x08, block[1]);
    EXPECT_EQ(0x08, block[2]);
    EXPECT_EQ(0x0E, block[3]);
    // Protocol 0x10: send byte sets the address pointer, receive byte reads and moves it.
    EXPECT_EQ(Status::Ok, b->smbusWrite(SMBUS_PROTOCOL_ONE_BYTE, SMBUS_TYPE_INTEL, BOARD_SMBUS0_BASE, 0xA0, 9, 0,
                                        nullptr));
    // Command 0x77 and count 5 are deliberately meaningless: this protocol reads one byte at the
    // pointer, here 9 as set by the send byte before, and uses neither.
    EXPECT_EQ(Status::Ok, SmbusRead0(SMBUS_PROTOCOL_ONE_BYTE, 0xA0, 0x77, 5, &v));
    EXPECT_EQ(0x25, v) << "byte 9: cycle time";
    EXPECT_EQ(Status::Ok, SmbusRead0(SMBUS_PROTOCOL_ONE_BYTE, 0xA0, 0, 0, &v));
    // The previous receive moved the pointer on to 10, and the SPD image leaves that byte zero.
    EXPECT_EQ(0x00, v) << "byte 10";
    // Writes: block then byte data on the writable EEPROM of bus 1.
    uint8_t data[31];
    for (int i = 0; i < 31; ++i) data[i] = uint8_t(0xC0 + i);
    // Covers registers 1 to 31 and leaves register 0 alone, which the byte write further down
    // uses.
    EXPECT_EQ(Status::Ok, SmbusWrite1(SMBUS_PROTOCOL_BLOCK, 0xAE, 1, 31, data));
    uint8_t back[31] = {};
    EXPECT_EQ(Status::Ok, SmbusRead1(SMBUS_PROTOCOL_BLOCK, 0xAE, 1, 31, back));
    EXPECT_EQ(0, std::memcmp(data, back, 31));
    uint8_t one = 0x5C;
    EXPECT_EQ(Status::Ok, SmbusWrite1(SMBUS_PROTOCOL_BYTE_DATA, 0xAE, 0, 1, &one));
    EXPECT_EQ(Status::Ok, SmbusRead1(SMBUS_PROTOCOL_BYTE_DATA, 0xAE, 0, 1, &v));
    EXPECT_EQ(0x5C, v);
    // The slave address's direction bit does not matter.
    EXPECT_EQ(Status::Ok, SmbusRead1(SMBUS_PROTOCOL_BYTE_DATA, 0xAF, 0, 1, &v));
    EXPECT_EQ(0x5C, v);
}

TEST_F(BoardTest, SmbusRequestsThatFail) {
    ReadOnlySlave refuser(0x5E);
    ASSERT_TRUE(b->attach(0, &refuser));
    uint8_t data[4] = {1, 2, 3, 4};
    // The caller sees Failed in each case; the log result tells the reasons apart. NO_ACK means
    // that the bus worked but no slave answered at the address, FAILED that the controller did not
    // match or the device refused.
    struct Case {
        const char* what;
        uint32_t protocol, type;
        uint16_t base;
        uint8_t slave;
        uint8_t count;
        bool write;
        Status status;
        uint32_t logResult;
    } cases[] = {
        {"absent slave", SMBUS_PROTOCOL_BYTE_DATA, SMBUS_TYPE_INTEL, BOARD_SMBUS0_BASE, 0xD4, 1, false,
         Status::Failed, BOARD_RESULT_NO_ACK},
        {"slave on the other bus", SMBUS_PROTOCOL_BYTE_DATA, SMBUS_TYPE_INTEL, BOARD_SMBUS0_BASE, 0xAE, 1, false,
         Status::Failed, BOARD_RESULT_NO_ACK},
        {"type does not match the base", SMBUS_PROTOCOL_BYTE_DATA, SMBUS_TYPE_OTHER, BOARD_SMBUS0_BASE, 0xA0, 1,
         false, Status::Failed, BOARD_RESULT_FAILED},
        {"no controller at the base", SMBUS_PROTOCOL_BYTE_DATA, SMBUS_TYPE_INTEL, 0x0480, 0xA0, 1, false,
         Status::Failed, BOARD_RESULT_FAILED},
        {"base 0", SMBUS_PROTOCOL_BYTE_DATA, SMBUS_TYPE_NONE, 0, 0xA0, 1, false, Status::Failed,
         BOARD_RESULT_FAILED},
        {"device refuses the write", SMBUS_PROTOCOL_BYTE_DATA, SMBUS_TYPE_INTEL, BOARD_SMBUS0_BASE, 0x5E, 1, true,
         Status::Failed, BOARD_RESULT_FAILED},
        {"block past register 255", SMBUS_PROTOCOL_BLOCK, SMBUS_TYPE_INTEL, BOARD_SMBUS0_BASE, 0xA0, 4, false,
         Status::Failed, BOARD_RESULT_FAILED},
    };
    for (const Case& c : cases) {
        uint8_t out[4] = {};
        // Only the block case needs a particular start: four bytes from 0xFE would end at 0x101,
        // beyond the last register 0xFF.
        uint8_t command = c.protocol == SMBUS_PROTOCOL_BLOCK ? 0xFE : 0;
        Status s = c.write ? b->smbusWrite(c.protocol, c.type, c.base, c.slave, command, c.count, data)
                           : b->smbusRead(c.protocol, c.type, c.base, c.slave, command, c.count, out);
        EXPECT_EQ(c.status, s) << c.what;
        EXPECT_EQ(c.logResult, Log().back().result) << c.what;
    }
    uint8_t v = 0;
    EXPECT_EQ(Status::Ok, SmbusRead0(SMBUS_PROTOCOL_BYTE_DATA, 0x5E, 6, 1, &v)) << "reads still answer";
    EXPECT_EQ(7, v);
}

TEST_F(BoardTest, MalformedSmbusRequestsAreInvalid) {
    uint8_t out[4] = {};
    uint32_t before = b->logTotal();
    // Byte data carries exactly one byte, so counts of 2 and 0 are both malformed.
    EXPECT_EQ(Status::Invalid, SmbusRead0(SMBUS_PROTOCOL_BYTE_DATA, 0xA0, 0, 2, out));
    EXPECT_EQ(Status::Invalid, SmbusRead0(SMBUS_PROTOCOL_BYTE_DATA, 0xA0, 0, 0, out));
    // An empty block is invalid as a read but allowed as a write, as the end of this test shows.
    EXPECT_EQ(Status::Invalid, SmbusRead0(SMBUS_PROTOCOL_BLOCK, 0xA0, 0, 0, out));
    EXPECT_EQ(Status::Invalid, SmbusRead0(5, 0xA0, 0, 1, out));
    EXPECT_EQ(Status::Invalid, SmbusWrite1(0, 0xAE, 0, 1, out));
    EXPECT_EQ(before, b->logTotal());
    // A block write of no bytes is a valid (empty) transfer.
    EXPECT_EQ(Status::Ok, SmbusWrite1(SMBUS_PROTOCOL_BLOCK, 0xAE, 0, 0, out));
}

TEST_F(BoardTest, SpdIsReadOnly) {
    uint8_t v = 0x99;
    // The EEPROM acknowledges the write and its read-only mask discards the data, so only reading
    // back shows that nothing changed. This differs from a slave that refuses, where the request
    // itself fails.
    EXPECT_EQ(Status::Ok, b->smbusWrite(SMBUS_PROTOCOL_BYTE_DATA, SMBUS_TYPE_INTEL, BOARD_SMBUS0_BASE, 0xA0, 2, 1, &v));
    EXPECT_EQ(Status::Ok, SmbusRead0(SMBUS_PROTOCOL_BYTE_DATA, 0xA0, 2, 1, &v));
    EXPECT_EQ(0x08, v);
}

// --- embedded controller ------------------------------------------------------

TEST_F(BoardTest, EcRamKeepsUnclaimedWritesAndDispatchesClaimedOnes) {
    uint8_t v = 0xEE;
    EXPECT_EQ(Status::Ok, b->ecRead(0xC10, &v));
    EXPECT_EQ(0, v) << "unclaimed and never written";
    EXPECT_EQ(Status::Ok, b->ecWrite(0xC10, 0x93));
    // Unclaimed EC bytes are kept by their full 32-bit address, so far-apart addresses can be used
    // side by side.
    EXPECT_EQ(Status::Ok, b->ecWrite(0x12345678, 0x5A));
    EXPECT_EQ(Status::Ok, b->ecRead(0xC10, &v));
    EXPECT_EQ(0x93, v);
    EXPECT_EQ(Status::Ok, b->ecRead(0x12345678, &v));
    EXPECT_EQ(0x5A, v);

    EcWindow window(0x400, 16);
    ASSERT_TRUE(b->attach(&window));
    EXPECT_EQ(Status::Ok, b->ecRead(0x405, &v));
    EXPECT_EQ(0x11, v);
    EXPECT_EQ(Status::Ok, b->ecWrite(0x405, 0x77));
    EXPECT_EQ(0x77, window.bytes[5]);
    EXPECT_EQ(Status::Failed, b->ecWrite(0x400, 1)) << "the region refuses";
    EcWindow overlapping(0x40F, 4);
    // Address 0x40F is the last one of the first window, so a single shared byte is enough to be
    // refused.
    EXPECT_FALSE(b->attach(&overlapping));
}

TEST_F(BoardTest, EcStoreRefusesWritesWhenFull) {
    // Uses up the store with as many different addresses as it has places. No unclaimed address
    // may be written before this loop, or it would fail earlier than intended.
    for (uint32_t i = 0; i < Board::kEcStoreSize; ++i) ASSERT_EQ(Status::Ok, b->ecWrite(0x1000 + i, uint8_t(i)));
    // Overwriting takes no new place, so it works even with a full store; the next line needs a
    // place for a new address and fails.
    EXPECT_EQ(Status::Ok, b->ecWrite(0x1000, 0xAB)) << "an address already kept can change";
    EXPECT_EQ(Status::Failed, b->ecWrite(0x9000, 1));
    uint8_t v = 0;
    EXPECT_EQ(Status::Ok, b->ecRead(0x1000, &v));
    EXPECT_EQ(0xAB, v);
}

TEST_F(BoardTest, EcFlashCommandIsRecordedAndHandedOn) {
    ASSERT_TRUE(b->select(1));  // the model whose EC only records the command
    EXPECT_EQ(Status::Ok, b->ecFlash(3, 0x7F000));
    EXPECT_EQ(3u, b->ecFlashCommand());
    EXPECT_EQ(0x7F000u, b->ecFlashParameter());
    EXPECT_EQ(1u, b->ecFlashCount());
    FlashRecorder firmware;
    ASSERT_TRUE(b->attach(&firmware));
    EXPECT_EQ(Status::Ok, b->ecFlash(1, 0x7E000));
    // The refusal comes from the handler's return value. The board has counted the command by
    // then, so the count below reaches 3.
    EXPECT_EQ(Status::Failed, b->ecFlash(99, 0));
    EXPECT_EQ((std::vector<uint32_t>{1, 99}), firmware.commands);
    EXPECT_EQ((std::vector<uint32_t>{0x7E000, 0}), firmware.parameters);
    EXPECT_EQ(3u, b->ecFlashCount());
    BoardLogEntry e = Log().back();
    EXPECT_EQ(uint32_t(IOCMD_EC_FLASH), e.kind);
    // For flash requests the log's address field holds the command number.
    EXPECT_EQ(99u, e.address);
    EXPECT_EQ(uint32_t(BOARD_RESULT_FAILED), e.result);
}

// --- faults -------------------------------------------------------------------

TEST_F(BoardTest, FaultsRefuseOrSilenceTheirTarget) {
    // Real values go in before the faults are set. They are read back after the faults are
    // cleared, to prove that writes made meanwhile did not reach the target.
    ASSERT_EQ(Status::Ok, b->portWrite(0x80, 1, 0x12));
    ASSERT_EQ(Status::Ok, b->ecWrite(0x300, 0x34));

    struct Case {
        uint32_t kind, address;
        Fault fault;
    } faults[] = {
        {BOARD_DEV_PORT, 0x80, Fault::NoAnswer},
        {BOARD_DEV_PORT, 0x81, Fault::Refuse},
        {BOARD_DEV_EC, 0x300, Fault::NoAnswer},
        {BOARD_DEV_EC, 0x301, Fault::Refuse},
        {BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0xA0), Fault::NoAnswer},
        {BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(BOARD_SMBUS_ANY_BUS, 0xAE), Fault::Refuse},
    };
    for (const Case& f : faults) ASSERT_TRUE(b->setFault(f.kind, f.address, f.fault));

    uint32_t p = 0;
    EXPECT_EQ(Status::Ok, b->portRead(0x80, 1, &p));
    EXPECT_EQ(0xFFu, p);
    EXPECT_EQ(uint32_t(BOARD_RESULT_NO_ANSWER), Log().back().result);
    // Reports success as a write to an empty port would, but 0x99 is lost; the latch still holds
    // 0x12 at the end of the test.
    EXPECT_EQ(Status::Ok, b->portWrite(0x80, 1, 0x99));
    EXPECT_EQ(Status::Failed, b->portRead(0x81, 1, &p));
    EXPECT_EQ(Status::Failed, b->portRead(0x80, 2, &p)) << "refuse on any byte wins";
    uint8_t v = 0;
    // The index port is the refusing one here, so the request fails before any data could be read.
    EXPECT_EQ(Status::Failed, b->indexedRead(0x81, 0x82, 0, &v));

    EXPECT_EQ(Status::Ok, b->ecRead(0x300, &v));
    EXPECT_EQ(0xFF, v);
    EXPECT_EQ(Status::Ok, b->ecWrite(0x300, 0x56));
    EXPECT_EQ(Status::Failed, b->ecRead(0x301, &v));
    EXPECT_EQ(Status::Failed, b->ecWrite(0x301, 0));

    EXPECT_EQ(Status::Failed, SmbusRead0(SMBUS_PROTOCOL_BYTE_DATA, 0xA0, 2, 1, &v));
    EXPECT_EQ(uint32_t(BOARD_RESULT_NO_ACK), Log().back().result);
    EXPECT_EQ(Status::Ok, SmbusRead0(SMBUS_PROTOCOL_BYTE_DATA, 0xA2, 2, 1, &v)) << "other slaves answer";
    // The fault was set for any bus, and the slave on bus 1 is hit by it.
    EXPECT_EQ(Status::Failed, SmbusRead1(SMBUS_PROTOCOL_BYTE_DATA, 0xAE, 0, 1, &v));
    EXPECT_EQ(uint32_t(BOARD_RESULT_FAILED), Log().back().result);

    // Clearing one, then all: the writes lost to "no answer" never arrived.
    EXPECT_TRUE(b->setFault(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0xA0), Fault::None));
    EXPECT_EQ(Status::Ok, SmbusRead0(SMBUS_PROTOCOL_BYTE_DATA, 0xA0, 2, 1, &v));
    b->clearFaults();
    EXPECT_EQ(Status::Ok, b->portRead(0x80, 2, &p));
    // Port 0x80 kept the 0x12 from before the faults, and 0x81 was never written, so the upper
    // byte is 0.
    EXPECT_EQ(0x0012u, p);
    EXPECT_EQ(Status::Ok, b->ecRead(0x300, &v));
    EXPECT_EQ(0x34, v);
}

TEST_F(BoardTest, SmbusFaultOnOneBusLeavesTheOtherAlone) {
    ASSERT_TRUE(b->setFault(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(1, 0xA0), Fault::Refuse));
    uint8_t v = 0;
    EXPECT_EQ(Status::Ok, SmbusRead0(SMBUS_PROTOCOL_BYTE_DATA, 0xA0, 2, 1, &v));
}

TEST_F(BoardTest, BadFaultsAreRefused) {
    EXPECT_FALSE(b->setFault(BOARD_DEV_PORT, 0x10000, Fault::Refuse));
    EXPECT_FALSE(b->setFault(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(2, 0xA0), Fault::Refuse));
    // This kind takes no faults, even for a register that exists on the model.
    EXPECT_FALSE(b->setFault(BOARD_DEV_MSR, 0x198, Fault::Refuse));
    EXPECT_FALSE(b->setFault(BOARD_DEV_EC, 0x10, Fault(7)));
    // Exactly kMaxFaults entries must fit, which also shows that the refused calls above used up
    // no place in the table.
    for (uint32_t i = 0; i < Board::kMaxFaults; ++i) EXPECT_TRUE(b->setFault(BOARD_DEV_EC, i, Fault::Refuse));
    EXPECT_FALSE(b->setFault(BOARD_DEV_EC, 0x999, Fault::Refuse)) << "table full";
}

// --- log ----------------------------------------------------------------------

TEST_F(BoardTest, LogRecordsEachRequest) {
    uint32_t p = 0;
    uint8_t v = 0;
    uint64_t m = 0;
    ASSERT_EQ(Status::Ok, b->portWrite(0x84, 2, 0xBEEF));
    ASSERT_EQ(Status::Ok, b->portRead(0x84, 2, &p));
    ASSERT_EQ(Status::Ok, SmbusRead0(SMBUS_PROTOCOL_BLOCK, 0xA2, 1, 3, reinterpret_cast<uint8_t*>(&p)));
    ASSERT_EQ(Status::Ok, b->ecWrite(0xCF0, BOARD_FLASH_STATUS_PATTERN | BOARD_FLASH_COPY_DONE));
    ASSERT_EQ(Status::Ok, b->pciRead(0, 31, 4, 0x20, &p));
    ASSERT_EQ(Status::Ok, b->msrRead(0x198, &m));
    // Writes index 0x12 to latch 0x84 and then reads latch 0x85, which still holds BE from the
    // 0xBEEF written at the start.
    ASSERT_EQ(Status::Ok, b->indexedRead(0x84, 0x85, 0x12, &v));

    std::vector<BoardLogEntry> log = Log();
    // Fatal because the loop below uses the log's size to index the seven expected rows.
    ASSERT_EQ(7u, log.size());
    // The fields serve each kind differently. The block read packs its bytes little endian: 08 08
    // 0E becomes 0x0E0808. The PCI read is logged in address form, so device 31, function 4,
    // register 0x20 appears as 0x8000FC20. Both 32-bit halves of the MSR are 0x920, in reg and
    // value, with length 8. The indexed read keeps its index in reg and its data port in length.
    struct Expect {
        uint32_t kind, address, reg, value, length, width;
    } expected[] = {
        {IOCMD_PORT_WRITE, 0x84, 0, 0xBEEF, 0, 2},
        {IOCMD_PORT_READ, 0x84, 0, 0xBEEF, 0, 2},
        {IOCMD_SMBUS_READ, BOARD_SMBUS_ADDR(0, 0xA2), 1, 0x0E0808, 3, SMBUS_PROTOCOL_BLOCK},
        {IOCMD_EC_WRITE, 0xCF0, 0, BOARD_FLASH_STATUS_PATTERN | BOARD_FLASH_COPY_DONE, 1, 1},
        {IOCMD_PCI_READ, 0x8000FC20u, 0x20, BOARD_SMBUS1_BASE | 1u, 0, 4},
        {BOARD_LOG_MSR_READ, 0x198, 0x920, 0x920, 8, 0},
        {IOCMD_INDEXED_READ, 0x84, 0x12, 0xBE, 0x85, 1},
    };
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i + 1, log[i].sequence);
        EXPECT_EQ(expected[i].kind, log[i].kind);
        EXPECT_EQ(expected[i].address, log[i].address);
        EXPECT_EQ(expected[i].reg, log[i].reg);
        EXPECT_EQ(expected[i].value, log[i].value);
        EXPECT_EQ(expected[i].length, log[i].length);
        EXPECT_EQ(expected[i].width, log[i].width);
        EXPECT_EQ(uint32_t(BOARD_RESULT_OK), log[i].result);
    }
}

TEST_F(BoardTest, LogRingKeepsTheNewestEntries) {
    // Ten requests more than the ring holds, so the ten oldest entries are overwritten.
    const uint32_t n = Board::kLogSize + 10;
    uint8_t v = 0;
    for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(Status::Ok, b->ecRead(i, &v));
    EXPECT_EQ(Board::kLogSize, b->logCount());
    EXPECT_EQ(n, b->logTotal());
    EXPECT_EQ(10u, b->logDropped());
    std::vector<BoardLogEntry> log = Log();
    EXPECT_EQ(11u, log.front().sequence);
    // Sequence numbers start at 1 and the addresses at 0, so the oldest surviving entry, number
    // 11, is the read of address 10.
    EXPECT_EQ(10u, log.front().address);
    EXPECT_EQ(n, log.back().sequence);
    // A short buffer gets the newest entries, oldest first.
    BoardLogEntry two[2];
    ASSERT_EQ(2u, b->readLog(two, 2));
    EXPECT_EQ(n - 1, two[0].sequence);
    EXPECT_EQ(n, two[1].sequence);
    b->clearLog();
    EXPECT_EQ(0u, b->logCount());
    // Entries removed by a clear do not count as dropped.
    EXPECT_EQ(0u, b->logDropped());
    ASSERT_EQ(Status::Ok, b->ecWrite(1, 0));
    EXPECT_EQ(n + 1, Log().front().sequence) << "sequence numbers go on after a clear";
}

// --- clock --------------------------------------------------------------------

TEST_F(BoardTest, ClockRunsFreezesAndAdvances) {
    // Later values are compared with this reading, so the test does not depend on where board time
    // begins.
    uint64_t start = b->nowMs();
    clock.now += 250;
    EXPECT_EQ(start + 250, b->nowMs());
    b->freezeTime(true);
    EXPECT_TRUE(b->timeFrozen());
    // This second passes while the board's time stands still and must not be made up for after the
    // freeze ends.
    clock.now += 1000;
    EXPECT_EQ(start + 250, b->nowMs());
    b->advanceTime(40);
    // 250 ms run before the freeze plus the 40 ms added by hand; advancing works while time is
    // frozen.
    EXPECT_EQ(start + 290, b->nowMs());
    b->freezeTime(false);
    EXPECT_EQ(start + 290, b->nowMs()) << "goes on from where it stood";
    clock.now += 10;
    EXPECT_EQ(start + 300, b->nowMs());
}

TEST_F(BoardTest, DevicesSeeTheBoardTheyAreOn) {
    IndexedChip chip(0x4E);
    EXPECT_EQ(nullptr, chip.board());
    ASSERT_TRUE(b->attach(&chip));
    EXPECT_EQ(b.get(), chip.board());
    ASSERT_TRUE(b->select(2));
    // Select detaches devices that a test attached itself and clears their board pointer. Whoever
    // needs the chip afterwards has to attach it again.
    EXPECT_EQ(nullptr, chip.board()) << "detached by the rebuild";
    EXPECT_EQ(nullptr, b->portDevice(0x4E));
}

// --- control access -------------------------------------------------------------

TEST_F(BoardTest, DeviceRegistersAreReachableByKindAndAddress) {
    uint64_t v = 0;
    // SMBus: register and address pointer of the setup EEPROM, no log entry.
    uint32_t before = b->logTotal();
    EXPECT_TRUE(b->deviceSet(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(1, 0xAE), 0x10, 0x6B));
    EXPECT_TRUE(b->deviceGet(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(1, 0xAE), 0x10, &v));
    EXPECT_EQ(0x6Bu, v);
    EXPECT_FALSE(b->deviceGet(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0xAE), 0x10, &v)) << "not on bus 0";
    // Control access writes past the read-only mask that protects the SPD from bus writes, and the
    // ordinary bus read below sees the new value.
    EXPECT_TRUE(b->deviceSet(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0xA0), 2, 0x0B)) << "even read-only bits";
    uint8_t byte = 0;
    EXPECT_EQ(Status::Ok, SmbusRead0(SMBUS_PROTOCOL_BYTE_DATA, 0xA0, 2, 1, &byte));
    EXPECT_EQ(0x0B, byte);
    // Counts the one ordinary bus read just made. Each normal request in this test adds one here,
    // so any surplus at the end would come from control access.
    before += 1;
    // Ports: device register (latch offset) and the bus itself.
    EXPECT_TRUE(b->deviceSet(BOARD_DEV_PORT, 0x80, 3, 0x44));
    EXPECT_TRUE(b->deviceGet(BOARD_DEV_PORT, 0x83, BOARD_REG_BUS, &v));
    // BOARD_REG_BUS asks for what the port would read on the bus, here the latch set through
    // device register 3 (0x80 + 3). It also works where no device sits, as the next read shows.
    EXPECT_EQ(0x44u, v);
    EXPECT_TRUE(b->deviceGet(BOARD_DEV_PORT, 0x300, BOARD_REG_BUS, &v));
    EXPECT_EQ(0xFFu, v);
    EXPECT_FALSE(b->deviceGet(BOARD_DEV_PORT, 0x300, 0, &v)) << "no device there";
    // EC, PCI, memory, MSR, flash record.
    EXPECT_TRUE(b->deviceSet(BOARD_DEV_EC, 0xC20, 0, 0x2D));
    uint8_t ec = 0;
    EXPECT_EQ(Status::Ok, b->ecRead(0xC20, &ec));
    EXPECT_EQ(0x2D, ec);
    before += 1;
    // The address selects the function and the register is passed separately.
    EXPECT_TRUE(b->deviceGet(BOARD_DEV_PCI, 0x8000FB00u, 0x20, &v));
    EXPECT_EQ(BOARD_SMBUS0_BASE | 1u, v);
    EXPECT_TRUE(b->deviceGet(BOARD_DEV_MEMORY, 0xFFFF0, 0, &v));
    EXPECT_EQ(0xEAu, v);
    // Succeeds although the register's write mask is 0, which makes an ordinary msrWrite to 0x198
    // fail.
    EXPECT_TRUE(b->deviceSet(BOARD_DEV_MSR, 0x198, 0, 0x0000092000000A20ull));
    EXPECT_TRUE(b->deviceGet(BOARD_DEV_MSR, 0x198, 0, &v));
    EXPECT_EQ(0x0000092000000A20ull, v);
    ASSERT_EQ(Status::Ok, b->ecFlash(3, 0x7D000));
    before += 1;
    // Register 1 of the flash record holds the parameter of the last command.
    EXPECT_TRUE(b->deviceGet(BOARD_DEV_EC_FLASH, 0, 1, &v));
    EXPECT_EQ(0x7D000u, v);
    EXPECT_FALSE(b->deviceGet(99, 0, 0, &v));
    EXPECT_EQ(before, b->logTotal()) << "control access is not logged";
}
