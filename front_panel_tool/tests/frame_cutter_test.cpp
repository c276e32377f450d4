// The cut of the panel's byte stream into frames, whatever the reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front_panel/frame_cutter.h"

using fpanel::Frame;
using fpanel::FrameCutter;
using fpanel::FrameKind;

namespace {

struct Read {
    uint32_t atMs;
    std::vector<uint8_t> bytes;
};

// The frames cut after each read, written as "kind:hex hex ..." and the
// reads separated by "|"; with expectBlock given for the whole stream.
std::string Cut(const std::vector<Read>& reads, bool expectBlock = false) {
    FrameCutter cutter;
    std::string out;
    for (size_t r = 0; r < reads.size(); ++r) {
        if (r) out += "|";
        cutter.Expire(reads[r].atMs);
        cutter.Feed(reads[r].bytes.data(), reads[r].bytes.size(), reads[r].atMs);
        Frame f;
        bool first = true;
        while (cutter.Next(expectBlock, &f)) {
            static const char* const kNames[] = {"echo", "clock", "volt", "duty", "smart", "ignored", "block"};
            if (!first) out += " ";
            first = false;
            out += kNames[static_cast<int>(f.kind)];
            out += ":";
            char hex[4];
            for (size_t i = 0; i < f.length; ++i) {
                snprintf(hex, sizeof(hex), i ? ",%02x" : "%02x", f.bytes[i]);
                out += hex;
            }
        }
    }
    return out;
}

struct CutCase {
    const char* what;
    std::vector<Read> reads;
    bool expectBlock;
    const char* frames;
};

}  // namespace

TEST(FrameCutter, CutsByLengthAcrossReads) {
    const CutCase cases[] = {
        {"one echo", {{0, {0x03}}}, false, "echo:03"},
        {"two echoes in one read", {{0, {0x05, 0x05}}}, false, "echo:05 echo:05"},
        {"base clock then an echo", {{0, {0x11, 0x34, 0x12, 0x02}}}, false, "clock:11,34,12 echo:02"},
        {"clock split over three reads", {{0, {0x21}}, {10, {0x34}}, {20, {0x12}}}, false, "||clock:21,34,12"},
        {"voltage split, echo behind", {{0, {0x14}}, {5, {0x07, 0x01}}}, false, "|volt:14,07 echo:01"},
        {"duty and smart fan", {{0, {0x31, 0x7F, 0x33}}}, false, "duty:31,7f smart:33"},
        {"stray bytes are single frames", {{0, {0x00, 0x32, 0x27, 0x09, 0x04}}}, false,
         "ignored:00 ignored:32 ignored:27 ignored:09 echo:04"},
        {"a block whatever its first byte", {{0, {0x03, 0x34, 0x12, 0x14, 0x02, 0x05, 0x0A}}}, true,
         "block:03,34,12,14,02,05,0a"},
        {"a block over two reads", {{0, {0x34, 0x35, 0x14}}, {40, {0x02, 0x05, 0x0a, 0x80}}}, true,
         "|block:34,35,14,02,05,0a,80"},
        {"a short block waits", {{0, {0x34, 0x35, 0x14, 0x02}}}, true, ""},
    };
    for (const CutCase& c : cases) EXPECT_EQ(c.frames, Cut(c.reads, c.expectBlock)) << c.what;
}

TEST(FrameCutter, LongBlockLeavesTheRestForTheNextFrame) {
    FrameCutter cutter;
    const uint8_t bytes[] = {0x34, 0x12, 0x14, 0x02, 0x05, 0x0A, 0x80, 0x05};
    cutter.Feed(bytes, sizeof(bytes), 0);
    Frame f;
    ASSERT_TRUE(cutter.Next(true, &f));
    EXPECT_EQ(FrameKind::Block, f.kind);
    EXPECT_EQ(0x80, f.bytes[6]);
    // The block is handled, so the eighth byte is read by its own kind.
    ASSERT_TRUE(cutter.Next(false, &f));
    EXPECT_EQ(FrameKind::Echo, f.kind);
    EXPECT_EQ(0x05, f.bytes[0]);
    EXPECT_FALSE(cutter.HasPartial());
}

TEST(FrameCutter, PartialFrameIsDroppedHalfASecondAfterItsFirstByte) {
    // The rest of a frame that comes too late is no frame of its own: it
    // starts a new one by its first byte.
    EXPECT_EQ("||echo:07 echo:01", Cut({{0, {0x12}}, {499, {}}, {500, {0x07, 0x01}}}));
    EXPECT_EQ("|volt:12,07 echo:01", Cut({{0, {0x12}}, {499, {0x07, 0x01}}}));
    // Measured from the first byte, not the last.
    EXPECT_EQ("||echo:02", Cut({{0, {0x11}}, {300, {0x34}}, {600, {0x02}}}));

    FrameCutter cutter;
    const uint8_t part[] = {0x34, 0x35};
    cutter.Feed(part, 2, 0xFFFFFF00u);  // the tick count wraps meanwhile
    EXPECT_EQ(fpanel::kFrameTimeoutMs, cutter.DueInMs(0xFFFFFF00u));
    EXPECT_EQ(fpanel::kFrameTimeoutMs - 0x150, cutter.DueInMs(0x50));
    EXPECT_FALSE(cutter.Expire(0x50));
    EXPECT_TRUE(cutter.Expire(0xFFFFFF00u + fpanel::kFrameTimeoutMs));
    EXPECT_FALSE(cutter.HasPartial());
}
