#include "region_builder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Rectangles per ExtCreateRegion call. Some systems add the rectangles of one
// call to the region one at a time, at a cost that grows with the region:
// small blocks joined in pairs keep the whole build close to linear.
constexpr size_t kRectsPerCall = 32;

bool SameRuns(const RECT* a, const RECT* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (a[i].left != b[i].left || a[i].right != b[i].right)
            return false;
    return true;
}

// Runs of consecutive rows that equal the row above them become one taller
// rectangle each: the same area in far fewer rectangles, as skins repeat most
// of their rows.
std::vector<RECT> CoalesceRows(const std::vector<RECT>& rects)
{
    std::vector<RECT> out;
    out.reserve(rects.size());
    size_t bandStart = 0, bandCount = 0;  // the last band in out
    for (size_t i = 0; i < rects.size();) {
        size_t end = i + 1;
        while (end < rects.size() && rects[end].top == rects[i].top && rects[end].bottom == rects[i].bottom)
            ++end;
        const size_t count = end - i;
        if (bandCount == count && out[bandStart].bottom == rects[i].top &&
            SameRuns(&out[bandStart], &rects[i], count)) {
            for (size_t k = 0; k < count; ++k)
                out[bandStart + k].bottom = rects[i].bottom;
        } else {
            bandStart = out.size();
            bandCount = count;
            out.insert(out.end(), rects.begin() + static_cast<std::ptrdiff_t>(i),
                       rects.begin() + static_cast<std::ptrdiff_t>(end));
        }
        i = end;
    }
    return out;
}

HRGN RegionOf(const RECT* rects, size_t count, std::vector<BYTE>& block)
{
    block.assign(sizeof(RGNDATAHEADER) + count * sizeof(RECT), 0);
    auto* data = reinterpret_cast<RGNDATA*>(block.data());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(count);
    data->rdh.nRgnSize = static_cast<DWORD>(count * sizeof(RECT));
    RECT bound = rects[0];
    for (size_t i = 1; i < count; ++i) {
        const RECT& r = rects[i];
        if (r.left < bound.left) bound.left = r.left;
        if (r.top < bound.top) bound.top = r.top;
        if (r.right > bound.right) bound.right = r.right;
        if (r.bottom > bound.bottom) bound.bottom = r.bottom;
    }
    data->rdh.rcBound = bound;
    std::memcpy(data->Buffer, rects, count * sizeof(RECT));
    return ExtCreateRegion(nullptr, static_cast<DWORD>(block.size()), data);
}

HRGN JoinHalves(const RECT* rects, size_t count, std::vector<BYTE>& block)
{
    if (count <= kRectsPerCall)
        return RegionOf(rects, count, block);
    const size_t half = count / 2;
    HRGN first = JoinHalves(rects, half, block);
    if (!first)
        return nullptr;
    HRGN second = JoinHalves(rects + half, count - half, block);
    bool ok = second && CombineRgn(first, first, second, RGN_OR) != ERROR;
    if (second)
        DeleteObject(second);
    if (!ok) {
        DeleteObject(first);
        return nullptr;
    }
    return first;
}

}  // namespace

HRGN RegionBuilder::Create() const
{
    if (rects_.empty())
        return CreateRectRgn(0, 0, 0, 0);
    const std::vector<RECT> bands = CoalesceRows(rects_);
    std::vector<BYTE> block;
    block.reserve(sizeof(RGNDATAHEADER) + kRectsPerCall * sizeof(RECT));
    return JoinHalves(bands.data(), bands.size(), block);
}

void RowMask::FromWords(const BYTE* row, DWORD ignore, DWORD key)
{
    std::fill(words_.begin(), words_.end(), 0);
    const DWORD clear = key | ignore;
    LONG x = 0;
#if defined(__SSE2__)
    // Sixteen pixels at a time; x stays a multiple of 16, so they share a word.
    const __m128i vIgnore = _mm_set1_epi32(static_cast<int>(ignore));
    const __m128i vClear = _mm_set1_epi32(static_cast<int>(clear));
    for (; x + 16 <= width_; x += 16) {
        unsigned transparent = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * (x + 4 * k)));
            const __m128i same = _mm_cmpeq_epi32(_mm_or_si128(v, vIgnore), vClear);
            transparent |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(same))) << (4 * k);
        }
        words_[static_cast<size_t>(x / 64)] |= static_cast<uint64_t>(~transparent & 0xFFFFu) << (x % 64);
    }
#endif
    for (; x < width_; ++x) {
        DWORD v;
        std::memcpy(&v, row + 4 * x, 4);
        if ((v | ignore) != clear)
            words_[static_cast<size_t>(x / 64)] |= 1ull << (x % 64);
    }
}

namespace {

#if defined(__SSE2__)
// Bits 0, 3, 6 and 9 of a 12-bit index, side by side.
struct EveryThirdBit {
    uint8_t of[4096];
    constexpr EveryThirdBit() : of()
    {
        for (unsigned i = 0; i < 4096; ++i)
            of[i] = static_cast<uint8_t>((i & 1) | ((i >> 3) & 1) << 1 | ((i >> 6) & 1) << 2 | ((i >> 9) & 1) << 3);
    }
};
constexpr EveryThirdBit kEveryThirdBit;
#endif

}  // namespace

void RowMask::FromRgb24(const BYTE* row)
{
    std::fill(words_.begin(), words_.end(), 0);
    LONG x = 0;
#if defined(__SSE2__)
    // Sixteen pixels (48 bytes) at a time: a bit per byte that is 0xFF, then
    // per pixel whether all three of its bytes are.
    const __m128i full = _mm_set1_epi8(static_cast<char>(0xFF));
    for (; x + 16 <= width_; x += 16) {
        const BYTE* p = row + 3 * x;
        uint64_t ff = 0;
        for (int k = 0; k < 3; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            ff |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, full)))) << (16 * k);
        }
        ff &= (ff >> 1) & (ff >> 2);  // bit 3i: pixel i is white
        unsigned transparent = 0;
        for (int k = 0; k < 4; ++k)
            transparent |= static_cast<unsigned>(kEveryThirdBit.of[(ff >> (12 * k)) & 0xFFF]) << (4 * k);
        words_[static_cast<size_t>(x / 64)] |= static_cast<uint64_t>(~transparent & 0xFFFFu) << (x % 64);
    }
#endif
    for (; x < width_; ++x) {
        const BYTE* p = row + 3 * x;
        if ((p[0] & p[1] & p[2]) != 0xFF)
            words_[static_cast<size_t>(x / 64)] |= 1ull << (x % 64);
    }
}
