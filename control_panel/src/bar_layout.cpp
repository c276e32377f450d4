#include "panel/bar_layout.h"

#include <climits>

namespace bar {

namespace {

// Offsets by hovered slot (rows) and position (columns); -1 is the hovered place.
const int kOffsets[kSlotCount][kSlotCount] = {
    {-1, 1, 3, 5, 7, 9},
    {1, -1, 1, 3, 5, 7},
    {3, 1, -1, 1, 3, 5},
    {5, 3, 1, -1, 1, 3},
    {5, 3, 3, 1, -1, 1},
    {5, 3, 3, 1, 1, -1},
};

// The system keeps window positions within 16 bits (SetWindowPos clamps
// them): a place computed from a screen-size report far outside the screen
// is clamped the same way, in wide arithmetic, so that the bar's rectangle
// stays where its window goes.
int WindowPosition(long long v) { return static_cast<int>(v < SHRT_MIN ? SHRT_MIN : v > SHRT_MAX ? SHRT_MAX : v); }

}  // namespace

// The bar has one row per slot: more rows than that can never show.
int EffectiveItemCount(int item) { return item <= 0 || item > kSlotCount ? kSlotCount : item; }

int BarHeight(int item) { return 181 + kRowPitch * EffectiveItemCount(item); }

Placement InitialPlacement(int screenWidth, int screenHeight, int barHeight) {
    Placement p;
    p.x = screenWidth - kWidth;
    p.y = screenHeight - screenHeight / 20 - barHeight;
    p.atTop = p.y <= 0;
    if (p.atTop) p.y = 0;
    return p;
}

Rect ResolutionPlacement(int screenWidth, int screenHeight, int barWidth, int barHeight) {
    Rect r;
    r.left = WindowPosition(static_cast<long long>(screenWidth) - barWidth);
    r.right = r.left + barWidth;
    const long long top = (static_cast<long long>(screenHeight) - barHeight) * 4 / 5;
    r.top = WindowPosition(top < 0 ? 0 : top);
    r.bottom = r.top + barHeight;
    return r;
}

int GrowthOffset(int hoveredSlot, int position) {
    if (hoveredSlot < 0 || hoveredSlot >= kSlotCount || position < 0 || position >= kSlotCount) return 0;
    return kOffsets[hoveredSlot][position];
}

int FrameForOffset(int growthCount, int offset) { return growthCount > offset ? growthCount - offset - 1 : 0; }

std::vector<DrawOp> PlanRows(const bool visible[kSlotCount], const HoverView& view) {
    std::vector<DrawOp> ops;
    int position[kSlotCount];
    int count = 0;
    for (int s = 0; s < kSlotCount; ++s) position[s] = visible[s] ? count++ : -1;

    const int s = view.hoveredSlot;
    if (s < 0 || s >= kSlotCount || !visible[s]) {
        for (int slot = 0; slot < kSlotCount; ++slot)
            if (visible[slot]) ops.push_back({DrawOp::Growth, slot, 0, kRowPitch * position[slot]});
        return ops;
    }
    const int p = position[s];
    auto neighbour = [&](int slot, int offset) {
        ops.push_back({DrawOp::Growth, slot, FrameForOffset(view.growthCount, offset), kRowPitch * position[slot]});
    };
    auto hoveredTile = [&]() {
        ops.push_back({DrawOp::Tile, s, 0, kRowPitch * p});
        ops.push_back({DrawOp::Highlight, s, view.highlightIndex, kRowPitch * p});
    };

    if (!view.grown) {
        // Bottom to top, so that each row overlaps the one below it.
        for (int slot = kSlotCount - 1; slot >= 0; --slot) {
            if (!visible[slot]) continue;
            if (slot == s)
                ops.push_back({DrawOp::Growth, slot, view.growthCount, kRowPitch * p});
            else {
                int d = GrowthOffset(s, position[slot]);
                neighbour(slot, d < 0 ? 0 : d);
            }
        }
        return ops;
    }
    for (int slot = kSlotCount - 1; slot >= s; --slot) {
        if (!visible[slot]) continue;
        if (slot == s)
            hoveredTile();
        else {
            int d = GrowthOffset(s, position[slot]);
            neighbour(slot, d < 0 ? 0 : d);
        }
    }
    if (s > 0) {
        for (int slot = 0; slot < s; ++slot) {
            if (!visible[slot]) continue;
            int k = position[slot];
            neighbour(slot, 2 * (p - k) - 1);
        }
        // The hovered row ends on top of the rows above it.
        hoveredTile();
    }
    return ops;
}

}  // namespace bar
