// Figures of the skin drawing and the region builders, measured in one run:
// the blend rate of DrawPngImage next to its own blend loop alone and to
// GDI's AlphaBlend on the same block and surfaces, and the time of the three
// region builders on a skin-sized picture.
#include "common_ui/helpers.h"
#include "common_ui/png_image.h"
#include "dib_pixels.h"
#include "png_blend.h"
#include "test_support/bench.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using test_support::Now;

// Seconds per call of each of fns: they take turns, one call each per
// round, so that all see the same machine; the fastest call of each counts
// (the machine is shared, and a slower call only says that it was busy).
std::vector<double> BestOfTurns(const std::vector<std::function<void()>>& fns, int rounds)
{
    std::vector<double> best(fns.size(), 1e30);
    for (const auto& fn : fns)
        fn();  // warm up
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < fns.size(); ++i) {
            double start = Now();
            fns[i]();
            double t = Now() - start;
            if (t < best[i])
                best[i] = t;
        }
    return best;
}

HBITMAP MakeDib32(HDC dc, int w, int h, uint32_t** bits)
{
    BITMAPINFO info = TopDownDib32(w, h);
    return CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(bits), nullptr, 0);
}

const int kBlock = 512;

// A skin-like block: soft gradients, a band of partial alpha, clear holes.
PngImage* MakeBlendImage()
{
    PngImage* image = CreatePngImage(kBlock, kBlock);
    unsigned seed = 12345;
    for (int y = 0; y < kBlock; ++y)
        for (int x = 0; x < kBlock; ++x) {
            seed = seed * 1103515245u + 12345u;
            uint8_t* p = image->rows[y] + 4 * x;
            p[0] = static_cast<uint8_t>(x / 2);
            p[1] = static_cast<uint8_t>(y / 2);
            p[2] = static_cast<uint8_t>((x + y) / 4);
            int a = (x * 255) / (kBlock - 1);
            if ((x / 32 + y / 32) % 5 == 0)
                a = 0;
            else if ((x / 32 + y / 32) % 5 == 1)
                a = 255;
            p[3] = static_cast<uint8_t>(a ^ (seed >> 29));
        }
    return image;
}

// The same pixels premultiplied for AlphaBlend.
HBITMAP MakePremultiplied(HDC dc, const PngImage* image)
{
    uint32_t* bits = nullptr;
    HBITMAP bmp = MakeDib32(dc, image->width, image->height, &bits);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const uint8_t* p = image->rows[y] + 4 * x;
            uint32_t a = p[3];
            bits[y * image->width + x] = (a << 24) | ((p[0] * a / 255) << 16) | ((p[1] * a / 255) << 8) | (p[2] * a / 255);
        }
    return bmp;
}

// 532 x 719, white outside a rounded frame with a wavy top edge, a few
// rounded windows cut out and a dotted grille: a few thousand runs.
bool SkinOpaque(int x, int y)
{
    const int w = 532, h = 719, r = 48;
    int top = 30 + static_cast<int>(12 * std::sin(x / 23.0));
    if (y < top)
        return false;
    int cx = x < r ? r - x : x >= w - r ? x - (w - r - 1) : 0;
    int cy = y >= h - r ? y - (h - r - 1) : 0;
    if (cx * cx + cy * cy > r * r)
        return false;
    for (int i = 0; i < 5; ++i) {
        int wx = 60 + (i % 2) * 220, wy = 110 + i * 110;
        if (x >= wx && x < wx + 190 && y >= wy && y < wy + 70)
            return false;
    }
    if (y > 640 && y < 690 && x > 100 && x < 430 && (x % 6 < 2) && (y % 6 < 2))
        return false;
    return true;
}

void RegionFigures()
{
    const int w = 532, h = 719;
    HDC screen = GetDC(nullptr);
    uint32_t* bits = nullptr;
    HBITMAP bmp = MakeDib32(screen, w, h, &bits);
    PngImage* image = CreatePngImage(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool o = SkinOpaque(x, y);
            bits[y * w + x] = o ? 0x00303840 : 0x00FFFFFF;
            uint8_t* p = image->rows[y] + 4 * x;
            p[0] = 0x40;
            p[1] = 0x38;
            p[2] = 0x30;
            p[3] = o ? 255 : 0;
        }
    // The 24-bit copy is what a skin bitmap loaded from resources looks like.
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits24 = nullptr;
    HBITMAP bmp24 = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits24, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp24);
    SetDIBitsToDevice(mem, 0, 0, w, h, 0, 0, 0, h, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    {
        BITMAPINFO top = info;
        top.bmiHeader.biBitCount = 32;
        top.bmiHeader.biHeight = -h;
        SetDIBitsToDevice(mem, 0, 0, w, h, 0, 0, 0, h, bits, &top, DIB_RGB_COLORS);
    }
    SelectObject(mem, old);
    DeleteDC(mem);

    HRGN probe = BitmapToRegion(bmp24);
    DWORD rects = 0;
    if (probe) {
        std::vector<BYTE> data(GetRegionData(probe, 0, nullptr));
        if (!data.empty() && GetRegionData(probe, static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA*>(data.data())))
            rects = reinterpret_cast<RGNDATA*>(data.data())->rdh.nCount;
        DeleteObject(probe);
    }
    std::printf("regions of a %dx%d skin (%lu rectangles after merging):\n", w, h, static_cast<unsigned long>(rects));
    struct Run {
        const char* name;
        std::function<HRGN()> build;
    } runs[] = {
        {"BitmapToRegion (24-bit)", [&] { return BitmapToRegion(bmp24); }},
        {"BitmapToRegion (32-bit)", [&] { return BitmapToRegion(bmp); }},
        {"BitmapToRegion32 (24-bit)", [&] { return BitmapToRegion32(bmp24); }},
        {"CreateRegionFromAlpha", [&] { return CreateRegionFromAlpha(image); }},
    };
    std::vector<std::function<void()>> fns;
    for (const Run& r : runs)
        fns.push_back([&r] { DeleteObject(r.build()); });
    const int kRounds = 60;
    std::vector<double> best = BestOfTurns(fns, kRounds);
    for (size_t i = 0; i < fns.size(); ++i)
        std::printf("  %-28s %8.2f ms (best of %d)\n", runs[i].name, best[i] * 1e3, kRounds);
    FreePngImage(image);
    DeleteObject(bmp24);
    DeleteObject(bmp);
    ReleaseDC(nullptr, screen);
}

}  // namespace

int wmain()
{
    std::printf("common_ui_bench: %dx%d block, per-pixel alpha\n", kBlock, kBlock);
    PngImage* image = MakeBlendImage();
    HDC screen = GetDC(nullptr);

    HDC premultipliedDc = CreateCompatibleDC(screen);
    HBITMAP premultiplied = MakePremultiplied(screen, image);
    HGDIOBJ oldPre = SelectObject(premultipliedDc, premultiplied);

    // The blend loop alone, on a block in memory.
    std::vector<uint32_t> dst(static_cast<size_t>(kBlock) * kBlock, 0x808080);
    auto bare = [&] {
        for (int y = 0; y < kBlock; ++y)
            BlendRowOverBgrx(dst.data() + static_cast<size_t>(y) * kBlock, image->rows[y], kBlock);
    };
    // Surface 1: a 32-bit DIB section, as a window's back buffer; surface 2:
    // a bitmap compatible with the display.
    HDC dibDc = CreateCompatibleDC(screen);
    uint32_t* dibBits = nullptr;
    HBITMAP dib = MakeDib32(screen, kBlock, kBlock, &dibBits);
    HGDIOBJ oldDib = SelectObject(dibDc, dib);
    PatBlt(dibDc, 0, 0, kBlock, kBlock, WHITENESS);
    HDC ddbDc = CreateCompatibleDC(screen);
    HBITMAP ddb = CreateCompatibleBitmap(screen, kBlock, kBlock);
    HGDIOBJ oldDdb = SelectObject(ddbDc, ddb);
    PatBlt(ddbDc, 0, 0, kBlock, kBlock, WHITENESS);
    // One copy of the block out of the device bitmap: drawing there needs two.
    HDC copyDc = CreateCompatibleDC(screen);
    uint32_t* copyBits = nullptr;
    HBITMAP copy = MakeDib32(screen, kBlock, kBlock, &copyBits);
    HGDIOBJ oldCopy = SelectObject(copyDc, copy);

    BLENDFUNCTION bf = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    std::vector<std::function<void()>> fns = {
        bare,
        [&] { DrawPngImage(dibDc, 0, 0, kBlock, kBlock, image, 0, 0); },
        [&] { DrawPngImage(ddbDc, 0, 0, kBlock, kBlock, image, 0, 0); },
        [&] {
            AlphaBlend(dibDc, 0, 0, kBlock, kBlock, premultipliedDc, 0, 0, kBlock, kBlock, bf);
            GdiFlush();
        },
        [&] {
            AlphaBlend(ddbDc, 0, 0, kBlock, kBlock, premultipliedDc, 0, 0, kBlock, kBlock, bf);
            GdiFlush();
        },
        [&] {
            BitBlt(copyDc, 0, 0, kBlock, kBlock, ddbDc, 0, 0, SRCCOPY);
            GdiFlush();
        },
    };
    const int kRounds = 200;
    std::vector<double> t = BestOfTurns(fns, kRounds);
    const double pixels = static_cast<double>(kBlock) * kBlock;
    auto rate = [&](double seconds) { return pixels / seconds / 1e6; };
    std::printf("best of %d calls each, taken in turns:\n", kRounds);
    std::printf("%-28s %8.1f Mpixel/s\n", "blend loop only", rate(t[0]));
    const char* surfaces[2] = {"32-bit DIB section", "display-compatible bitmap"};
    for (int i = 0; i < 2; ++i)
        std::printf("%-28s DrawPngImage %8.1f Mpixel/s (%.2f of the blend loop)   AlphaBlend %8.1f Mpixel/s   "
                    "ratio %.2f\n",
                    surfaces[i], rate(t[1 + i]), t[0] / t[1 + i], rate(t[3 + i]), t[3 + i] / t[1 + i]);
    std::printf("%-28s %8.3f ms, %.2f of the blend loop's time\n", "one copy of the block", t[5] * 1e3, t[5] / t[0]);

    SelectObject(copyDc, oldCopy);
    DeleteObject(copy);
    DeleteDC(copyDc);
    SelectObject(ddbDc, oldDdb);
    DeleteObject(ddb);
    DeleteDC(ddbDc);
    SelectObject(dibDc, oldDib);
    DeleteObject(dib);
    DeleteDC(dibDc);
    SelectObject(premultipliedDc, oldPre);
    DeleteObject(premultiplied);
    DeleteDC(premultipliedDc);
    ReleaseDC(nullptr, screen);
    FreePngImage(image);

    RegionFigures();
    return 0;
}
