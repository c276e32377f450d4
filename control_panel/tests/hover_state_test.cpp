// Hover state and the animation loop, driven by a scripted host.
#include "panel/hover_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

const bool kAll[bar::kSlotCount] = {true, true, true, true, true, true};

// Regions as slot sets: the point is "in" the slots listed.
struct Point {
    std::vector<int> idle;
    std::vector<int> hover;
};

int Move(HoverState& s, const Point& p, const bool* visible = kAll) {
    auto in = [](const std::vector<int>& v, int slot) {
        for (int x : v)
            if (x == slot) return true;
        return false;
    };
    return s.OnMouseMove(visible, [&](int slot) { return in(p.idle, slot); },
                         [&](int slot) { return in(p.hover, slot); });
}

TEST(HoverState, EnterStayLeave) {
    HoverState s;
    EXPECT_EQ(Move(s, {{2}, {2}}), 2);  // enters: sound plays once
    EXPECT_TRUE(s.IsActive());
    EXPECT_EQ(s.HoveredSlot(), 2);
    EXPECT_EQ(Move(s, {{2}, {2}}), -1);  // stays, no second sound
    // Over the neighbour's idle region but still inside the larger hover region.
    EXPECT_EQ(Move(s, {{3}, {2, 3}}), -1);
    EXPECT_EQ(s.HoveredSlot(), 2);
    // Leaves the hover region: the hover ends and the row below takes over.
    EXPECT_EQ(Move(s, {{3}, {3}}), 3);
    EXPECT_EQ(s.HoveredSlot(), 3);
    // Leaves everything.
    EXPECT_EQ(Move(s, {{}, {}}), -1);
    EXPECT_FALSE(s.IsActive());
    EXPECT_EQ(s.HoveredSlot(), -1);
}

TEST(HoverState, HiddenRowsAreNeverHovered) {
    HoverState s;
    bool visible[6] = {true, false, true, true, true, true};
    EXPECT_EQ(Move(s, {{1}, {1}}, visible), -1);
    EXPECT_FALSE(s.IsActive());
}

TEST(HoverState, AdvanceGrowsThenCyclesHighlight) {
    HoverState s;
    Move(s, {{0}, {0}});
    for (int i = 1; i <= 11; ++i) {
        EXPECT_FALSE(s.Advance());
        EXPECT_EQ(s.Snapshot().growthCount, i);
    }
    EXPECT_TRUE(s.Advance());  // the grown step
    EXPECT_EQ(s.Snapshot().highlightIndex, 0);
    std::vector<int> seen;
    for (int i = 0; i < 26; ++i) {
        s.Advance();
        seen.push_back(s.Snapshot().highlightIndex);
    }
    // Up to 11, one turning step, down to 0, one turning step, up again.
    std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 1, 2};
    EXPECT_EQ(seen, expected);
}

TEST(HoverState, NewHoverStartsFromFirstFrame) {
    HoverState s;
    Move(s, {{1}, {1}});
    for (int i = 0; i < 15; ++i) s.Advance();
    s.Deactivate();  // the cursor left the panel
    EXPECT_EQ(Move(s, {{4}, {4}}), 4);
    bar::HoverView v = s.Snapshot();
    EXPECT_EQ(v.hoveredSlot, 4);
    EXPECT_EQ(v.growthCount, 0);
    EXPECT_FALSE(v.grown);
}

// The animation thread's late reset must not clear a hover that the window
// thread started in between, or the hover would stay active without a slot
// and no row could be hovered again.
TEST(HoverState, LateResetKeepsANewHover) {
    HoverState s;
    Move(s, {{1}, {1}});
    s.Deactivate();
    Move(s, {{3}, {3}});
    EXPECT_FALSE(s.ResetIfInactive());
    EXPECT_TRUE(s.IsActive());
    EXPECT_EQ(s.HoveredSlot(), 3);
    EXPECT_EQ(Move(s, {{}, {}}), -1);
    EXPECT_EQ(Move(s, {{5}, {5}}), 5);  // still hoverable
}

class ScriptedHost : public AnimationHost {
public:
    bool shown = true;
    bool cursorOnPanel = true;
    int invalidations = 0;
    unsigned long now = 0;
    std::function<void(ScriptedHost&)> onSleep;
    std::vector<DWORD> sleeps;

    bool BarShown() override { return shown; }
    bool CursorOnPanel() override { return cursorOnPanel; }
    void InvalidateRows() override { ++invalidations; }
    void Sleep(DWORD ms) override {
        now += ms;
        sleeps.push_back(ms);
        if (onSleep) onSleep(*this);
    }
};

TEST(HoverAnimation, StopsWhileTheBarIsHidden) {
    HoverState s;
    ScriptedHost host;
    std::atomic<bool> stop{false};
    host.shown = false;
    host.onSleep = [&](ScriptedHost& h) {
        if (h.now >= 500) stop = true;
    };
    RunHoverAnimation(s, host, stop);
    EXPECT_GE(host.now, 500u);
    EXPECT_EQ(host.invalidations, 0);
}

TEST(HoverAnimation, StopsWhileIdleAndWhileHovered) {
    for (bool hovered : {false, true}) {
        HoverState s;
        if (hovered) Move(s, {{0}, {0}});
        ScriptedHost host;
        std::atomic<bool> stop{false};
        host.onSleep = [&](ScriptedHost& h) {
            if (h.now >= 3000) stop = true;
        };
        RunHoverAnimation(s, host, stop);
        EXPECT_TRUE(stop);
        EXPECT_EQ(s.IsActive(), hovered);
        if (hovered) {
            EXPECT_TRUE(s.Snapshot().grown);
        }
    }
}

TEST(HoverAnimation, StepPausesAndEndWhenTheCursorLeavesThePanel) {
    HoverState s;
    Move(s, {{2}, {2}});
    ScriptedHost host;
    std::atomic<bool> stop{false};
    int steps = 0;
    host.onSleep = [&](ScriptedHost& h) {
        if (h.sleeps.back() != 1) ++steps;
        if (steps == 60) h.cursorOnPanel = false;
        if (!s.IsActive() && s.HoveredSlot() == -1) stop = true;
        if (h.now > 100000) stop = true;  // guard against a loop that never ends
    };
    RunHoverAnimation(s, host, stop);
    EXPECT_LT(host.now, 100000u);
    EXPECT_EQ(s.HoveredSlot(), -1);
    // Eleven 10 ms growth steps, then 100 ms steps once grown; each followed by 1 ms.
    std::vector<DWORD> firstSteps;
    for (DWORD ms : host.sleeps)
        if (ms != 1) firstSteps.push_back(ms);
    ASSERT_GE(firstSteps.size(), 13u);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(firstSteps[i], 10u) << i;
    EXPECT_EQ(firstSteps[11], 100u);
    // One invalidation per step plus one for the end of the hover.
    EXPECT_EQ(host.invalidations, steps + 1);
}

TEST(HoverAnimation, CursorCheckOnlyFromTheFiftyFirstStep) {
    HoverState s;
    Move(s, {{1}, {1}});
    ScriptedHost host;
    host.cursorOnPanel = false;  // already off the panel
    std::atomic<bool> stop{false};
    int steps = 0;
    host.onSleep = [&](ScriptedHost& h) {
        if (h.sleeps.back() != 1) ++steps;
        if (!s.IsActive()) stop = true;
        if (h.now > 100000) stop = true;
    };
    RunHoverAnimation(s, host, stop);
    EXPECT_EQ(steps, 50);
}

}  // namespace
