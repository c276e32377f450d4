// Collects one-row rectangles of a shape and turns them into a window region.
#pragma once

#include <windows.h>

#include <vector>

class RegionBuilder {
public:
    explicit RegionBuilder(size_t expectedRects) { rects_.reserve(expectedRects); }

    // The run [x0, x1) of row y.
    void AddRun(LONG x0, LONG y, LONG x1)
    {
        RECT r = {x0, y, x1, y + 1};
        rects_.push_back(r);
    }

    size_t Count() const { return rects_.size(); }
    void Clear() { rects_.clear(); }

    // A region of the collected rectangles (empty when there are none), or
    // NULL when the system refuses it.
    HRGN Create() const;

private:
    std::vector<RECT> rects_;
};

// Scans one row of pixels, handing each maximal run [x0, x1) of opaque
// pixels to sink(x0, y, x1). opaque(x) tells whether pixel x is window area.
template <typename Sink, typename Opaque>
void ForEachRun(Sink&& sink, LONG y, LONG width, Opaque opaque)
{
    LONG x = 0;
    while (x < width) {
        while (x < width && !opaque(x))
            ++x;
        if (x == width)
            break;
        LONG x0 = x;
        while (x < width && opaque(x))
            ++x;
        sink(x0, y, x);
    }
}

template <typename Opaque>
void AddRowRuns(RegionBuilder& builder, LONG y, LONG width, Opaque opaque)
{
    ForEachRun([&builder](LONG x0, LONG row, LONG x1) { builder.AddRun(x0, row, x1); }, y, width, opaque);
}
