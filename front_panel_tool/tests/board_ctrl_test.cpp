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

    Receive({5});
    EXPECT_EQ(1, host.state.sel[0]);
    EXPECT_TRUE(host.link);
    EXPECT_FALSE(host.keysDisabled);
    EXPECT_EQ(1, host.redraws);
}

TEST_F(Drevik, EmptyReadAndIgnoredBytesChangeNothing) {
    At(1, 2, 3);
    host.keysDisabled = true;
    board.OnReceive(&host.state);
    Receive({0x32, 0x27, 0x00});
    EXPECT_EQ(0, host.redraws);
    EXPECT_TRUE(host.keysDisabled);
    EXPECT_EQ(1, host.state.level);
}

TEST_F(Drevik, EveryFrameOfAReadIsHandledInOrder) {
    // Two echoes in one read move twice; a base clock followed by an echo
    // in one read keeps both.
    At(0, 1);
    Receive({5, 5});
    EXPECT_EQ(3, host.state.sel[0]);
    At(2, 2, 0, 0);
    Receive({0x11, 0x34, 0x12, 0x02});
    EXPECT_DOUBLE_EQ(46.6, board.Values().clockMHz);
    EXPECT_EQ(1, host.state.level);
    EXPECT_EQ(0, Requests(kMsgRemoteSet)) << "not in apply mode";
}

TEST_F(Drevik, FramesSplitOverReadsAreJoined) {
    At(2, 2, 1, 1);
    Receive({4});
    ASSERT_TRUE(host.flags.ApplyMode);
    Receive({0x12});
    EXPECT_EQ(0u, host.tools.requests.size());
    EXPECT_NE(INFINITE, board.PendingFrameDueIn());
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
    ASSERT_EQ(6u, host.tools.requests.size());
    EXPECT_EQ(1, host.tools.requests[0].wParam);
    EXPECT_EQ(10000, host.tools.requests[0].lParam);
    const LPARAM rails[5] = {0x140000, 0x060007, 0x080001, 0x0C0003, 0x180002};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(kMsgRemoteSet, host.tools.requests[i + 1].message) << i;
        EXPECT_EQ(rails[i], host.tools.requests[i + 1].lParam) << i;
    }
}

TEST_F(Drevik, BlockThatStopsShortIsDroppedWithABox) {
    At(0, 4);
    board.OnKey6(&host.state);
    Receive({6, 0x10, 0x27, 20, 4});
    EXPECT_EQ(1, host.redraws) << "the echo";
    DWORD due = board.PendingFrameDueIn();
    EXPECT_EQ(kBlockTimeoutMs, due) << "timed from its echo";
    host.now += due - 1;
    board.OnReceive(&host.state);
    EXPECT_EQ(0, host.transmitErrors) << "not yet";
    host.now += 1;
    board.OnReceive(&host.state);
    EXPECT_EQ(1, host.transmitErrors);
    EXPECT_FALSE(host.flags.ExpectBlock);
    EXPECT_FALSE(host.flags.ApplyMode);
    EXPECT_TRUE(host.tools.requests.empty()) << "nothing of it reaches the overclocking tool";
    EXPECT_EQ(INFINITE, board.PendingFrameDueIn());
    // What comes next is read by its own kind again.
    Receive({1});
    EXPECT_EQ(0, host.state.level);
    EXPECT_TRUE(host.tools.requests.empty());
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

TEST_F(Drevik, LinkIsServedWhileTheBoxIsUp) {
    At(0, 4);
    host.onKey = [this](PanelKeyCode key) { host.ArriveAt(host.now + 20, {key}); };
    board.OnKey6(&host.state);
    host.now += 20;
    host.Arrive({0x10, 0x27, 20, 4});
    board.OnReceive(&host.state);
    // The box's loop hands the notices over: the echo of the key 1 that
    // starts the link over, then the echo of a key a person pressed.
    int seenWhileUp = 0;
    host.whileBoxUp = [&] {
        host.now += 20;
        board.OnReceive(&host.state);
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
    EXPECT_TRUE(host.tools.requests.empty());
}

TEST_F(Drevik, LostBlockStartsTheLinkOverFromHome) {
    // Whatever came in place of the announced block, when it is given up
    // the panel and the tool both go home and the keys come back with the
    // panel's answer. One box each time, nothing taken for values.
    struct Case {
        const char* what;
        std::function<void()> meanwhile;  // between the echo of key 3 and the block's deadline
        std::vector<uint8_t> keys;        // written, key 3 and key 1 aside
    };
    const Case cases[] = {
        {"nothing at all", [] {}, {}},
        {"the echo of a key clicked at once",
         [this] {
             host.now += 200;
             board.OnKey5(&host.state);
             host.now += 30;
             board.OnReceive(&host.state);
         },
         {5}},
        {"the echo of a key a person pressed at the panel",
         [this] {
             host.now += 100;
             host.Arrive({5});
             board.OnReceive(&host.state);
         },
         {}},
        {"a block broken off",
         [this] {
             host.Arrive({0x10, 0x27, 0x14});
             board.OnReceive(&host.state);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        At(0, 2);
        host.written.clear();
        host.transmitErrors = 0;
        host.input.clear();
        host.onKey = [this](PanelKeyCode key) { host.ArriveAt(host.now + 20, {key}); };
        board.OnKey3(&host.state);
        host.now += 20;
        board.OnReceive(&host.state);
        ASSERT_TRUE(host.flags.ExpectBlock);
        ASSERT_EQ(1, host.state.level);
        const uint32_t due = host.now + kBlockTimeoutMs;
        c.meanwhile();
        EXPECT_EQ(0, host.transmitErrors) << "not before its time";
        host.now = due;
        board.OnReceive(&host.state);
        EXPECT_EQ(1, host.transmitErrors);
        EXPECT_FALSE(host.flags.ExpectBlock);
        EXPECT_FALSE(host.flags.ApplyMode);
        std::vector<uint8_t> written = {3};
        written.insert(written.end(), c.keys.begin(), c.keys.end());
        written.push_back(1);
        EXPECT_EQ(written, host.written);
        EXPECT_FALSE(host.link) << "until the panel answers";
        host.now += 20;
        board.OnReceive(&host.state);
        EXPECT_TRUE(host.link);
        EXPECT_FALSE(host.keysDisabled);
        EXPECT_EQ(0, host.state.level);
        EXPECT_EQ(0, host.state.sel[0]);
        EXPECT_EQ(1, host.transmitErrors);
        EXPECT_TRUE(host.tools.requests.empty());
    }
}

TEST_F(Drevik, ClosedPortForgetsWhatWasOnItsWay) {
    // A suspend between an echo and its block: the resume's key 1 is
    // answered by an echo, not taken for the block.
    At(0, 2);
    Receive({3, 0x10, 0x27});
    ASSERT_TRUE(host.flags.ExpectBlock);
    board.OnLinkClosed();
    EXPECT_FALSE(host.flags.ExpectBlock);
    EXPECT_EQ(INFINITE, board.PendingFrameDueIn());
    Receive({1});
    EXPECT_EQ(0, host.state.level);
    EXPECT_EQ(0, host.transmitErrors);
    EXPECT_TRUE(host.tools.requests.empty());
}

TEST_F(Drevik, LateRestOfAValueFrameIsNoBox) {
    At(2, 2, 1, 1);
    Receive({0x12});
    host.now += 600;
    Receive({0x03});  // the first byte is stale: this is a new frame
    EXPECT_EQ(0, host.transmitErrors);
    EXPECT_TRUE(host.tools.requests.empty());
    EXPECT_EQ(2, host.state.level) << "echo 3 on a value moves nothing";
}

TEST_F(Drevik, FanFrames) {
    At(2, 5, 0, 0);
    Receive({0x31, 0xC8});
    ASSERT_EQ(1u, host.tools.requests.size());
    EXPECT_EQ(0x2007F, host.tools.requests[0].lParam);
    EXPECT_EQ(127, board.Values().duty);
    Receive({0x33});
    EXPECT_EQ(1, host.state.mark);
    EXPECT_EQ(0, host.tools.requests[1].lParam);

    // The monitor tool absent: no save mark, the duty kept.
    host.state.mark = 0;
    host.tools.monitor = false;
    Receive({0x33, 0x31, 0x10});
    EXPECT_EQ(0, host.state.mark);
    EXPECT_EQ(127, board.Values().duty);
    EXPECT_EQ(2u, host.tools.requests.size());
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
    board.OnKey1(&host.state);
    board.OnKey3(&host.state);
    board.OnKey2(&host.state);
    EXPECT_EQ((std::vector<uint8_t>{1, 2}), host.written);
    host.Arrive({1, 2, 0x11, 0x34});
    board.OnReceive(&host.state);
    EXPECT_TRUE(host.input.empty());
    EXPECT_FALSE(host.link);
    EXPECT_EQ(0, host.redraws);
    EXPECT_EQ(0, host.state.level);
}

TEST(BoardObject, ByBoardType) {
    FakeHost host;
    EXPECT_NE(nullptr, dynamic_cast<CTamrelCtrl*>(CreateBoardObject(1, &host).get()));
    EXPECT_NE(nullptr, dynamic_cast<CDrevikCtrl*>(CreateBoardObject(2, &host).get()));
    for (uint32_t type : {0u, 3u, 4u, 0xFFFFFFFFu}) EXPECT_EQ(nullptr, CreateBoardObject(type, &host)) << type;
}
