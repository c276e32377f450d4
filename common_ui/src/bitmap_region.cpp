#include "common_ui/helpers.h"

#include "dib_pixels.h"
#include "region_builder.h"

#include <cstdlib>
#include <cstring>
#include <memory>

bool ReadDibPixels(HBITMAP bitmap, BITMAPINFO* block, size_t blockBytes, DibPixels& pixels)
{
    if (!bitmap || !block || blockBytes < kDibHeaderBlockBytes)
        return false;
    BITMAP bm;
    if (GetObjectW(bitmap, sizeof bm, &bm) != sizeof bm || bm.bmWidth <= 0 || bm.bmHeight == 0)
        return false;
    // A memory context of the display: reading through it converts like an
    // information context of the display, and it is far cheaper to make.
    HDC ic = CreateCompatibleDC(nullptr);
    if (!ic)
        return false;

    bool ok = false;
    LONG height = std::labs(bm.bmHeight);
    std::memset(block, 0, kDibHeaderBlockBytes);
    BITMAPINFOHEADER& header = block->bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    if (GetDIBits(ic, bitmap, 0, height, nullptr, block, DIB_RGB_COLORS)) {
        if (header.biBitCount < 8) {
            header.biBitCount = 8;
            header.biCompression = BI_RGB;
            header.biClrUsed = 0;
        }
        const bool bitfields = header.biCompression == BI_BITFIELDS &&
                               (header.biBitCount == 16 || header.biBitCount == 32);
        const bool known = header.biBitCount == 8 || header.biBitCount == 16 || header.biBitCount == 24 ||
                           header.biBitCount == 32;
        if (known && (header.biCompression == BI_RGB || bitfields)) {
            // Rows are always requested bottom-up at the bitmap's own size.
            header.biWidth = bm.bmWidth;
            header.biHeight = height;
            header.biPlanes = 1;
            pixels.width = bm.bmWidth;
            pixels.height = height;
            pixels.bitCount = header.biBitCount;
            pixels.stride = ((static_cast<DWORD>(pixels.width) * pixels.bitCount + 31) / 32) * 4;
            header.biSizeImage = pixels.stride * static_cast<DWORD>(height);
            pixels.bits.assign(header.biSizeImage + 4, 0);
            ok = GetDIBits(ic, bitmap, 0, height, pixels.bits.data(), block, DIB_RGB_COLORS) == height;
        }
    }
    DeleteDC(ic);
    return ok;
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
DWORD LoadWord32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }

}  // namespace

HRGN BitmapToRegion(HBITMAP bitmap)
{
    std::unique_ptr<BYTE[]> blockBytes(new BYTE[kDibHeaderBlockBytes]);
    auto* block = reinterpret_cast<BITMAPINFO*>(blockBytes.get());
    DibPixels dib;
    if (!ReadDibPixels(bitmap, block, kDibHeaderBlockBytes, dib))
        return nullptr;

    RegionBuilder builder(static_cast<size_t>(dib.height));
    const DWORD white = DibWhiteKey(block);
    DWORD palette[256];
    std::memcpy(palette, block->bmiColors, sizeof palette);

    for (LONG y = 0; y < dib.height; ++y) {
        const BYTE* row = dib.bits.data() + static_cast<size_t>(dib.height - 1 - y) * dib.stride;
        switch (dib.bitCount) {
        case 8:
            AddRowRuns(builder, y, dib.width, [&](LONG x) { return palette[row[x]] != 0x00FFFFFF; });
            break;
        case 16:
            // Bits outside the colour masks (the top bit of 5-5-5) do not count.
            AddRowRuns(builder, y, dib.width, [&](LONG x) { return (LoadWord16(row + 2 * x) & white) != white; });
            break;
        case 24:
            AddRowRuns(builder, y, dib.width, [&](LONG x) {
                const BYTE* p = row + 3 * x;
                return !(p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF);
            });
            break;
        default:
            // The whole word: a pixel with a nonzero fourth byte is opaque.
            AddRowRuns(builder, y, dib.width, [&](LONG x) { return LoadWord32(row + 4 * x) != white; });
            break;
        }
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

    HDC copyDc = CreateCompatibleDC(nullptr);
    if (!copyDc)
        return nullptr;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(copyDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!copy || !bits) {
        if (copy)
            DeleteObject(copy);
        DeleteDC(copyDc);
        return nullptr;
    }
    HGDIOBJ oldCopy = SelectObject(copyDc, copy);

    bool copied = false;
    HDC sourceDc = CreateCompatibleDC(copyDc);
    if (sourceDc) {
        // Fails when the bitmap is selected into another context.
        HGDIOBJ oldSource = SelectObject(sourceDc, bitmap);
        if (oldSource) {
            copied = BitBlt(copyDc, 0, 0, width, height, sourceDc, 0, 0, SRCCOPY) != FALSE;
            SelectObject(sourceDc, oldSource);
        }
        DeleteDC(sourceDc);
    }
    GdiFlush();

    HRGN result = nullptr;
    bool ok = copied;
    if (ok) {
        const size_t stride = static_cast<size_t>(width) * 4;
        const BYTE* base = static_cast<const BYTE*>(bits);
        RegionBuilder builder(kRectsPerBlock);
        auto sink = [&](LONG x0, LONG y, LONG x1) {
            builder.AddRun(x0, y, x1);
            if (builder.Count() == kRectsPerBlock) {
                ok = ok && JoinRegion(result, builder);
                builder.Clear();
            }
        };
        for (LONG y = 0; y < height && ok; ++y) {
            const BYTE* row = base + static_cast<size_t>(height - 1 - y) * stride;
            ForEachRun(sink, y, width, [row](LONG x) {
                const BYTE* p = row + 4 * x;
                return !(p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF);
            });
        }
        if (ok && (builder.Count() > 0 || !result))
            ok = JoinRegion(result, builder);
    }

    SelectObject(copyDc, oldCopy);
    DeleteObject(copy);
    DeleteDC(copyDc);
    if (!ok && result) {
        DeleteObject(result);
        result = nullptr;
    }
    return result;
}
