// Geometry of the launcher bar and the frames its rows show while one of them
// is hovered. Pure arithmetic, shared by the painting code and the tests.
#pragma once

#include <vector>

namespace bar {

constexpr int kSlotCount = 6;
constexpr int kWidth = 152;
constexpr int kHeadHeight = 88;
constexpr int kTrailHeight = 40;
constexpr int kRowPitch = 75;
constexpr int kRowSize = 128;
constexpr int kFrameCount = 12;          // growth frames 00-11, highlight frames 12-23
constexpr int kCloseButtonId = 0x501;
constexpr int kCloseButtonSize = 24;

// Rows of the bar for ITEM: 0 (or unset) means six, and so does a count
// beyond the six slots.
int EffectiveItemCount(int item);

// h = 181 + 75 x ITEM.
int BarHeight(int item);

// Left of every row square: w/2 - 64.
constexpr int RowLeft() { return kWidth / 2 - kRowSize / 2; }

// Start-up place of the bar on a screen of the given size.
struct Placement {
    int x;
    int y;
    bool atTop;  // the screen was too low: y was set to 0 (shown at once)
};
Placement InitialPlacement(int screenWidth, int screenHeight, int barHeight);

// Place after a screen-size report: right edge at the screen's right edge,
// top at four fifths of the free height (0 when negative). Left and top are
// kept within the 16-bit range of window positions; the size is kept.
struct Rect {
    int left, top, right, bottom;
};
Rect ResolutionPlacement(int screenWidth, int screenHeight, int barWidth, int barHeight);

// Growth offset of the row at position q while slot s is hovered; -1 marks
// the hovered position.
int GrowthOffset(int hoveredSlot, int position);

// Frame a neighbour with offset d shows at growth count c.
int FrameForOffset(int growthCount, int offset);

// What one paint of the row column draws, in order.
struct DrawOp {
    enum Kind { Growth, Highlight, Tile };
    Kind kind;
    int slot;
    int frame;  // growth frame 0-11 or highlight index 0-11; unused for Tile
    int y;      // top of the 128 x 128 square on the row canvas (body coordinates)
};

struct HoverView {
    int hoveredSlot = -1;  // -1: none
    int growthCount = 0;
    bool grown = false;
    int highlightIndex = 0;
};

// visible[s] tells whether slot s has a row on the bar. Positions count the
// visible rows from the top, so the drawn places always match the hit
// regions even when ITEM and the number of visible rows differ.
std::vector<DrawOp> PlanRows(const bool visible[kSlotCount], const HoverView& view);

}  // namespace bar
