// Bar geometry, placement and the frames rows show while one is hovered.
#include "panel/bar_layout.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using bar::DrawOp;

const bool kAllVisible[bar::kSlotCount] = {true, true, true, true, true, true};

// Growth frame each slot shows in a plan (the hovered one: -1).
std::vector<int> GrowthFrames(const std::vector<DrawOp>& ops) {
    std::vector<int> frames(bar::kSlotCount, -1);
    for (const DrawOp& op : ops)
        if (op.kind == DrawOp::Growth) frames[op.slot] = op.frame;
    return frames;
}

TEST(BarGeometry, HeightAndStartPlace) {
    EXPECT_EQ(bar::BarHeight(6), 631);
    EXPECT_EQ(bar::BarHeight(0), 631);  // ITEM unset counts as six rows
    EXPECT_EQ(bar::BarHeight(5), 556);
    // A count beyond the six slots would only make the bar longer than its
    // rows (ITEM 100000: 7.5 million pixels; 28633115 overflowed int).
    for (int item : {7, 100000, 28633115, INT_MAX}) {
        EXPECT_EQ(bar::EffectiveItemCount(item), 6) << item;
        EXPECT_EQ(bar::BarHeight(item), 631) << item;
    }
    EXPECT_EQ(bar::EffectiveItemCount(-3), 6);
    EXPECT_EQ(bar::EffectiveItemCount(INT_MIN), 6);
    EXPECT_EQ(bar::EffectiveItemCount(1), 1);
    EXPECT_EQ(bar::RowLeft(), 12);

    bar::Placement p = bar::InitialPlacement(1024, 768, 631);
    EXPECT_EQ(p.x, 872);
    EXPECT_EQ(p.y, 768 - 38 - 631);
    EXPECT_EQ(p.y, 99);
    EXPECT_FALSE(p.atTop);

    // A screen too low for the bar shows it at the top.
    p = bar::InitialPlacement(800, 600, 631);
    EXPECT_EQ(p.x, 648);
    EXPECT_EQ(p.y, 0);
    EXPECT_TRUE(p.atTop);
}

TEST(BarGeometry, ResolutionPlacement) {
    struct Case {
        int w, h, barH;
        int left, top;
    } cases[] = {
        {1024, 768, 631, 872, 109},
        {1280, 1024, 631, 1128, 314},
        {800, 600, 631, 648, 0},   // lower than the bar: top 0
        {1024, 635, 631, 872, 3},  // 4 * 4 / 5 truncated
        // Reports far outside the screen: no overflow; window positions stay
        // within 16 bits, as the system keeps them, and the bar keeps its size.
        {INT_MAX, INT_MAX, 631, 32767, 32767},
        {INT_MIN, INT_MIN, 631, -32768, 0},
        {INT_MAX, INT_MIN, 631, 32767, 0},
        {INT_MIN + 100, 768, 631, -32768, 109},
        {32919, 41592, 631, 32767, 32767},
        {32920, 768, 631, 32767, 109},
        {-32616, 768, 631, -32768, 109},
        {-32617, 768, 631, -32768, 109},
        {0, 0, 631, -152, 0},
    };
    for (const Case& c : cases) {
        bar::Rect r = bar::ResolutionPlacement(c.w, c.h, 152, c.barH);
        EXPECT_EQ(r.left, c.left) << c.w << "x" << c.h;
        EXPECT_EQ(r.right, c.left + 152) << c.w << "x" << c.h;
        EXPECT_EQ(r.top, c.top) << c.w << "x" << c.h;
        EXPECT_EQ(r.bottom, c.top + c.barH);
    }
}

TEST(BarFrames, OffsetTable) {
    const int expected[6][6] = {
        {-1, 1, 3, 5, 7, 9}, {1, -1, 1, 3, 5, 7}, {3, 1, -1, 1, 3, 5},
        {5, 3, 1, -1, 1, 3}, {5, 3, 3, 1, -1, 1}, {5, 3, 3, 1, 1, -1},
    };
    for (int s = 0; s < 6; ++s)
        for (int q = 0; q < 6; ++q) EXPECT_EQ(bar::GrowthOffset(s, q), expected[s][q]) << s << "," << q;
    EXPECT_EQ(bar::FrameForOffset(11, 1), 9);
    EXPECT_EQ(bar::FrameForOffset(3, 3), 0);
    EXPECT_EQ(bar::FrameForOffset(4, 3), 0);
    EXPECT_EQ(bar::FrameForOffset(5, 3), 1);
}

TEST(BarFrames, IdleRowsAtTheirPlaces) {
    bar::HoverView idle;
    std::vector<DrawOp> ops = bar::PlanRows(kAllVisible, idle);
    ASSERT_EQ(ops.size(), 6u);
    for (int s = 0; s < 6; ++s) {
        EXPECT_EQ(ops[s].kind, DrawOp::Growth);
        EXPECT_EQ(ops[s].slot, s);
        EXPECT_EQ(ops[s].frame, 0);
        EXPECT_EQ(ops[s].y, 75 * s);
    }
    // A hidden row is not drawn and the rows below it move up.
    bool visible[6] = {true, true, false, true, true, true};
    ops = bar::PlanRows(visible, idle);
    ASSERT_EQ(ops.size(), 5u);
    EXPECT_EQ(ops[2].slot, 3);
    EXPECT_EQ(ops[2].y, 150);
    EXPECT_EQ(ops[4].slot, 5);
    EXPECT_EQ(ops[4].y, 300);
}

TEST(BarFrames, HoverSlotZeroFullyGrown) {
    bar::HoverView v;
    v.hoveredSlot = 0;
    v.growthCount = 11;
    std::vector<int> f = GrowthFrames(bar::PlanRows(kAllVisible, v));
    EXPECT_EQ(f, (std::vector<int>{11, 9, 7, 5, 3, 1}));
}

TEST(BarFrames, HoverSlotFourBeforeAndAfterGrown) {
    bar::HoverView v;
    v.hoveredSlot = 4;
    v.growthCount = 11;
    std::vector<int> before = GrowthFrames(bar::PlanRows(kAllVisible, v));
    EXPECT_EQ(before[0], 5);  // offset 5
    EXPECT_EQ(before[1], 7);  // offset 3
    EXPECT_EQ(before[4], 11);

    v.grown = true;
    v.highlightIndex = 6;
    std::vector<DrawOp> ops = bar::PlanRows(kAllVisible, v);
    std::vector<int> after = GrowthFrames(ops);
    EXPECT_EQ(after[0], 3);  // offset 2 * (4 - 0) - 1 = 7
    EXPECT_EQ(after[1], 5);  // offset 5
    EXPECT_EQ(after[2], 7);
    EXPECT_EQ(after[3], 9);
    EXPECT_EQ(after[5], 9);  // offset 1, to the right of the hovered place
    EXPECT_EQ(after[4], -1);  // drawn as tile and highlight only

    // Order: slot 5, the tile with its highlight, slots 0-3 from the top,
    // then tile and highlight again so the hovered row ends on top.
    ASSERT_EQ(ops.size(), 9u);
    EXPECT_EQ(ops[0].slot, 5);
    EXPECT_EQ(ops[1].kind, DrawOp::Tile);
    EXPECT_EQ(ops[2].kind, DrawOp::Highlight);
    EXPECT_EQ(ops[2].frame, 6);
    EXPECT_EQ(ops[2].y, 300);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ops[3 + i].slot, i);
    EXPECT_EQ(ops[7].kind, DrawOp::Tile);
    EXPECT_EQ(ops[8].kind, DrawOp::Highlight);
    EXPECT_EQ(ops.back().slot, 4);
}

TEST(BarFrames, GrowingDrawsBottomUpWithHoveredFrame) {
    bar::HoverView v;
    v.hoveredSlot = 2;
    v.growthCount = 4;
    std::vector<DrawOp> ops = bar::PlanRows(kAllVisible, v);
    ASSERT_EQ(ops.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ops[i].slot, 5 - i);
    std::vector<int> f = GrowthFrames(ops);
    // Offsets 3, 1, -, 1, 3, 5 at count 4.
    EXPECT_EQ(f, (std::vector<int>{0, 2, 4, 2, 0, 0}));
}

TEST(BarFrames, GrownSlotZeroHasNoRowsAbove) {
    bar::HoverView v;
    v.hoveredSlot = 0;
    v.growthCount = 11;
    v.grown = true;
    std::vector<DrawOp> ops = bar::PlanRows(kAllVisible, v);
    ASSERT_EQ(ops.size(), 7u);  // five neighbours, one tile, one highlight
    EXPECT_EQ(ops[5].kind, DrawOp::Tile);
    EXPECT_EQ(ops[6].kind, DrawOp::Highlight);
    EXPECT_EQ(ops[6].y, 0);
}

TEST(BarFrames, HiddenRowKeepsPositionsFromTheTop) {
    bool visible[6] = {true, false, true, true, true, true};
    bar::HoverView v;
    v.hoveredSlot = 3;  // the third visible row, drawn at 150
    v.growthCount = 11;
    std::vector<DrawOp> ops = bar::PlanRows(visible, v);
    for (const DrawOp& op : ops) {
        if (op.slot == 3) {
            EXPECT_EQ(op.y, 150);
        }
        if (op.slot == 5) {
            EXPECT_EQ(op.y, 300);
        }
        EXPECT_NE(op.slot, 1);
    }
}

}  // namespace
