#include "common_ui/helpers.h"

#include "dib_pixels.h"
#include "region_builder.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Bytes of pixels read or copied at a time.
constexpr size_t kStripBytes = 128 * 1024;

LONG RowsPerStrip(DWORD stride, LONG height)
{
    LONG rows = static_cast<LONG>(kStripBytes / (stride ? stride : 1));
    if (rows < 1)
        rows = 1;
    return rows < height ? rows : height;
}

}  // namespace

DibRowReader::~DibRowReader()
{
    if (dc_)
        DeleteDC(dc_);
}

bool DibRowReader::Open(HBITMAP bitmap, BITMAPINFO* block, size_t blockBytes)
{
    if (!bitmap || !block || blockBytes < kDibHeaderBlockBytes || dc_)
        return false;
    BITMAP bm;
    if (GetObjectW(bitmap, sizeof bm, &bm) != sizeof bm || bm.bmWidth <= 0 || bm.bmHeight == 0)
        return false;
    // A memory context of the display: reading through it converts like an
    // information context of the display, and it is far cheaper to make.
    dc_ = CreateCompatibleDC(nullptr);
    if (!dc_)
        return false;

    const LONG rows = std::labs(bm.bmHeight);
    std::memset(block, 0, kDibHeaderBlockBytes);
    BITMAPINFOHEADER& header = block->bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    if (!GetDIBits(dc_, bitmap, 0, rows, nullptr, block, DIB_RGB_COLORS))
        return false;
    if (header.biBitCount < 8) {
        header.biBitCount = 8;
        header.biCompression = BI_RGB;
        header.biClrUsed = 0;
    }
    const bool bitfields =
        header.biCompression == BI_BITFIELDS && (header.biBitCount == 16 || header.biBitCount == 32);
    const bool known = header.biBitCount == 8 || header.biBitCount == 16 || header.biBitCount == 24 ||
                       header.biBitCount == 32;
    if (!known || (header.biCompression != BI_RGB && !bitfields))
        return false;
    // Rows are always requested bottom-up at the bitmap's own size.
    header.biWidth = bm.bmWidth;
    header.biHeight = rows;
    header.biPlanes = 1;
    width = bm.bmWidth;
    height = rows;
    bitCount = header.biBitCount;
    stride = ((static_cast<DWORD>(width) * bitCount + 31) / 32) * 4;
    header.biSizeImage = stride * static_cast<DWORD>(height);
    header_ = header;
    bitmap_ = bitmap;
    block_ = block;
    stripRows_ = RowsPerStrip(stride, height);
    strip_.resize(static_cast<size_t>(stride) * static_cast<size_t>(stripRows_) + 4);
    // The first strip also brings the colour table.
    return Row(0) != nullptr;
}

const BYTE* DibRowReader::Row(LONG y)
{
    if (!dc_ || !block_ || y < 0 || y >= height)
        return nullptr;
    if (y < first_ || y >= first_ + count_) {
        const LONG n = stripRows_ < height - y ? stripRows_ : height - y;
        block_->bmiHeader = header_;
        // Scan lines count from the bottom row up.
        const UINT start = static_cast<UINT>(height - y - n);
        if (GetDIBits(dc_, bitmap_, start, static_cast<UINT>(n), strip_.data(), block_, DIB_RGB_COLORS) != n) {
            count_ = 0;
            return nullptr;
        }
        first_ = y;
        count_ = n;
    }
    return strip_.data() + static_cast<size_t>(count_ - 1 - (y - first_)) * stride;
}

DWORD DibWhiteKey(const BITMAPINFO* block)
{
    const WORD bitCount = block->bmiHeader.biBitCount;
    if (block->bmiHeader.biCompression == BI_BITFIELDS) {
        DWORD masks[3];
        std::memcpy(masks, block->bmiColors, sizeof masks);
        DWORD all = masks[0] | masks[1] | masks[2];
        if (all)
            return all;
        return bitCount == 16 ? 0xFFFF : 0x00FFFFFF;
    }
    return bitCount == 16 ? 0x7FFF : 0x00FFFFFF;  // 5-5-5 or 8-8-8
}

namespace {

DWORD LoadWord16(const BYTE* p) { return p[0] | (p[1] << 8); }

}  // namespace

HRGN BitmapToRegion(HBITMAP bitmap)
{
    std::unique_ptr<BYTE[]> blockBytes(new BYTE[kDibHeaderBlockBytes]);
    auto* block = reinterpret_cast<BITMAPINFO*>(blockBytes.get());
    DibRowReader dib;
    if (!dib.Open(bitmap, block, kDibHeaderBlockBytes))
        return nullptr;

    RegionBuilder builder(static_cast<size_t>(dib.height));
    const DWORD white = DibWhiteKey(block);
    DWORD palette[256];
    std::memcpy(palette, block->bmiColors, sizeof palette);

    RowMask mask(dib.width);
    for (LONG y = 0; y < dib.height; ++y) {
        const BYTE* row = dib.Row(y);
        if (!row)
            return nullptr;
        switch (dib.bitCount) {
        case 8:
            mask.FromTest([&](LONG x) { return palette[row[x]] != 0x00FFFFFF; });
            break;
        case 16:
            // Bits outside the colour masks (the top bit of 5-5-5) do not count.
            mask.FromTest([&](LONG x) { return (LoadWord16(row + 2 * x) & white) != white; });
            break;
        case 24:
            mask.FromRgb24(row);
            break;
        default:
            // The whole word: a pixel with a nonzero fourth byte is opaque.
            mask.FromWords(row, 0, white);
            break;
        }
        AddRowRuns(builder, y, mask);
    }
    return builder.Create();
}

namespace {

// Rectangles per region-data block of BitmapToRegion32.
constexpr size_t kRectsPerBlock = 2000;

bool JoinRegion(HRGN& result, const RegionBuilder& builder)
{
    HRGN part = builder.Create();
    if (!part)
        return false;
    if (!result) {
        result = part;
        return true;
    }
    bool ok = CombineRgn(result, result, part, RGN_OR) != ERROR;
    DeleteObject(part);
    return ok;
}

// Whether the bitmap can be selected into a memory context (not when another
// context holds it).
bool Selectable(HBITMAP bitmap)
{
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return false;
    HGDIOBJ old = SelectObject(dc, bitmap);
    if (old)
        SelectObject(dc, old);
    DeleteDC(dc);
    return old != nullptr;
}

// 24- and 32-bit pixels whose first three bytes are blue, green and red read
// as they are; anything else is copied into 32 bits.
bool PlainColourBytes(const BITMAPINFO* block)
{
    const BITMAPINFOHEADER& h = block->bmiHeader;
    if (h.biBitCount == 24)
        return h.biCompression == BI_RGB;
    if (h.biBitCount != 32)
        return false;
    if (h.biCompression == BI_RGB)
        return true;
    DWORD masks[3];
    std::memcpy(masks, block->bmiColors, sizeof masks);
    return h.biCompression == BI_BITFIELDS && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
}

// Copies the bitmap into a 32-bit DIB section a strip at a time and hands
// visit(y, row) each row from the top; false when a copy or visit fails.
template <typename Visit>
bool CopyRows32(HBITMAP bitmap, LONG width, LONG height, Visit visit)
{
    HDC copyDc = CreateCompatibleDC(nullptr);
    if (!copyDc)
        return false;
    const DWORD stride = static_cast<DWORD>(width) * 4;
    const LONG rows = RowsPerStrip(stride, height);
    BITMAPINFO info = TopDownDib32(width, rows);  // row k lies at k * stride
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(copyDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!copy || !bits) {
        if (copy)
            DeleteObject(copy);
        DeleteDC(copyDc);
        return false;
    }
    HGDIOBJ oldCopy = SelectObject(copyDc, copy);

    bool ok = false;
    HDC sourceDc = CreateCompatibleDC(copyDc);
    if (sourceDc) {
        // Fails when the bitmap is selected into another context.
        HGDIOBJ oldSource = SelectObject(sourceDc, bitmap);
        if (oldSource) {
            ok = true;
            for (LONG y = 0; ok && y < height; y += rows) {
                const LONG n = rows < height - y ? rows : height - y;
                ok = BitBlt(copyDc, 0, 0, width, n, sourceDc, 0, y, SRCCOPY) != FALSE;
                GdiFlush();
                for (LONG k = 0; ok && k < n; ++k)
                    ok = visit(y + k, static_cast<const BYTE*>(bits) + static_cast<size_t>(k) * stride);
            }
            SelectObject(sourceDc, oldSource);
        }
        DeleteDC(sourceDc);
    }
    SelectObject(copyDc, oldCopy);
    DeleteObject(copy);
    DeleteDC(copyDc);
    return ok;
}

}  // namespace

HRGN BitmapToRegion32(HBITMAP bitmap)
{
    if (!bitmap)
        return nullptr;
    BITMAP bm;
    if (GetObjectW(bitmap, sizeof bm, &bm) != sizeof bm || bm.bmWidth <= 0 || bm.bmHeight == 0)
        return nullptr;
    const LONG width = bm.bmWidth;
    const LONG height = std::labs(bm.bmHeight);
    // As with the copy through a memory context: a bitmap that another
    // context holds gives no region.
    if (!Selectable(bitmap))
        return nullptr;

    HRGN result = nullptr;
    bool ok = true;
    RegionBuilder builder(kRectsPerBlock);
    RowMask mask(width);
    auto sink = [&](LONG x0, LONG y, LONG x1) {
        builder.AddRun(x0, y, x1);
        if (builder.Count() == kRectsPerBlock) {
            ok = ok && JoinRegion(result, builder);
            builder.Clear();
        }
    };
    // A pixel is transparent when its blue, green and red bytes are all 255.
    auto scanWords = [&](LONG y, const BYTE* row) {
        mask.FromWords(row, 0xFF000000u, 0x00FFFFFFu);
        ForEachRun(mask, y, sink);
        return ok;
    };

    std::unique_ptr<BYTE[]> blockBytes(new BYTE[kDibHeaderBlockBytes]);
    auto* block = reinterpret_cast<BITMAPINFO*>(blockBytes.get());
    DibRowReader dib;
    if (dib.Open(bitmap, block, kDibHeaderBlockBytes) && PlainColourBytes(block)) {
        for (LONG y = 0; y < height && ok; ++y) {
            const BYTE* row = dib.Row(y);
            if (!row) {
                ok = false;
            } else if (dib.bitCount == 24) {
                mask.FromRgb24(row);
                ForEachRun(mask, y, sink);
            } else {
                scanWords(y, row);
            }
        }
    } else {
        ok = CopyRows32(bitmap, width, height, scanWords);
    }
    if (ok && (builder.Count() > 0 || !result))
        ok = JoinRegion(result, builder);

    if (!ok && result) {
        DeleteObject(result);
        result = nullptr;
    }
    return result;
}
