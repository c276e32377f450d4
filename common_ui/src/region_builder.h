// Collects one-row rectangles of a shape and turns them into a window region.
#pragma once

#include <windows.h>

#include <cstdint>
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

// One row's window area as bits, pixel x in bit x % 64 of word x / 64; the
// bits past the row's end are clear. Rows are classified a word at a time and
// runs found from bit to bit, which is far quicker than pixel by pixel.
class RowMask {
public:
    explicit RowMask(LONG width)
        : width_(width > 0 ? width : 0), words_((static_cast<size_t>(width_) + 63) / 64, 0)
    {
    }

    LONG Width() const { return width_; }
    uint64_t* Words() { return words_.data(); }
    const uint64_t* Words() const { return words_.data(); }

    // Pixels of 4 bytes (little-endian words): pixel x is clear when
    // (word | ignore) == (key | ignore).
    void FromWords(const BYTE* row, DWORD ignore, DWORD key);
    // 3-byte pixels: clear when all three bytes are 0xFF.
    void FromRgb24(const BYTE* row);

    // Any other test: opaque(x) tells whether pixel x is window area.
    template <typename Opaque>
    void FromTest(Opaque opaque)
    {
        for (LONG base = 0; base < width_; base += 64) {
            const LONG n = width_ - base < 64 ? width_ - base : 64;
            uint64_t bits = 0;
            for (LONG i = 0; i < n; ++i)
                bits |= static_cast<uint64_t>(opaque(base + i) ? 1 : 0) << i;
            words_[static_cast<size_t>(base / 64)] = bits;
        }
    }

private:
    LONG width_;
    std::vector<uint64_t> words_;
};

// Hands each maximal run [x0, x1) of set bits of mask to sink(x0, y, x1).
template <typename Sink>
void ForEachRun(const RowMask& mask, LONG y, Sink&& sink)
{
    const uint64_t* words = mask.Words();
    const LONG count = (mask.Width() + 63) / 64;
    LONG start = -1;  // where the open run began
    for (LONG w = 0; w < count; ++w) {
        const uint64_t bits = words[w];
        // The next edge: a clear bit inside a run, a set bit outside one.
        uint64_t edges = start >= 0 ? ~bits : bits;
        while (edges) {
            const int b = __builtin_ctzll(edges);
            if (start >= 0) {
                sink(start, y, w * 64 + b);
                start = -1;
                edges = bits & (~0ull << b);
            } else {
                start = w * 64 + b;
                edges = ~bits & (~0ull << b);
            }
        }
    }
    if (start >= 0)
        sink(start, y, mask.Width());
}

inline void AddRowRuns(RegionBuilder& builder, LONG y, const RowMask& mask)
{
    ForEachRun(mask, y, [&builder](LONG x0, LONG row, LONG x1) { builder.AddRun(x0, row, x1); });
}
