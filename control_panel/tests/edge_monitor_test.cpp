// Edge auto-hide and the screen-size watcher, driven by a scripted clock.
#include "panel/edge_monitor.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class FakeSlideHost : public SlideHost {
public:
    DWORD now = 0;
    bool cursorOnPanel = false;
    bool barVisible = true;
    int screenWidth = 1024;
    std::vector<RECT> moves;
    std::vector<size_t> raises;  // each raise: the number of moves made before it
    std::function<void()> onSleep;

    DWORD TickCount() override { return now; }
    void Sleep(DWORD ms) override {
        now += ms;
        if (onSleep) onSleep();
    }
    bool CursorOnPanel() override { return cursorOnPanel; }
    bool BarVisible() override { return barVisible; }
    int ScreenWidth() override { return screenWidth; }
    void MoveBar(const RECT& r) override { moves.push_back(r); }
    void RaiseBar() override { raises.push_back(moves.size()); }
};

const RECT kShownBar = {872, 109, 1024, 740};

struct Fixture {
    FakeSlideHost host;
    CSlideEdgeMonitor monitor{&host};
    Fixture() {
        monitor.SetBarRect(kShownBar);
        monitor.SetState(CSlideEdgeMonitor::Shown);
    }
    // Runs the slide loop on this thread until stopAt (fake ms).
    void RunUntil(DWORD stopAt, std::function<void()> script = nullptr) {
        host.onSleep = [this, stopAt, script]() {
            if (script) script();
            if (host.now >= stopAt) monitor.RequestStop();
        };
        monitor.SlideThreadProc();
    }
};

TEST(SlideEdge, CursorOnTheBarKeepsItShown) {
    Fixture f;
    f.host.cursorOnPanel = true;
    f.RunUntil(20000);
    EXPECT_TRUE(f.host.moves.empty());
    EXPECT_EQ(f.monitor.GetState(), CSlideEdgeMonitor::Shown);
}

TEST(SlideEdge, HidesThreeSecondsAfterShownTwoPixelsAtATime) {
    Fixture f;
    DWORD firstMove = 0;
    f.RunUntil(6000, [&]() {
        if (!f.host.moves.empty() && firstMove == 0) firstMove = f.host.now;
    });
    ASSERT_FALSE(f.host.moves.empty());
    // The first move comes once more than 3000 ms have passed.
    EXPECT_GT(firstMove, 3000u);
    EXPECT_LT(firstMove, 3010u);
    // 152 pixels in steps of 2 until the left edge reaches the old right edge.
    ASSERT_EQ(f.host.moves.size(), 76u);
    for (size_t i = 0; i < f.host.moves.size(); ++i) {
        EXPECT_EQ(f.host.moves[i].left, kShownBar.left + 2 * static_cast<LONG>(i + 1));
        EXPECT_EQ(f.host.moves[i].top, kShownBar.top);
    }
    EXPECT_EQ(f.host.moves.back().left, 1024);
    EXPECT_EQ(f.monitor.GetState(), CSlideEdgeMonitor::Hidden);
}

// The three seconds count from the moment the bar is free to leave: the
// cursor off it and the window shown.
TEST(SlideEdge, IdleTimeCountsFromTheCursorLeavingAndTheBarShowing) {
    struct Case {
        const char* what;
        DWORD cursorOnUntil;  // fake ms
        DWORD visibleFrom;
        DWORD freeAt;  // the idle time starts here
    } cases[] = {
        {"cursor away, shown", 0, 0, 0},
        {"cursor rests on the bar, then leaves", 5000, 0, 5000},
        {"cursor leaves just before the three seconds end", 2990, 0, 2990},
        {"window still hidden behind a start-up message box", 0, 4000, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        DWORD firstMove = 0;
        f.RunUntil(c.freeAt + 6000, [&]() {
            f.host.cursorOnPanel = f.host.now < c.cursorOnUntil;
            f.host.barVisible = f.host.now >= c.visibleFrom;
            if (!f.host.moves.empty() && firstMove == 0) firstMove = f.host.now;
        });
        // The cursor is looked for every kCursorLookMs: the last look that
        // saw the bar in use may lie that much before it became free.
        ASSERT_NE(firstMove, 0u);
        EXPECT_GT(firstMove, c.freeAt + 3000 - CSlideEdgeMonitor::kCursorLookMs);
        EXPECT_LE(firstMove, c.freeAt + 3000 + CSlideEdgeMonitor::kCursorLookMs);
    }
}

TEST(SlideEdge, ReportDuringTheSlidePutsTheBarBack) {
    Fixture f;
    bool reported = false;
    f.RunUntil(3500, [&]() {
        if (!reported && f.host.moves.size() == 10) {
            reported = true;
            POINT pt = {1023, 400};
            f.monitor.OnEdgeMouseMove(&pt);  // inside the bar moved 5 px left: shown at once
        }
    });
    ASSERT_TRUE(reported);
    // The report moved it back itself, and the thread ended the slide there.
    RECT last = f.host.moves.back();
    EXPECT_EQ(last.right, 1024);
    EXPECT_EQ(last.left, 872);
    EXPECT_EQ(f.monitor.GetState(), CSlideEdgeMonitor::Shown);
    EXPECT_LT(f.host.moves.size(), 20u);
}

// Windows activated while the bar was away may lie over its place: every
// way back to the edge raises the bar first, the slide's steps never do.
TEST(SlideEdge, ComingBackRaisesTheBarBeforeItMoves) {
    struct Case {
        const char* name;
        size_t reportAfterMoves;  // slide steps made when the report comes
        POINT at;
    } cases[] = {
        {"report on the bar during the slide", 10, {1023, 400}},
        {"report at the edge while hidden", 76, {1023, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        bool reported = false;
        f.RunUntil(5000, [&]() {
            if (!reported && f.host.moves.size() == c.reportAfterMoves) {
                reported = true;
                f.monitor.OnEdgeMouseMove(&c.at);
            }
        });
        ASSERT_TRUE(reported);
        size_t back = 0;
        for (size_t i = 1; i < f.host.moves.size(); ++i)
            if (f.host.moves[i].left == kShownBar.left && f.host.moves[i - 1].left != kShownBar.left) back = i;
        ASSERT_NE(back, 0u) << "the bar never came back";
        ASSERT_FALSE(f.host.raises.empty());
        EXPECT_EQ(f.host.raises.front(), back);
        for (size_t r : f.host.raises) {
            ASSERT_LT(r, f.host.moves.size());
            EXPECT_EQ(f.host.moves[r].left, kShownBar.left) << "raised before move " << r;
        }
    }
}

TEST(SlideEdge, ReportWhileHiddenShowsWithinAMillisecond) {
    Fixture f;
    DWORD reportAt = 0, backAt = 0;
    f.RunUntil(8000, [&]() {
        if (reportAt == 0 && f.monitor.GetState() == CSlideEdgeMonitor::Hidden && f.host.now > 4000) {
            reportAt = f.host.now;
            POINT pt = {1023, 5};  // at the edge, but above the bar
            f.monitor.OnEdgeMouseMove(&pt);
            EXPECT_EQ(f.host.moves.back().left, 1024);  // not moved by the report itself
        }
        if (reportAt && !backAt && f.host.moves.back().right == 1024) {
            backAt = f.host.now;
            EXPECT_EQ(f.host.moves.back().left, 872);
        }
    });
    ASSERT_NE(reportAt, 0u);
    ASSERT_NE(backAt, 0u);
    EXPECT_LE(backAt - reportAt, 1u);
    // Shown again, it hides again once the idle time has passed.
    EXPECT_EQ(f.monitor.GetState(), CSlideEdgeMonitor::Hidden);
}

// The thread's move back to the edge waits for the window's thread, which
// handles a screen-size report first: the bar ends at the new place.
TEST(SlideEdge, PlacementDuringTheMoveBackWins) {
    struct PlacingHost : FakeSlideHost {
        std::function<void()> onMove;
        void MoveBar(const RECT& r) override {
            FakeSlideHost::MoveBar(r);
            if (onMove) onMove();
        }
    };
    const RECT placed = {872, 109, 1024, 740};
    bool placedOnce = false;
    PlacingHost host;
    CSlideEdgeMonitor monitor(&host);
    monitor.SetBarRect({1024, 99, 1176, 730});
    host.onMove = [&]() {
        if (placedOnce) return;
        placedOnce = true;
        monitor.SetBarRect(placed);  // the report's handler moved the window itself
    };
    monitor.SetState(CSlideEdgeMonitor::Shown);
    monitor.ShowPanelAtEdge();
    ASSERT_TRUE(placedOnce);
    ASSERT_FALSE(host.moves.empty());
    RECT last = host.moves.back();
    EXPECT_TRUE(EqualRect(&last, &placed)) << last.left << "," << last.top;
    RECT kept = monitor.BarRect();
    EXPECT_TRUE(EqualRect(&kept, &placed));
}

TEST(SlideEdge, ReportsWithoutDataOrWhileShownChangeNothing) {
    Fixture f;
    f.monitor.SetState(CSlideEdgeMonitor::Hidden);
    f.monitor.OnEdgeMouseMove(nullptr);
    EXPECT_EQ(f.monitor.GetState(), CSlideEdgeMonitor::Hidden);
    f.monitor.SetState(CSlideEdgeMonitor::Shown);
    POINT pt = {1023, 400};
    f.monitor.OnEdgeMouseMove(&pt);
    EXPECT_TRUE(f.host.moves.empty());
}

TEST(SlideEdge, StopIsSeenInEveryState) {
    // While waiting, while sliding and while hidden.
    for (DWORD stopAt : {1000u, 3050u, 5000u}) {
        Fixture f;
        f.RunUntil(stopAt);
        EXPECT_LT(f.host.now, stopAt + 5) << stopAt;
    }
}

TEST(SlideEdge, RealThreadStartsAndStops) {
    class IdleHost : public SlideHost {
    public:
        DWORD TickCount() override { return GetTickCount(); }
        void Sleep(DWORD ms) override { ::Sleep(ms); }
        bool CursorOnPanel() override { return true; }
        bool BarVisible() override { return true; }
        int ScreenWidth() override { return 1024; }
        void MoveBar(const RECT&) override {}
        void RaiseBar() override {}
    } host;
    CSlideEdgeMonitor m(&host);
    m.SetState(CSlideEdgeMonitor::Shown);
    ASSERT_TRUE(m.Start());
    ::Sleep(20);
    EXPECT_TRUE(m.Stop());
}

class FakeResolutionHost : public ResolutionHost {
public:
    SIZE size = {1024, 768};
    std::vector<SIZE> reports;
    int sleeps = 0;
    std::function<void()> onSleep;
    SIZE ScreenSize() override { return size; }
    void Report(HWND, UINT message, int w, int h) override {
        EXPECT_EQ(message, 0x488u);
        reports.push_back({w, h});
    }
    void Sleep(DWORD ms) override {
        EXPECT_EQ(ms, 100u);
        ++sleeps;
        if (onSleep) onSleep();
    }
};

TEST(ResolutionWatch, FirstPassReportsThenOnlyChanges) {
    FakeResolutionHost host;
    CResolutionNotification n(&host);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    host.onSleep = [&]() {
        if (host.sleeps == 5) host.size = {1280, 1024};
        if (host.sleeps == 10) {
            n.RequestStop();
            SetEvent(done);
        }
    };
    ASSERT_TRUE(n.Start(nullptr, 0x488));
    ASSERT_EQ(WaitForSingleObject(done, 60000), WAIT_OBJECT_0);
    EXPECT_TRUE(n.Stop());
    CloseHandle(done);
    ASSERT_EQ(host.reports.size(), 2u);
    EXPECT_EQ(host.reports[0].cx, 1024);
    EXPECT_EQ(host.reports[0].cy, 768);
    EXPECT_EQ(host.reports[1].cx, 1280);
    EXPECT_EQ(host.reports[1].cy, 1024);
}

}  // namespace
