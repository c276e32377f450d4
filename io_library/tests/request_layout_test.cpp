// Every export's request, byte for byte, as the driver receives it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hw_access.h"
#include "io_request.h"
#include "request_capture.h"


namespace {

// Runs a table of export calls against a fake driver and compares the captured request with a
// block written out by hand. Rows() builds the table, and the parameterised tests pick a row by
// index to check its layout, a null device, a driver failure and a short reply. The calls share
// the buffers in g_buf, which are reset before a row runs so that written bytes are predictable.
// Separate tests cover refused arguments and the two halves of an MSR read. The device handle is a
// made-up value that the capture hook merely records.
HANDLE const kDevice = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x1234));

// A zeroed request block with the given fields set (little endian).
class Block {
public:
    // The default is a whole IoRequest; the MSR rows pass 4 or 12 because their requests are
    // shorter.
    explicit Block(size_t size = sizeof(IoRequest)) : bytes_(size, 0) {}
    // at() throws on an offset outside the block, so a mistyped row fails instead of writing past
    // the vector.
    Block& u8(size_t off, uint8_t v) { bytes_.at(off) = v; return *this; }
    // Low byte first: u16(8, 0x0102) stores 02 at offset 8 and 01 at offset 9.
    Block& u16(size_t off, uint16_t v) { return u8(off, v & 0xFF).u8(off + 1, v >> 8); }
    Block& u32(size_t off, uint32_t v) { return u16(off, v & 0xFFFF).u16(off + 2, v >> 16); }
    // The value wraps at a byte: 256 bytes from 0x10 run up to 0xFF and go on from 0x00 to 0x0F.
    Block& fill(size_t off, size_t n, uint8_t first) {
        for (size_t i = 0; i < n; ++i) u8(off + i, static_cast<uint8_t>(first + i));
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
private:
    std::vector<uint8_t> bytes_;
};

// Caller buffers, refilled before every row.
struct Buffers {
    BYTE bytes[512];
    DWORD dword;
    DWORD low, high;
    void Reset() {
        // The same wrapping pattern as Block::fill with first = 0x10, which is what lets the write
        // rows state their expected payload.
        for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<BYTE>(0x10 + i);
        dword = 0xCAFEF00D;
        low = 0x11111111;
        high = 0x22222222;
    }
};
// Global so that the row lambdas can reach it without captures. Its address stays the same however
// often Rows() is rebuilt.
Buffers g_buf;

// The call takes the device as an argument so that one row serves both the valid and the null
// handle. An outSize of 0 marks a write, and ReadRows selects by it.
struct Row {
    std::string name;
    std::function<BOOL(HANDLE)> call;
    DWORD code;
    std::vector<uint8_t> input;
    DWORD outSize;
    // Where a read lands in the caller's memory; null for writes.
    std::function<const void*()> readTarget;
};

const void* Bytes() { return g_buf.bytes; }
const void* Dword() { return &g_buf.dword; }

// Built anew on each call, in a fixed order, because tests refer to rows by index. A row added
// here joins the parameterised tests by itself.
std::vector<Row> Rows() {
    std::vector<Row> rows;
    auto add = [&](std::string name, std::function<BOOL(HANDLE)> call, DWORD code, const Block& in, DWORD out,
                   std::function<const void*()> target = nullptr) {
        rows.push_back({std::move(name), std::move(call), code, in.bytes(), out, std::move(target)});
    };

    for (DWORD width : {1u, 2u, 4u}) {
        // The value 0xFFFFFFFF is passed to a read on purpose: the expected block has zeros at
        // 0x14, so a read must not let it through.
        add("IoProtocol read width " + std::to_string(width),
            [width](HANDLE h) { return kvio::IoProtocol(h, 1, width, 0x2E, 0xFFFFFFFF, g_buf.bytes); },
            IOCTL_HW_ACCESS, Block().u32(0, 0x1).u32(4, width).u32(8, 0x2E), width, Bytes);
    }
    add("IoProtocol write width 2", [](HANDLE h) { return kvio::IoProtocol(h, 0, 2, 0xCF8, 0x89ABCDEF, nullptr); },
        IOCTL_HW_ACCESS, Block().u32(0, 0x2).u32(4, 2).u32(8, 0xCF8).u32(0x14, 0x89ABCDEF), 0);

    // Any nonzero flag means read, so 2 and -1 have to give the same request as 1.
    for (int flag : {1, 2, -1}) {
        add("IsaProtocol read flag " + std::to_string(flag),
            [flag](HANDLE h) { return kvio::IsaProtocol(h, flag, 0x295, 0x296, 0x40, g_buf.bytes); },
            IOCTL_HW_ACCESS, Block().u32(0, 0x4).u32(4, 1).u32(8, 0x295).u32(0xC, 0x296).u8(0x10, 0x40), 1, Bytes);
    }
    // The byte is set inside the lambda because the tests call Reset just before it. 0xFF must
    // arrive as 0x000000FF, not sign-extended.
    add("IsaProtocol write",
        [](HANDLE h) { g_buf.bytes[0] = 0xFF; return kvio::IsaProtocol(h, 0, 0x4E, 0x4F, 0x07, g_buf.bytes); },
        IOCTL_HW_ACCESS,
        Block().u32(0, 0x8).u32(4, 1).u32(8, 0x4E).u32(0xC, 0x4F).u8(0x10, 0x07).u32(0x14, 0x000000FF), 0);

    // The bus number 0x0102 needs both bytes, which shows that the field is not cut down to eight
    // bits.
    add("PciProtocol read", [](HANDLE h) { return kvio::PciProtocol(h, 1, 0x0102, 0x1F, 3, 0x20, &g_buf.dword); },
        IOCTL_HW_ACCESS, Block().u32(0, 0x10).u16(8, 0x0102).u16(0xA, 0x1F).u16(0xC, 3).u8(0xE, 0x20), 4, Dword);
    add("PciProtocol write",
        [](HANDLE h) { g_buf.dword = 0x00000401; return kvio::PciProtocol(h, 0, 0xFFFF, 0x1F, 4, 0xFC, &g_buf.dword); },
        IOCTL_HW_ACCESS,
        Block().u32(0, 0x20).u16(8, 0xFFFF).u16(0xA, 0x1F).u16(0xC, 4).u8(0xE, 0xFC).u32(0x14, 0x401), 0);

    add("PciProtocol2 read", [](HANDLE h) { return kvio::PciProtocol2(h, -1, 0x8000FB20, &g_buf.dword); },
        IOCTL_HW_ACCESS, Block().u32(0, 0x40).u32(8, 0x8000FB20), 4, Dword);
    add("PciProtocol2 write",
        [](HANDLE h) { g_buf.dword = 0xDEADBEEF; return kvio::PciProtocol2(h, 0, 0x8000FB04, &g_buf.dword); },
        IOCTL_HW_ACCESS, Block().u32(0, 0x80).u32(8, 0x8000FB04).u32(0x14, 0xDEADBEEF), 0);

    // The reply size is unit size times count, here 2 * 24 = 48 bytes.
    add("MemoryProtocol read", [](HANDLE h) { return kvio::MemoryProtocol(h, 1, 0xF0000, 2, 24, g_buf.bytes); },
        IOCTL_HW_ACCESS, Block().u32(0, 0x100).u32(8, 0xF0000).u32(0xC, 2).u32(0x10, 24), 48, Bytes);
    // 4 * 64 = 256 bytes is the largest write shown to pass; RequestRefused has 257 bytes turned
    // away.
    add("MemoryProtocol write 256 bytes",
        [](HANDLE h) { return kvio::MemoryProtocol(h, 0, 0xD0000, 4, 64, g_buf.bytes); }, IOCTL_HW_ACCESS,
        Block().u32(0, 0x200).u32(8, 0xD0000).u32(0xC, 4).u32(0x10, 64).fill(0x14, 256, 0x10), 0);

    // No read target, since the reply is split over two DWORDs instead of landing in one buffer.
    // ReadDeliversBothHalves checks that part.
    add("MsrProtocol read", [](HANDLE h) { return kvio::MsrProtocol(h, 1, 0x198, &g_buf.low, &g_buf.high); },
        IOCTL_MSR_ACCESS, Block(4).u32(0, 0x198), 8);
    add("MsrProtocol write",
        [](HANDLE h) { return kvio::MsrProtocol(h, 0, 0x199, &g_buf.low, &g_buf.high); }, IOCTL_MSR_ACCESS,
        Block(12).u32(0, 0x199).u32(4, 0x11111111).u32(8, 0x22222222), 0);

    add("SMBusProtocol read protocol 1",
        [](HANDLE h) { return kvio::SMBusProtocol(h, 1, 1, 1, 0x0400, 0xD2, 0, 0x07, 1, g_buf.bytes); },
        IOCTL_HW_ACCESS,
        Block().u32(0, 0x1000).u32(4, 1).u32(8, 1).u16(0xC, 0x0400).u8(0xE, 0xD2).u8(0xF, 0x07).u8(0x11, 1), 1,
        Bytes);
    // Here the reply size follows the count, 31 bytes, and the extra byte 0x5A goes to offset 0x10
    // behind the command byte.
    add("SMBusProtocol read block of 31",
        [](HANDLE h) { return kvio::SMBusProtocol(h, 1, 8, 2, 0x0500, 0xD2, 0x5A, 0x00, 31, g_buf.bytes); },
        IOCTL_HW_ACCESS,
        Block().u32(0, 0x1000).u32(4, 8).u32(8, 2).u16(0xC, 0x0500).u8(0xE, 0xD2).u8(0x10, 0x5A).u8(0x11, 31), 31,
        Bytes);
    // The count field still carries 5, yet one byte is asked for: with this protocol the reply
    // size does not follow the count.
    add("SMBusProtocol read protocol 0x10 count 5",
        [](HANDLE h) { return kvio::SMBusProtocol(h, 1, 0x10, 1, 0x0400, 0x48, 0, 0x20, 5, g_buf.bytes); },
        IOCTL_HW_ACCESS,
        Block().u32(0, 0x1000).u32(4, 0x10).u32(8, 1).u16(0xC, 0x0400).u8(0xE, 0x48).u8(0xF, 0x20).u8(0x11, 5), 1,
        Bytes);
    // 255 is the largest count a BYTE can hold, and the payload from 0x14 must arrive whole.
    add("SMBusProtocol write count 255",
        [](HANDLE h) { return kvio::SMBusProtocol(h, 0, 8, 1, 0x0400, 0x48, 0, 0x30, 255, g_buf.bytes); },
        IOCTL_HW_ACCESS,
        Block().u32(0, 0x2000).u32(4, 8).u32(8, 1).u16(0xC, 0x0400).u8(0xE, 0x48).u8(0xF, 0x30).u8(0x11, 255)
            .fill(0x14, 255, 0x10),
        0);
    // With nothing to copy, a null buffer is accepted, unlike in the SMBus read that
    // RequestRefused lists.
    add("SMBusProtocol write count 0",
        [](HANDLE h) { return kvio::SMBusProtocol(h, 0, 1, 1, 0x0400, 0x48, 0, 0x31, 0, nullptr); }, IOCTL_HW_ACCESS,
        Block().u32(0, 0x2000).u32(4, 1).u32(8, 1).u16(0xC, 0x0400).u8(0xE, 0x48).u8(0xF, 0x31), 0);

    // The arguments 7 and 9 appear nowhere in the expected block: the two unused parameters are
    // not sent.
    add("ECProtocol read", [](HANDLE h) { return kvio::ECProtocol(h, 1, 0x00012345, 7, 9, g_buf.bytes); },
        IOCTL_HW_ACCESS, Block().u32(0, 0x4000).u32(4, 1).u32(8, 0x00012345), 1, Bytes);
    add("ECProtocol write",
        [](HANDLE h) { g_buf.bytes[0] = 0x80; return kvio::ECProtocol(h, 0, 0xF400, 0, 0, g_buf.bytes); },
        IOCTL_HW_ACCESS, Block().u32(0, 0x8000).u32(4, 1).u32(8, 0xF400).u32(0x14, 0x80), 0);

    add("ECOCDeck", [](HANDLE h) { return kvio::ECOCDeck(h, 0xB3, 0x00000007); }, IOCTL_HW_ACCESS,
        Block().u32(0, 0x10000).u32(8, 0xB3).u32(0xC, 7), 0);

    // The block has the layout and command of a memory read; what differs is the control code.
    add("CopyBiosIdSection", [](HANDLE h) { return kvio::CopyBiosIdSection(h, 0xE0000, 1, 200, g_buf.bytes); },
        IOCTL_BIOS_COPY, Block().u32(0, 0x100).u32(8, 0xE0000).u32(0xC, 1).u32(0x10, 200), 200, Bytes);
    return rows;
}

// The parameter is an index into Rows().
class RequestLayout : public ::testing::TestWithParam<size_t> {};

TEST_P(RequestLayout, OneRequestWithEveryByteInPlace) {
    // Copied, not bound by reference into the vector: the temporary that Rows() returns is gone at
    // the end of this statement.
    const Row row = Rows()[GetParam()];
    SCOPED_TRACE(row.name);
    g_buf.Reset();
    RequestCapture capture;
    EXPECT_NE(row.call(kDevice), FALSE);
    // ASSERT, because the next line would index an empty vector if nothing had been sent.
    ASSERT_EQ(capture.requests.size(), 1u);
    const CapturedRequest& r = capture.requests[0];
    EXPECT_EQ(r.device, kDevice);
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.input, row.input);  // whole block: unused bytes must be zero
    EXPECT_EQ(r.outSize, row.outSize);
    if (row.readTarget) {
        // The reply lands in the caller's buffer.
        const uint8_t* got = static_cast<const uint8_t*>(row.readTarget());
        // The fake driver's pattern wraps as well: byte 64 of a long reply is 0xC0 + 64 = 0x100,
        // stored as 0x00.
        for (DWORD i = 0; i < row.outSize; ++i) ASSERT_EQ(got[i], static_cast<uint8_t>(0xC0 + i)) << "byte " << i;
    }
}

TEST_P(RequestLayout, NullDeviceSendsNothing) {
    const Row row = Rows()[GetParam()];
    SCOPED_TRACE(row.name);
    g_buf.Reset();
    RequestCapture capture;
    EXPECT_EQ(row.call(nullptr), FALSE);
    EXPECT_TRUE(capture.requests.empty());
}

TEST_P(RequestLayout, DriverFailureIsReturned) {
    const Row row = Rows()[GetParam()];
    SCOPED_TRACE(row.name);
    g_buf.Reset();
    RequestCapture capture;
    // The fake still fills the buffer and reports the full length, so the flag alone has to make
    // the call fail. The single request below also rules out a retry.
    capture.reply.ok = FALSE;
    EXPECT_EQ(row.call(kDevice), FALSE);
    EXPECT_EQ(capture.requests.size(), 1u);
}

// Rows that read: a reply shorter than asked for must not pass as success.
std::vector<size_t> ReadRows() {
    std::vector<size_t> reads;
    std::vector<Row> rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].outSize > 0) reads.push_back(i);
    // These are positions in the full table, so ShortReply can index Rows() with them directly.
    return reads;
}

class ShortReply : public ::testing::TestWithParam<size_t> {};

TEST_P(ShortReply, IsAFailure) {
    const Row row = Rows()[GetParam()];
    SCOPED_TRACE(row.name);
    // The ul suffix gives both list elements the type DWORD, which the braced list needs. For
    // one-byte rows both values are 0.
    for (DWORD returned : {row.outSize - 1, 0ul}) {
        g_buf.Reset();
        RequestCapture capture;
        capture.reply.fullLength = false;
        capture.reply.returned = returned;
        EXPECT_EQ(row.call(kDevice), FALSE) << returned << " of " << row.outSize << " bytes";
        EXPECT_EQ(capture.requests.size(), 1u);
    }
}

// Test names may hold only letters, digits and underscores, and must stay unique after the
// replacement: "flag 1" becomes flag_1 and "flag -1" becomes flag__1.
std::string RowName(const ::testing::TestParamInfo<size_t>& info) {
    std::string s = Rows()[info.param].name;
    for (char& c : s)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

// Range leaves out its end value, so the indexes run from 0 to size - 1.
INSTANTIATE_TEST_SUITE_P(Exports, RequestLayout, ::testing::Range<size_t>(0, Rows().size()), RowName);
INSTANTIATE_TEST_SUITE_P(Reads, ShortReply, ::testing::ValuesIn(ReadRows()), RowName);

// Calls that must not reach the driver at all.
TEST(RequestRefused, NothingIsSent) {
    // The size cases need a product wider than 32 bits: 0x10000 * 0x10000 would wrap to 0, and
    // 0x10000 * 0x10001 to 0x10000, which looks like an ordinary size. The write of 2 x 129 is 258
    // bytes, so the limit applies to bytes and not to units.
    struct Case {
        const char* name;
        std::function<BOOL()> call;
    } cases[] = {
        {"IoProtocol width 3", [] { return kvio::IoProtocol(kDevice, 1, 3, 0x80, 0, g_buf.bytes); }},
        {"IoProtocol width 0 write", [] { return kvio::IoProtocol(kDevice, 0, 0, 0x80, 1, nullptr); }},
        {"IoProtocol width 8", [] { return kvio::IoProtocol(kDevice, 1, 8, 0x80, 0, g_buf.bytes); }},
        {"MemoryProtocol write 257 bytes", [] { return kvio::MemoryProtocol(kDevice, 0, 0xD0000, 1, 257, g_buf.bytes); }},
        {"MemoryProtocol write 2 x 129", [] { return kvio::MemoryProtocol(kDevice, 0, 0xD0000, 2, 129, g_buf.bytes); }},
        {"MemoryProtocol size past 32 bits",
         [] { return kvio::MemoryProtocol(kDevice, 1, 0, 0x10000, 0x10000, g_buf.bytes); }},
        {"CopyBiosIdSection size past 32 bits",
         [] { return kvio::CopyBiosIdSection(kDevice, 0, 0x10000, 0x10001, g_buf.bytes); }},
        {"IsaProtocol without a byte", [] { return kvio::IsaProtocol(kDevice, 1, 0x295, 0x296, 0, nullptr); }},
        {"PciProtocol2 without a value", [] { return kvio::PciProtocol2(kDevice, 1, 0x80000000, nullptr); }},
        {"MsrProtocol without halves", [] { return kvio::MsrProtocol(kDevice, 1, 0x10, nullptr, nullptr); }},
        {"SMBusProtocol read without a buffer",
         [] { return kvio::SMBusProtocol(kDevice, 1, 1, 1, 0x400, 0xD2, 0, 0, 1, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_buf.Reset();
        RequestCapture capture;
        EXPECT_EQ(c.call(), FALSE);
        EXPECT_TRUE(capture.requests.empty());
    }
}

TEST(MsrProtocol, ReadDeliversBothHalves) {
    RequestCapture capture;
    capture.answer = [](const CapturedRequest&, void* out, DWORD* returned) {
        // The low half comes first in the reply; two different values expose a swap.
        DWORD halves[2] = {0x89ABCDEF, 0x01234567};
        std::memcpy(out, halves, sizeof halves);
        *returned = sizeof halves;
        return TRUE;
    };
    DWORD low = 0, high = 0;
    EXPECT_NE(kvio::MsrProtocol(kDevice, 1, 0x1A0, &low, &high), FALSE);
    EXPECT_EQ(low, 0x89ABCDEFu);
    EXPECT_EQ(high, 0x01234567u);
}

TEST(MsrProtocol, FailedReadGivesZeros) {
    // The first case fails by its flag despite a full-length reply, the other two by their length
    // despite the flag.
    struct Case {
        const char* name;
        BOOL ok;
        DWORD returned;
    } cases[] = {{"refused", FALSE, 8}, {"short reply", TRUE, 4}, {"empty reply", TRUE, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RequestCapture capture;
        capture.answer = [&c](const CapturedRequest&, void* out, DWORD* returned) {
            std::memset(out, 0xAB, 8);  // whatever the driver left behind
            *returned = c.returned;
            return c.ok;
        };
        // Nonzero to begin with, so the zeros below prove that the failing call wrote them and
        // passed on none of the 0xAB bytes.
        DWORD low = 0x5555, high = 0x6666;
        EXPECT_EQ(kvio::MsrProtocol(kDevice, 1, 0x1A0, &low, &high), FALSE);
        EXPECT_EQ(low, 0u);
        EXPECT_EQ(high, 0u);
    }
}

TEST(IoProtocol, WriteIgnoresTheDataPointer) {
    RequestCapture capture;
    BYTE untouched[4] = {1, 2, 3, 4};
    EXPECT_NE(kvio::IoProtocol(kDevice, 0, 1, 0x80, 0x7F, untouched), FALSE);
    ASSERT_EQ(capture.requests.size(), 1u);
    EXPECT_EQ(capture.requests[0].outSize, 0u);
    EXPECT_EQ(untouched[0], 1);
}

}  // namespace
