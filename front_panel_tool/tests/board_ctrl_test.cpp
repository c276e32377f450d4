// The board objects between the keys, the panel's input and the other tools.
#include <gtest/gtest.h>

#include <functional>

#include "fake_host.h"
#include "front_panel/board_ctrl.h"

using namespace fpanel;
using fpanel_test::FakeHost;

namespace {

class Drevik : public testing::Test {
protected:
    FakeHost host;
    CDrevikCtrl board{&host};

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Linked()); }

    // The port opened and the panel answered key 1: in step on the clock page.
    void Linked() {
        board.OnLinkOpened(&host.state);
        EXPECT_FALSE(host.link);
        EXPECT_TRUE(host.keysDisabled);
        ASSERT_NO_FATAL_FAILURE(StartOver());
    }
    // From a drain: the line quiet, key 1 and its echo on its own.
    void StartOver() {
        host.written.clear();
        WaitDue();
        ASSERT_EQ(std::vector<uint8_t>{1}, host.written) << "key 1 once the line is quiet";
        EXPECT_FALSE(host.link);
        host.now += 15;
        Receive({1});
        EXPECT_FALSE(host.link) << "not before it stood alone";
        WaitDue();
        EXPECT_TRUE(host.link);
        EXPECT_FALSE(host.keysDisabled);
        EXPECT_EQ(0, host.state.level);
        EXPECT_EQ(0, host.state.sel[0]);
        host.written.clear();
        host.redraws = 0;
    }
    // Lets time pass to what the link waits for next, as the window's timer does.
    void WaitDue() {
        DWORD due = board.PendingFrameDueIn();
        ASSERT_NE(INFINITE, due) << "nothing is timed";
        host.now += due;
        board.OnReceive(&host.state);
    }
    void Receive(std::initializer_list<uint8_t> bytes) {
        host.Arrive(bytes);
        board.OnReceive(&host.state);
    }
    void At(int level, int page, int s1 = 0, int s2 = 0, int s3 = 0) {
        host.state = PanelMenuState{};
        host.state.level = level;
        host.state.sel[0] = page;
        host.state.sel[1] = s1;
        host.state.sel[2] = s2;
        host.state.sel[3] = s3;
    }
    int Requests(UINT message) {
        int n = 0;
        for (const fpanel_test::Request& r : host.tools.requests) n += r.message == message;
        return n;
    }
    // The exchange was abandoned: one box, nothing of it applied, and the
    // link starts over from home.
    void ExpectStartedOver(size_t requestsBefore) {
        EXPECT_EQ(1, host.transmitErrors);
        EXPECT_FALSE(host.flags.ExpectBlock);
        EXPECT_FALSE(host.flags.ApplyMode);
        EXPECT_FALSE(host.link);
        EXPECT_TRUE(host.keysDisabled);
        EXPECT_EQ(requestsBefore, host.tools.requests.size()) << "a broken exchange reached another tool";
        ASSERT_NO_FATAL_FAILURE(StartOver());
        EXPECT_EQ(requestsBefore, host.tools.requests.size());
    }
};

}  // namespace

TEST_F(Drevik, KeySendersGoOnlyWhereThePanelCanMove) {
    At(0, 0);
    host.state.mark = 1;
    board.OnKey4(&host.state);  // nothing to the left of the clock page
    EXPECT_TRUE(host.written.empty());
    EXPECT_EQ(0, host.state.mark) << "the save mark goes with any key";
    EXPECT_TRUE(host.link);
    board.OnKey5(&host.state);
    ASSERT_EQ(1u, host.written.size());
    EXPECT_EQ(5, host.written[0]);
    EXPECT_EQ(5, host.state.tx);
    EXPECT_FALSE(host.link);
    EXPECT_TRUE(host.keysDisabled) << "until the panel answers";
    EXPECT_EQ(0, host.state.sel[0]) << "the copy moves on the echo only";

    host.now += 10;
    Receive({5});
    EXPECT_EQ(1, host.state.sel[0]);
    EXPECT_TRUE(host.link);
    EXPECT_FALSE(host.keysDisabled);
    EXPECT_EQ(1, host.redraws);
    EXPECT_EQ(INFINITE, board.PendingFrameDueIn()) << "nothing awaited";
}

TEST_F(Drevik, EmptyReadChangesNothing) {
    At(1, 2, 3);
    board.OnReceive(&host.state);
    EXPECT_EQ(0, host.redraws);
    EXPECT_FALSE(host.keysDisabled);
    EXPECT_EQ(1, host.state.level);
}

TEST_F(Drevik, EveryFrameOfAReadIsHandledInOrder) {
    // Two echoes in one read move twice; a base clock behind its echo and
    // another echo in one read are both taken.
    At(0, 1);
    Receive({5, 5});
    EXPECT_EQ(3, host.state.sel[0]);
    At(2, 2, 0, 0);
    Receive({0x03, 0x11, 0x34, 0x12, 0x02});
    EXPECT_DOUBLE_EQ(46.6, board.Values().clockMHz);
    EXPECT_EQ(1, host.state.level);
    EXPECT_EQ(0, Requests(kMsgRemoteSet)) << "not in apply mode";
    EXPECT_EQ(0, host.transmitErrors);
}

TEST_F(Drevik, FramesSplitOverReadsAreJoined) {
    At(2, 2, 1, 1);
    Receive({4});
    ASSERT_TRUE(host.flags.ApplyMode);
    Receive({0x12});
    EXPECT_EQ(0u, host.tools.requests.size());
    EXPECT_EQ(kAnswerTimeoutMs, board.PendingFrameDueIn());
    host.now += 200;
    Receive({0x14});
    ASSERT_EQ(1u, host.tools.requests.size());
    EXPECT_EQ(kMsgRemoteSet, host.tools.requests[0].message);
    EXPECT_EQ(0x140000, host.tools.requests[0].lParam);
    EXPECT_FALSE(host.flags.ApplyMode) << "a value applies once";
    EXPECT_EQ(INFINITE, board.PendingFrameDueIn());
}

TEST_F(Drevik, QuickLoadAppliesTheBlockThatFollows) {
    At(1, 1, 2);
    board.OnKey7(&host.state);
    Receive({7, 0x10, 0x27, 20, 4, 8, 12, 0x8A});
    EXPECT_EQ(4, host.state.sel[0]);
    EXPECT_EQ(1, host.state.sel[1]);
    EXPECT_EQ(3, host.state.level);
    EXPECT_FALSE(host.flags.ExpectBlock);
    EXPECT_FALSE(host.flags.ApplyMode);
    EXPECT_FALSE(host.keysDisabled);
    ASSERT_EQ(6u, host.tools.requests.size());
    EXPECT_EQ(1, host.tools.requests[0].wParam);
    EXPECT_EQ(10000, host.tools.requests[0].lParam);
    const LPARAM rails[5] = {0x140000, 0x060007, 0x080001, 0x0C0003, 0x180002};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(kMsgRemoteSet, host.tools.requests[i + 1].message) << i;
        EXPECT_EQ(rails[i], host.tools.requests[i + 1].lParam) << i;
    }
}

TEST_F(Drevik, NoKeyGoesOutWhileABlockIsAwaited) {
    // Its echo would be taken for a byte of the block.
    At(0, 2);
    board.OnKey3(&host.state);
    host.now += 10;
    Receive({3, 0x10, 0x27});
    EXPECT_TRUE(host.link);
    EXPECT_TRUE(host.keysDisabled);
    host.written.clear();
    for (int key = 1; key <= 8; ++key) board.OnKey(key, &host.state);
    EXPECT_TRUE(host.written.empty());
    Receive({20, 4, 8, 12, 0x8A});
    EXPECT_FALSE(host.keysDisabled) << "the block came";
    EXPECT_EQ(5, Requests(kMsgQueryRail));
    board.OnKey5(&host.state);
    EXPECT_EQ(std::vector<uint8_t>{5}, host.written);
}

TEST_F(Drevik, BlockThatCameWholeWhileTheWindowWasBusyIsApplied) {
    // Keys 7 and 8 in a row: each rail the overclocking tool applies takes
    // it 300 ms. The second block's rest comes 63 ms after its head, long
    // before the tool is done with the first block.
    host.tools.answer = [this](UINT, WPARAM, LPARAM l) {
        host.now += 300;
        return static_cast<LRESULT>(1000 + 10 * ((l >> 16) & 0xFF));
    };
    At(0, 0);
    const uint32_t t0 = host.now;
    host.ArriveAt(t0, {7, 0xB4, 0x37, 20, 4, 8, 12, 0x8A, 8, 0x10, 0x27, 0x14});
    host.ArriveAt(t0 + 63, {0x04, 0x12, 0x0a, 0x8a});
    board.OnReceive(&host.state);
    EXPECT_EQ(0, host.transmitErrors);
    EXPECT_FALSE(host.flags.ExpectBlock);
    EXPECT_FALSE(host.flags.ApplyMode);
    EXPECT_EQ(INFINITE, board.PendingFrameDueIn());
    const LPARAM applied[12] = {14260, 0x140000, 0x060007, 0x080001, 0x0C0003, 0x180002,
                                10000, 0x140000, 0x060007, 0x120001, 0x0A0003, 0x180002};
    ASSERT_EQ(12u, host.tools.requests.size());
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(kMsgRemoteSet, host.tools.requests[i].message) << i;
        EXPECT_EQ(i % 6 == 0 ? 1u : 0u, host.tools.requests[i].wParam) << i;
        EXPECT_EQ(applied[i], host.tools.requests[i].lParam) << i;
    }
    EXPECT_EQ(4, host.state.sel[0]);
    EXPECT_EQ(2, host.state.sel[1]) << "Turbo2";
}

TEST_F(Drevik, BrokenExchangesAreAbandonedAndTheLinkStartsOver) {
    // Whatever breaks an exchange, nothing of it is applied or forwarded,
    // the box comes once, and key 1 goes out only once the line is quiet:
    // what comes meanwhile (the rest of what broke) is read as nothing.
    struct Case {
        const char* what;
        std::function<void()> breakIt;  // from page 2 of level 0, in step
    };
    const Case cases[] = {
        {"a block later than its limit: its head taken as a quick key before",
         [this] {
             Receive({3});
             ASSERT_TRUE(host.flags.ExpectBlock);
             host.now += kBlockTimeoutMs;
             board.OnReceive(&host.state);
             host.now += 50;  // it comes while the line drains
             Receive({0x08, 0x39, 0x0C, 0xFE, 0x05, 0x0A, 0x80});
         }},
        {"a block that never comes", [this] {
             Receive({3});
             host.now += kBlockTimeoutMs;
             board.OnReceive(&host.state);
         }},
        {"a block broken off, then an echo of a key pressed at the panel in time",
         [this] {
             Receive({3, 0x10, 0x27, 0x14});
             host.now += kBlockTimeoutMs + 1;
             Receive({0x05, 0x04, 0x01, 0x02});
         }},
        {"a line error on the echo that announces the block: 0x33 and 0x05 in its rest",
         [this] {
             host.LineErrorAt(host.now);
             Receive({0x00, 0xF4, 0x33, 0x0C, 0xFE, 0x05, 0x0A, 0x80});
         }},
        {"an echo that became a byte that starts no frame",
         [this] { Receive({0x00, 0xF4, 0x33, 0x0C, 0xFE, 0x05, 0x0A, 0x80}); }},
        {"a line error inside the block",
         [this] {
             Receive({3, 0x10, 0x27});
             host.LineErrorAt(host.now);
             Receive({0x14, 0x04, 0x08, 0x0C, 0x8A});
         }},
        {"a value frame with no echo before it", [this] { Receive({0x12, 0x0C}); }},
        {"a frame whose rest comes after the answer's time",
         [this] {
             Receive({0x05, 0x11, 0x34});
             host.now += kAnswerTimeoutMs + 1;
             Receive({0x12});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.now += 5000;  // well after the last answer
        At(0, 2);
        host.transmitErrors = 0;
        host.input.clear();
        host.lineErrors.clear();
        const size_t before = host.tools.requests.size();
        c.breakIt();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(ExpectStartedOver(before));
        // The next key is handled in step.
        board.OnKey5(&host.state);
        host.now += 10;
        Receive({5});
        EXPECT_EQ(1, host.state.sel[0]);
        EXPECT_TRUE(host.link);
        EXPECT_EQ(1, host.transmitErrors);
    }
}

TEST_F(Drevik, LinkIsServedWhileTheBoxIsUp) {
    At(0, 4);
    host.onKey = [this](PanelKeyCode key) { host.ArriveAt(host.now + 20, {key}); };
    board.OnKey6(&host.state);
    host.now += 20;
    host.Arrive({0x10, 0x27, 20, 4});
    board.OnReceive(&host.state);
    // The box's loop hands the notices over: the line goes quiet, key 1
    // goes out and is answered, then a person presses a key at the panel.
    int seenWhileUp = -1;
    host.whileBoxUp = [&] {
        WaitDue();  // key 1
        host.now += 20;
        board.OnReceive(&host.state);
        WaitDue();  // its echo stood alone
        EXPECT_TRUE(host.link) << "linked again while the box is up";
        host.Arrive({5});
        board.OnReceive(&host.state);
        seenWhileUp = host.state.sel[0];
    };
    host.now += kBlockTimeoutMs;
    board.OnReceive(&host.state);
    EXPECT_EQ(1, host.transmitErrors) << "one box";
    EXPECT_EQ(1, seenWhileUp);
    EXPECT_EQ(0, host.state.level);
    EXPECT_EQ(1, host.state.sel[0]);
    EXPECT_EQ((std::vector<uint8_t>{6, 1}), host.written);
    EXPECT_TRUE(host.tools.requests.empty());
}

TEST_F(Drevik, SilentPanelShowsAsNotConnectedWithoutABox) {
    At(0, 1);
    board.OnKey5(&host.state);
    host.written.clear();
    WaitDue();
    EXPECT_FALSE(host.link);
    EXPECT_EQ(0, host.transmitErrors);
    // Key 1 a few times, then the link only listens.
    for (int i = 0; i < 20 && board.PendingFrameDueIn() != INFINITE; ++i) WaitDue();
    EXPECT_EQ(std::vector<uint8_t>(kStartTries, 1), host.written);
    EXPECT_EQ(INFINITE, board.PendingFrameDueIn());
    EXPECT_EQ(1, host.state.sel[0]) << "the copy keeps its place while nothing is known";
    // A person presses key 1 at the panel: both home, the keys work.
    host.now += 5000;
    Receive({1});
    WaitDue();
    EXPECT_TRUE(host.link);
    EXPECT_EQ(0, host.state.sel[0]);
    EXPECT_EQ(0, host.transmitErrors);
}

TEST_F(Drevik, PortThatOpensAgainStartsOver) {
    // A suspend between an echo and its block, or a resume while the port
    // was open: the block is not awaited any more, and the resume's key 1
    // is answered by an echo that is not taken for it.
    At(0, 2);
    Receive({3, 0x10, 0x27});
    ASSERT_TRUE(host.flags.ExpectBlock);
    board.OnLinkClosed();
    EXPECT_FALSE(host.flags.ExpectBlock);
    EXPECT_FALSE(host.link);
    EXPECT_TRUE(host.keysDisabled);
    EXPECT_EQ(INFINITE, board.PendingFrameDueIn());
    const int redraws = host.redraws;
    Receive({0x14, 0x04});
    EXPECT_EQ(redraws, host.redraws) << "a closed port reads nothing";
    board.OnLinkOpened(&host.state);
    Receive({0x08, 0x0C, 0x8A, 0x01});
    ASSERT_NO_FATAL_FAILURE(StartOver());

    At(0, 2);
    Receive({7});
    ASSERT_TRUE(host.flags.ExpectBlock);
    board.OnLinkOpened(&host.state);
    EXPECT_FALSE(host.flags.ExpectBlock);
    host.now += 50;
    Receive({0x01, 0xA4, 0x38, 0x14, 0x04, 0x08, 0x0C, 0x8A});
    ASSERT_NO_FATAL_FAILURE(StartOver());
    EXPECT_EQ(0, host.transmitErrors);
    EXPECT_TRUE(host.tools.requests.empty());
}

TEST_F(Drevik, FanFrames) {
    At(1, 5, 0);
    Receive({3, 0x31, 0xC8});
    ASSERT_EQ(1u, host.tools.requests.size());
    EXPECT_EQ(0x2007F, host.tools.requests[0].lParam);
    EXPECT_EQ(127, board.Values().duty);
    Receive({2});
    Receive({5});
    Receive({3, 0x33});
    EXPECT_EQ(1, host.state.mark);
    EXPECT_EQ(0, host.tools.requests[1].lParam);

    // The monitor tool absent: no save mark, the duty kept.
    host.state.mark = 0;
    host.tools.monitor = false;
    Receive({4, 0x33, 0x31, 0x10});
    EXPECT_EQ(0, host.state.mark);
    EXPECT_EQ(127, board.Values().duty);
    EXPECT_EQ(2u, host.tools.requests.size());
    EXPECT_EQ(0, host.transmitErrors);
}

TEST_F(Drevik, EchoClearsTheSaveMarkBeforeItMoves) {
    At(2, 3, 0, 6);
    Receive({3});
    EXPECT_EQ(1, host.state.mark);
    Receive({4});
    EXPECT_EQ(0, host.state.mark);
    EXPECT_EQ(5, host.state.sel[2]);
}

TEST(Tamrel, SendsKeysOneAndTwoAndDropsTheAnswers) {
    FakeHost host;
    CTamrelCtrl board(&host);
    board.OnLinkOpened(&host.state);
    board.OnKey3(&host.state);
    board.OnKey2(&host.state);
    EXPECT_EQ((std::vector<uint8_t>{1, 2}), host.written);
    host.Arrive({1, 2, 0x11, 0x34});
    board.OnReceive(&host.state);
    EXPECT_TRUE(host.input.empty());
    EXPECT_FALSE(host.link);
    EXPECT_EQ(0, host.redraws);
    EXPECT_EQ(0, host.state.level);
    // The panel taken as absent: a resume sends nothing.
    board.OnLinkOpened(&host.state);
    EXPECT_EQ((std::vector<uint8_t>{1, 2}), host.written);
}

TEST(BoardObject, ByBoardType) {
    FakeHost host;
    EXPECT_NE(nullptr, dynamic_cast<CTamrelCtrl*>(CreateBoardObject(1, &host).get()));
    EXPECT_NE(nullptr, dynamic_cast<CDrevikCtrl*>(CreateBoardObject(2, &host).get()));
    for (uint32_t type : {0u, 3u, 4u, 0xFFFFFFFFu}) EXPECT_EQ(nullptr, CreateBoardObject(type, &host)) << type;
}
