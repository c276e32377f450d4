// Figures of the skin drawing and the region builders, measured in one run:
// the blend rate of DrawPngImage next to GDI's AlphaBlend on the same block
// and surfaces, and the time of the three region builders on a skin-sized
// picture.
#include "common_ui/helpers.h"
#include "common_ui/png_image.h"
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

// Runs fn until at least minSeconds have passed (and at least minRuns times);
// gives seconds per run.
double Measure(const std::function<void()>& fn, double minSeconds = 0.6, int minRuns = 5)
{
    fn();  // warm up
    int runs = 0;
    double start = Now(), elapsed = 0;
    do {
        fn();
        ++runs;
        elapsed = Now() - start;
    } while (elapsed < minSeconds || runs < minRuns);
    return elapsed / runs;
}

HBITMAP MakeDib32(HDC dc, int w, int h, uint32_t** bits)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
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

void BlendFigures(const char* surfaceName, HDC target, const PngImage* image, HDC premultipliedDc)
{
    const double pixels = static_cast<double>(kBlock) * kBlock;
    double ours = Measure([&] { DrawPngImage(target, 0, 0, kBlock, kBlock, image, 0, 0); });
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    double gdi = Measure([&] {
        AlphaBlend(target, 0, 0, kBlock, kBlock, premultipliedDc, 0, 0, kBlock, kBlock, bf);
        GdiFlush();
    });
    std::printf("%-28s DrawPngImage %8.1f Mpixel/s   AlphaBlend %8.1f Mpixel/s   ratio %.2f\n", surfaceName,
                pixels / ours / 1e6, pixels / gdi / 1e6, gdi / ours);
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
    for (const Run& r : runs) {
        double t = Measure([&] { DeleteObject(r.build()); }, 0.5, 3);
        std::printf("  %-28s %8.2f ms\n", r.name, t * 1e3);
    }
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
    {
        std::vector<uint32_t> dst(static_cast<size_t>(kBlock) * kBlock, 0x808080);
        double t = Measure([&] {
            for (int y = 0; y < kBlock; ++y)
                BlendRowOverBgrx(dst.data() + static_cast<size_t>(y) * kBlock, image->rows[y], kBlock);
        });
        std::printf("%-28s %8.1f Mpixel/s\n", "blend loop only", static_cast<double>(kBlock) * kBlock / t / 1e6);
    }

    // Surface 1: a 32-bit DIB section, as a window's back buffer.
    {
        HDC dc = CreateCompatibleDC(screen);
        uint32_t* bits = nullptr;
        HBITMAP target = MakeDib32(screen, kBlock, kBlock, &bits);
        HGDIOBJ old = SelectObject(dc, target);
        PatBlt(dc, 0, 0, kBlock, kBlock, WHITENESS);
        BlendFigures("32-bit DIB section", dc, image, premultipliedDc);
        SelectObject(dc, old);
        DeleteObject(target);
        DeleteDC(dc);
    }
    // Surface 2: a bitmap compatible with the display.
    {
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP target = CreateCompatibleBitmap(screen, kBlock, kBlock);
        HGDIOBJ old = SelectObject(dc, target);
        PatBlt(dc, 0, 0, kBlock, kBlock, WHITENESS);
        BlendFigures("display-compatible bitmap", dc, image, premultipliedDc);
        SelectObject(dc, old);
        DeleteObject(target);
        DeleteDC(dc);
    }

    SelectObject(premultipliedDc, oldPre);
    DeleteObject(premultiplied);
    DeleteDC(premultipliedDc);
    ReleaseDC(nullptr, screen);
    FreePngImage(image);

    RegionFigures();
    return 0;
}
