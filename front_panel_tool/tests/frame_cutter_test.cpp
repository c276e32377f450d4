// The cut of the panel's byte stream into frames, whatever the reads, by
// when each byte came.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "front_panel/frame_cutter.h"

using fpanel::Cut;
using fpanel::Frame;
using fpanel::FrameCutter;
using fpanel::FrameKind;

namespace {

struct Read {
    uint32_t atMs;               // when the tool reads
    std::vector<uint8_t> bytes;  // what it finds
    std::vector<uint32_t> came;  // when each of them came (all at atMs when empty)
};

const char* const kNames[] = {"echo", "clock", "volt", "duty", "smart", "ignored", "block"};

// The frames cut after each read, written as "kind:hex,hex", "drop:kind/n"
// for n bytes given up, "expire" for a wait given up at the read's time,
// and the reads separated by "|". blockDue: a block is awaited, due then,
// until one is cut or given up.
std::string CutStream(const std::vector<Read>& reads, std::optional<uint32_t> blockDue = std::nullopt) {
    FrameCutter cutter;
    std::string out;
    for (size_t r = 0; r < reads.size(); ++r) {
        if (r) out += "|";
        const Read& read = reads[r];
        std::vector<uint32_t> came = read.came;
        if (came.empty()) came.assign(read.bytes.size(), read.atMs);
        cutter.Feed(read.bytes.data(), came.data(), read.bytes.size());
        std::vector<std::string> parts;
        Frame f;
        for (Cut cut; (cut = cutter.Next(blockDue, &f)) != Cut::None;) {
            std::string part;
            if (cut == Cut::Dropped) {
                part = std::string("drop:") + kNames[static_cast<int>(f.kind)] + "/" + std::to_string(f.length);
            } else {
                part = std::string(kNames[static_cast<int>(f.kind)]) + ":";
                char hex[4];
                for (size_t i = 0; i < f.length; ++i) {
                    snprintf(hex, sizeof(hex), i ? ",%02x" : "%02x", f.bytes[i]);
                    part += hex;
                }
            }
            if (f.kind == FrameKind::Block) blockDue.reset();
            parts.push_back(part);
        }
        if (cutter.Expire(read.atMs, blockDue)) {
            parts.push_back("expire");
            blockDue.reset();
        }
        for (size_t i = 0; i < parts.size(); ++i) out += (i ? " " : "") + parts[i];
    }
    return out;
}

struct CutCase {
    const char* what;
    std::vector<Read> reads;
    std::optional<uint32_t> blockDue;
    const char* frames;
};

void Check(const std::vector<CutCase>& cases) {
    for (const CutCase& c : cases) EXPECT_EQ(c.frames, CutStream(c.reads, c.blockDue)) << c.what;
}

}  // namespace

TEST(FrameCutter, CutsByLengthAcrossReads) {
    const uint32_t later = 10000;
    Check({
        {"one echo", {{0, {0x03}}}, {}, "echo:03"},
        {"two echoes in one read", {{0, {0x05, 0x05}}}, {}, "echo:05 echo:05"},
        {"base clock then an echo", {{0, {0x11, 0x34, 0x12, 0x02}}}, {}, "clock:11,34,12 echo:02"},
        {"clock split over three reads", {{0, {0x21}}, {10, {0x34}}, {20, {0x12}}}, {}, "||clock:21,34,12"},
        {"voltage split, echo behind", {{0, {0x14}}, {5, {0x07, 0x01}}}, {}, "|volt:14,07 echo:01"},
        {"duty and smart fan", {{0, {0x31, 0x7F, 0x33}}}, {}, "duty:31,7f smart:33"},
        {"stray bytes are single frames", {{0, {0x00, 0x32, 0x27, 0x09, 0x04}}}, {},
         "ignored:00 ignored:32 ignored:27 ignored:09 echo:04"},
        {"a block whatever its first byte", {{0, {0x03, 0x34, 0x12, 0x14, 0x02, 0x05, 0x0A}}}, later,
         "block:03,34,12,14,02,05,0a"},
        {"a block over two reads", {{0, {0x34, 0x35, 0x14}}, {40, {0x02, 0x05, 0x0a, 0x80}}}, later,
         "|block:34,35,14,02,05,0a,80"},
        {"a short block waits", {{0, {0x34, 0x35, 0x14, 0x02}}}, later, ""},
    });
}

TEST(FrameCutter, LongBlockLeavesTheRestForTheNextFrame) {
    FrameCutter cutter;
    const uint8_t bytes[] = {0x34, 0x12, 0x14, 0x02, 0x05, 0x0A, 0x80, 0x05};
    const uint32_t came[8] = {};
    cutter.Feed(bytes, came, sizeof(bytes));
    Frame f;
    ASSERT_EQ(Cut::Whole, cutter.Next(1000u, &f));
    EXPECT_EQ(FrameKind::Block, f.kind);
    EXPECT_EQ(0x80, f.bytes[6]);
    // The block is handled, so the eighth byte is read by its own kind.
    ASSERT_EQ(Cut::Whole, cutter.Next(std::nullopt, &f));
    EXPECT_EQ(FrameKind::Echo, f.kind);
    EXPECT_EQ(0x05, f.bytes[0]);
    EXPECT_FALSE(cutter.HasPartial());
}

TEST(FrameCutter, PartialFrameIsDroppedHalfASecondAfterItsFirstByte) {
    Check({
        // The rest of a frame that comes too late is no frame of its own:
        // it starts a new one by its first byte.
        {"rest 500 ms late", {{0, {0x12}}, {499, {}}, {500, {0x07, 0x01}}}, {}, "||drop:volt/1 echo:07 echo:01"},
        {"rest just in time", {{0, {0x12}}, {499, {0x07, 0x01}}}, {}, "|volt:12,07 echo:01"},
        {"measured from the first byte, not the last", {{0, {0x11}}, {300, {0x34}}, {600, {0x02}}}, {},
         "||drop:clock/2 echo:02"},
        {"nothing more comes", {{0, {0x12}}, {499, {}}, {500, {}}}, {}, "||expire"},
    });

    FrameCutter cutter;
    const uint8_t part[] = {0x34, 0x35};
    const uint32_t came[] = {0xFFFFFF00u, 0xFFFFFF00u};  // the tick count wraps meanwhile
    cutter.Feed(part, came, 2);
    EXPECT_EQ(fpanel::kFrameTimeoutMs, cutter.DueInMs(0xFFFFFF00u, std::nullopt));
    EXPECT_EQ(fpanel::kFrameTimeoutMs - 0x150, cutter.DueInMs(0x50, std::nullopt));
    EXPECT_FALSE(cutter.Expire(0x50, std::nullopt));
    EXPECT_TRUE(cutter.Expire(0xFFFFFF00u + fpanel::kFrameTimeoutMs, std::nullopt));
    EXPECT_FALSE(cutter.HasPartial());
    EXPECT_FALSE(cutter.DueInMs(0, std::nullopt)) << "nothing awaited";
}

TEST(FrameCutter, FramesAreTimedByArrivalNotByTheRead) {
    // The tool reads long after the bytes came (it was busy): what came
    // whole is whole, what came apart is apart.
    Check({
        {"a block that came in two parts 63 ms apart, read 1.8 s later",
         {{1800, {0x10, 0x27, 0x14, 0x04, 0x12, 0x0a, 0x8a}, {0, 0, 0, 63, 63, 63, 63}}}, 1000u,
         "block:10,27,14,04,12,0a,8a"},
        {"a clock frame whose rest came 600 ms after its head, both read at once",
         {{2000, {0x21, 0x34, 0x12}, {0, 600, 600}}}, {}, "drop:clock/1 ignored:34 expire"},
    });
}

TEST(FrameCutter, AnnouncedBlockHasItsOwnDeadline) {
    Check({
        {"late but in time", {{900, {0x10, 0x27, 0x14, 0x04, 0x12, 0x0a, 0x8a}}}, 1000u, "block:10,27,14,04,12,0a,8a"},
        {"never began: what comes after its time is read by its kinds", {{1001, {0x05, 0x01}}}, 1000u,
         "drop:block/0 echo:05 echo:01"},
        {"never came", {{999, {}}, {1000, {}}}, 1000u, "|expire"},
        {"broken off: the rest comes after its time",
         {{10, {0x10, 0x27, 0x14}}, {1200, {0x04, 0x05}}}, 1000u, "|drop:block/3 echo:04 echo:05"},
        {"broken off: nothing more comes", {{10, {0x10, 0x27, 0x14}}, {1000, {}}}, 1000u, "|expire"},
    });
    // While it is awaited, its deadline is what is due.
    FrameCutter cutter;
    EXPECT_EQ(400u, cutter.DueInMs(600, 1000u));
    EXPECT_EQ(0u, cutter.DueInMs(1000, 1000u));
}
