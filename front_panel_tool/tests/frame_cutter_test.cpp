// The cut of the panel's byte stream into frames, by when each byte came,
// and what counts: only frames that came whole in their exchange; after
// anything else the link drains the line, sends key 1 and waits for its
// echo on its own.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "front_panel/frame_cutter.h"

using fpanel::Abandon;
using fpanel::Frame;
using fpanel::FrameCutter;
using fpanel::FrameKind;
using fpanel::kQuietMs;
using fpanel::Step;

namespace {

// One look of the tool at tick `at`: what it reads then (nothing when
// empty), when each byte came (all at `at` when not given), a line error
// reported with them, and a key it sends after acting.
struct Look {
    uint32_t at;
    std::vector<uint8_t> bytes;
    // When given, it needs one tick for each entry of bytes, because Steps passes both arrays to
    // Feed with the length of bytes alone.
    std::vector<uint32_t> came;
    bool error = false;
    bool key = false;
};

// Indexed by the numeric value of FrameKind, as kWhy is by that of Abandon, so both lists must
// keep the order of their enums.
const char* const kKinds[] = {"echo", "clock", "volt", "duty", "smart", "ignored", "block"};
const char* const kWhy[] = {"block-late", "frame-late", "stray", "line-error", "no-echo"};

// The steps after each look, as "kind:hex,hex", "abandon:why", "key1" and
// "instep", the looks separated by "|". The link is in step at tick 0 on;
// echoes in `announcing` announce a block, as the board object says.
std::string Steps(const std::vector<Look>& looks, std::set<uint8_t> announcing = {}) {
    // Brings the cutter in step by tick 0, so the looks can use small ticks. The start lies 1000
    // ticks before 0; the echo comes at -500 and has stood alone by 0, which holds while kQuietMs
    // is at most 500.
    FrameCutter cutter;
    {
        // Started at -1000: quiet at once, key 1, its echo alone.
        cutter.Restart(static_cast<uint32_t>(-1000));
        Frame f;
        Abandon why;
        EXPECT_EQ(Step::SendKey1, cutter.Next(static_cast<uint32_t>(-1000) + kQuietMs, &f, &why));
        const uint8_t one = 1;
        const uint32_t came = static_cast<uint32_t>(-500);
        cutter.Feed(&one, &came, 1);
        EXPECT_EQ(Step::None, cutter.Next(came, &f, &why));
        EXPECT_EQ(Step::InStep, cutter.Next(0, &f, &why));
    }
    std::string out;
    for (size_t i = 0; i < looks.size(); ++i) {
        if (i) out += "|";
        const Look& look = looks[i];
        std::vector<uint32_t> came = look.came;
        if (came.empty()) came.assign(look.bytes.size(), look.at);
        cutter.Feed(look.bytes.data(), came.data(), look.bytes.size(), look.error);
        std::vector<std::string> parts;
        Frame f;
        Abandon why;
        // One look can yield several steps, so Next is asked until it gives None. f is read only
        // after Step::Frame and why only after Step::Abandoned.
        for (Step step; (step = cutter.Next(look.at, &f, &why)) != Step::None;) {
            switch (step) {
                case Step::Frame: {
                    std::string part = std::string(kKinds[static_cast<int>(f.kind)]) + ":";
                    char hex[4];
                    for (size_t b = 0; b < f.length; ++b) {
                        snprintf(hex, sizeof(hex), b ? ",%02x" : "%02x", f.bytes[b]);
                        part += hex;
                    }
                    parts.push_back(part);
                    // The wait has to be set before Next is called again, or the bytes behind the
                    // echo would be cut as ordinary frames: a block that begins with 03 would come
                    // out as another echo.
                    if (f.kind == FrameKind::Echo && announcing.count(f.bytes[0])) cutter.AwaitBlock(f);
                    break;
                }
                case Step::Abandoned:
                    parts.push_back(std::string("abandon:") + kWhy[static_cast<int>(why)]);
                    break;
                case Step::SendKey1:
                    parts.push_back("key1");
                    break;
                case Step::InStep:
                    parts.push_back("instep");
                    break;
                case Step::None:
                    break;
            }
        }
        if (look.key) cutter.KeySent(look.at);
        for (size_t p = 0; p < parts.size(); ++p) out += (p ? " " : "") + parts[p];
    }
    return out;
}

struct Case {
    const char* what;
    std::vector<Look> looks;
    std::set<uint8_t> announcing;
    // A look with no step leaves an empty place between the bars: echo:03||clock:21,34,12 means
    // that the second of three looks gave nothing.
    const char* steps;
};

void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(c.steps, Steps(c.looks, c.announcing)) << c.what;
}

const std::vector<uint8_t> kBlock = {0x34, 0x12, 0x14, 0x02, 0x05, 0x0A, 0x80};

}  // namespace

// The first byte fixes a frame's length: echo and smart take one byte, volt and duty two, clock
// three. An awaited block is seven bytes whatever they hold, so the 05 behind a full block is an
// echo again. An incomplete frame gives no step and its bytes stay for the next read.
TEST(FrameCutter, FramesOfAnAnswerAreCutByLengthAcrossReads) {
    Check({
        {"one echo", {{10, {0x03}}}, {}, "echo:03"},
        {"two echoes in one read", {{10, {0x05, 0x05}}}, {}, "echo:05 echo:05"},
        {"a base clock behind its echo, then an echo", {{10, {0x03, 0x11, 0x34, 0x12, 0x02}}}, {},
         "echo:03 clock:11,34,12 echo:02"},
        {"a clock split over three reads", {{10, {0x03, 0x21}}, {20, {0x34}}, {30, {0x12}}}, {},
         "echo:03||clock:21,34,12"},
        {"a voltage split, an echo behind", {{10, {0x04, 0x14}}, {15, {0x07, 0x01}}}, {},
         "echo:04|volt:14,07 echo:01"},
        {"duty and smart fan of one answer", {{10, {0x03, 0x31, 0x7F, 0x33}}}, {}, "echo:03 duty:31,7f smart:33"},
        {"the block whatever its first byte", {{10, {0x03, 0x03, 0x34, 0x12, 0x14, 0x02, 0x05, 0x0A}}}, {3},
         "echo:03 block:03,34,12,14,02,05,0a"},
        {"the block over two reads, an echo behind", {{10, {0x03, 0x34, 0x12, 0x14}}, {40, {0x02, 0x05, 0x0A, 0x80, 0x05}}},
         {3}, "echo:03|block:34,12,14,02,05,0a,80 echo:05"},
        {"a short block waits", {{10, {0x03, 0x34, 0x35, 0x14, 0x02}}}, {3}, "echo:03"},
    });
}

// The limit here is 1000 ms from tick 10. A fan frame that begins at 1011 is a stray, while a
// clock begun at 10 and still incomplete at 1010 is frame-late. Frames cut ahead of a bad byte
// stand, as echo 05 does before 32, but a line error drops the whole read, even an echo at its
// front.
TEST(FrameCutter, WhatHasNoPlaceInAnExchangeAbandonsIt) {
    Check({
        {"a byte that starts no frame", {{10, {0x00}}}, {}, "abandon:stray"},
        {"one behind an echo: the echo stands", {{10, {0x05, 0x32, 0x03}}}, {}, "echo:05 abandon:stray"},
        {"a value frame with no echo since the start", {{10, {0x12, 0x07}}}, {}, "abandon:stray"},
        {"a fan frame long after its echo", {{10, {0x03}}, {1011, {0x33}}}, {}, "echo:03|abandon:stray"},
        {"a frame begun in time, its rest too late", {{10, {0x04, 0x11, 0x34}}, {1011, {0x12}}}, {},
         "echo:04|abandon:frame-late"},
        {"a frame begun in time, its rest never", {{10, {0x04, 0x11}}, {1009, {}}, {1010, {}}}, {},
         "echo:04||abandon:frame-late"},
        {"a line error: nothing of the read counts", {{10, {0x03, 0x12, 0x07}, {}, true}}, {}, "abandon:line-error"},
        {"a line error with no byte", {{10, {0x03}}, {20, {}, {}, true}}, {}, "echo:03|abandon:line-error"},
    });
}

// Arrival ticks decide, not the tick of the look. A block that came at 1010, 1000 ms after its
// echo, still counts, but a look at 1010 that finds it incomplete gives up. So the read at 1800
// delivers bytes that came at 10 and 73, and the read at 2500 rejects a block whose last four
// bytes came at 1200.
TEST(FrameCutter, AnAwaitedBlockComesWholeInItsTimeOrNotAtAll) {
    Check({
        {"late but in time", {{10, {0x03}}, {1010, kBlock}}, {3}, "echo:03|block:34,12,14,02,05,0a,80"},
        {"after its time", {{10, {0x03}}, {1011, kBlock}}, {3}, "echo:03|abandon:block-late"},
        {"never came", {{10, {0x03}}, {1009, {}}, {1010, {}}}, {3}, "echo:03||abandon:block-late"},
        {"broken off, the rest after its time", {{10, {0x03, 0x10, 0x27, 0x14}}, {1200, {0x04, 0x05, 0x01, 0x02}}},
         {3}, "echo:03|abandon:block-late"},
        {"broken off, nothing more", {{10, {0x03, 0x10, 0x27, 0x14}}, {1010, {}}}, {3}, "echo:03|abandon:block-late"},
        // The window was busy: read at 1800, the bytes came at 10 and 73.
        {"came whole while the tool was busy",
         {{1800, {0x07, 0x10, 0x27, 0x14, 0x04, 0x12, 0x0A, 0x8A}, {10, 10, 10, 10, 73, 73, 73, 73}}}, {7},
         "echo:07 block:10,27,14,04,12,0a,8a"},
        {"came apart while the tool was busy",
         {{2500, {0x07, 0x10, 0x27, 0x14, 0x04, 0x12, 0x0A, 0x8A}, {10, 10, 10, 10, 1200, 1200, 1200, 1200}}}, {7},
         "echo:07 abandon:block-late"},
    });
}

// What was read is cut before the key's 1000 ms are checked: an echo that came at 1200 is handed
// out at 1500 instead of being reported as no-echo. Any echo ends the wait, since KeySent is told
// only the tick.
TEST(FrameCutter, AKeyWithNoAnswerAbandonsTheExchange) {
    Check({
        {"nothing came", {{10, {}, {}, false, true}, {1009, {}}, {1010, {}}}, {}, "||abandon:no-echo"},
        {"an echo that came late is still the panel's", {{10, {}, {}, false, true}, {1500, {0x05}, {1200}}}, {},
         "|echo:05"},
        {"any echo answers", {{10, {}, {}, false, true}, {20, {0x03}}, {2000, {}}}, {}, "|echo:03|"},
    });
}

TEST(FrameCutter, StartingOverReadsNothingOfTheOldExchange) {
    // Each case starts with a stray byte at 10: the line is drained until
    // it has been quiet for kQuietMs, key 1 goes out, and its echo counts
    // only alone.
    const uint32_t q = kQuietMs;
    // In the second case the bytes at 9 + q restart the quiet time, so key 1 moves from 10 + q to
    // 9 + 2q. In the fourth, the echo's tick 5 + q lies before the key sent at 10 + q, so it does
    // not count. In the fifth, the echo at 20 + q has stood alone by 20 + 2q, so the bytes of 30 +
    // 2q are frames, though read in the same look.
    Check({
        {"quiet at once", {{10, {0x00}}, {10 + q - 1, {}}, {10 + q, {}}, {20 + q, {0x01}}, {20 + 2 * q, {}}}, {},
         "abandon:stray||key1||instep"},
        {"the late rest keeps it draining",
         {{10, {0x00}}, {10 + q - 1, {0x05, 0x01, 0x11}}, {10 + q, {}}, {10 + 2 * q - 1, {}}, {10 + 2 * q, {}}}, {},
         "abandon:stray|||key1|"},
        {"an echo 1 with more behind it is part of something else",
         {{10, {0x00}}, {10 + q, {}}, {20 + q, {0x01, 0x12, 0x0C}}, {20 + 3 * q, {}}, {30 + 3 * q, {0x01}},
          {30 + 4 * q, {}}},
         {}, "abandon:stray|key1||||instep"},
        {"an echo 1 that came before the key",
         {{10, {0x00}}, {10 + q, {}}, {20 + q, {0x01}, {5 + q}}, {20 + 3 * q, {}}}, {}, "abandon:stray|key1||"},
        {"what comes after the echo 1 stood alone is read in step",
         {{10, {0x00}}, {10 + q, {}}, {20 + q, {0x01}}, {40 + 3 * q, {0x05, 0x04}, {30 + 2 * q, 30 + 2 * q}}}, {},
         "abandon:stray|key1||instep echo:05 echo:04"},
        {"a line error while starting: drained again",
         {{10, {0x00}}, {10 + q, {}}, {20 + q, {0x01}, {}, true}, {20 + 2 * q - 1, {}}, {20 + 2 * q, {}}}, {},
         "abandon:stray|key1|||key1"},
    });
}

TEST(FrameCutter, KeyOneIsTriedAFewTimesThenTheLinkWaitsForThePanel) {
    FrameCutter cutter;
    Frame f;
    Abandon why;
    cutter.Restart(0);
    uint32_t t = 0;
    int keys = 0;
    // Looks at every due time, as the window's timer does.
    for (int look = 0; look < 40; ++look) {
        // DueInMs is empty when nothing is timed, which ends the loop once the tries are used up;
        // the bound of 40 keeps a cutter that goes on timing from hanging the test.
        std::optional<uint32_t> due = cutter.DueInMs(t);
        if (!due) break;
        t += *due;
        for (Step s; (s = cutter.Next(t, &f, &why)) != Step::None;) keys += s == Step::SendKey1;
    }
    EXPECT_EQ(fpanel::kStartTries, keys);
    EXPECT_FALSE(cutter.DueInMs(t)) << "nothing more to time";
    // The panel answers at last (a person pressed key 1 on it).
    const uint8_t one = 1;
    // The echo comes 5000 ms after the last timed step and still starts the usual quiet time, so
    // the link gets in step without another key 1.
    const uint32_t came = t + 5000;
    cutter.Feed(&one, &came, 1);
    EXPECT_EQ(Step::None, cutter.Next(came, &f, &why));
    EXPECT_EQ(kQuietMs, cutter.DueInMs(came));
    EXPECT_EQ(Step::InStep, cutter.Next(came + kQuietMs, &f, &why));
    EXPECT_TRUE(cutter.InStep());
}

TEST(FrameCutter, AClosedPortReadsNothingUntilItOpens) {
    FrameCutter cutter;
    Frame f;
    Abandon why;
    const uint8_t bytes[] = {0x01, 0x02};
    const uint32_t came[] = {10, 10};
    // Never opened, then opened and closed again.
    for (int round = 0; round < 2; ++round) {
        // The first round has no Restart before it and the second follows Close; in both the bytes
        // are discarded and nothing is timed.
        cutter.Feed(bytes, came, 2);
        EXPECT_EQ(Step::None, cutter.Next(5000, &f, &why)) << round;
        EXPECT_FALSE(cutter.DueInMs(5000)) << round;
        // The quiet time counts from this tick, not from the bytes of tick 10.
        cutter.Restart(6000);
        EXPECT_EQ(kQuietMs, cutter.DueInMs(6000));
        EXPECT_EQ(Step::SendKey1, cutter.Next(6000 + kQuietMs, &f, &why)) << "what came while closed is gone";
        cutter.Close();
    }
}

TEST(FrameCutter, TicksWrap) {
    FrameCutter cutter;
    Frame f;
    Abandon why;
    // This is 256 ticks before the counter returns to 0. A plain comparison would put a tick after
    // the wrap before the start, so only unsigned differences give the right order.
    const uint32_t start = 0xFFFFFF00u;
    cutter.Restart(start);
    ASSERT_EQ(Step::SendKey1, cutter.Next(start + kQuietMs, &f, &why));
    const uint8_t one = 1;
    uint32_t came = start + kQuietMs + 10;
    cutter.Feed(&one, &came, 1);
    ASSERT_EQ(Step::InStep, cutter.Next(came + kQuietMs, &f, &why));  // past the wrap
    const uint8_t answer[] = {0x03, 0x34, 0x12, 0x14};
    const uint32_t at[] = {came + kQuietMs + 1, came + kQuietMs + 1, came + kQuietMs + 1, came + kQuietMs + 1};
    cutter.Feed(answer, at, 4);
    ASSERT_EQ(Step::Frame, cutter.Next(at[0], &f, &why));
    // Three of the block's seven bytes are already behind the echo. One tick before
    // kBlockTimeoutMs there is still no step, and exactly at it the exchange is abandoned.
    cutter.AwaitBlock(f);
    EXPECT_EQ(Step::None, cutter.Next(at[0], &f, &why));
    EXPECT_EQ(fpanel::kBlockTimeoutMs, cutter.DueInMs(at[0]));
    EXPECT_EQ(Step::None, cutter.Next(at[0] + fpanel::kBlockTimeoutMs - 1, &f, &why));
    EXPECT_EQ(Step::Abandoned, cutter.Next(at[0] + fpanel::kBlockTimeoutMs, &f, &why));
    EXPECT_EQ(Abandon::BlockLate, why);
}
