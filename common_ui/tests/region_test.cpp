// Window regions from white-keyed bitmaps and from PNG alpha.
#include "common_ui/helpers.h"
#include "common_ui/png_image.h"
#include "dib_pixels.h"
#include "test_resources.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using cui_test::RegionRects;
using Shape = std::function<bool(int x, int y)>;  // true: window area

// Pixel formats the builders meet.
enum class Format { Pal8, Rgb565, Rgb555, Rgb24, Rgb32, Device };

// The label goes into failure messages; the tests run the same checks for several formats, so a
// failure without it would not say which picture broke.
const char* Name(Format f)
{
    switch (f) {
    case Format::Pal8: return "8-bit";
    case Format::Rgb565: return "16-bit 5-6-5";
    case Format::Rgb555: return "16-bit 5-5-5";
    case Format::Rgb24: return "24-bit";
    case Format::Rgb32: return "32-bit";
    case Format::Device: return "device bitmap";
    }
    return "?";
}

// Opaque pixels are dark blue-grey; transparent ones white in the format.
HBITMAP MakeBitmap(Format format, int w, int h, const Shape& opaque)
{
    // A compatible bitmap gives no pointer to its pixels, so this case paints through a memory DC
    // and takes whatever depth the screen has. The other formats are DIB sections filled directly
    // in memory.
    if (format == Format::Device) {
        HDC screen = GetDC(nullptr);
        HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
        HDC dc = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(dc, bmp);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                SetPixel(dc, x, y, opaque(x, y) ? RGB(40, 50, 60) : RGB(255, 255, 255));
        // The bitmap leaves the DC before the DC is deleted and the handle returned: GDI lets a
        // bitmap be selected into one DC at a time, and callers select it again.
        SelectObject(dc, old);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        return bmp;
    }
    // The 1024 bytes behind the header hold up to 256 four-byte colour entries, or the three
    // masks. The vector starts zeroed, so header fields not set below stay 0.
    std::vector<BYTE> block(sizeof(BITMAPINFOHEADER) + 1024);
    auto* info = reinterpret_cast<BITMAPINFO*>(block.data());
    BITMAPINFOHEADER& hdr = info->bmiHeader;
    hdr.biSize = sizeof hdr;
    hdr.biWidth = w;
    hdr.biHeight = h;  // bottom-up
    hdr.biPlanes = 1;
    hdr.biCompression = BI_RGB;
    // Colour table and 16-bit masks begin at the same place, right behind the header, so one DWORD
    // pointer serves both. As a DWORD a table entry reads 0x00RRGGBB.
    auto* table = reinterpret_cast<DWORD*>(info->bmiColors);
    switch (format) {
    case Format::Pal8:
        hdr.biBitCount = 8;
        // Limits the table to the three entries set here; 0 would announce all 256 entries of an
        // 8-bit bitmap.
        hdr.biClrUsed = 3;
        table[0] = 0x00283C50;
        table[1] = 0x00FFFFFF;
        table[2] = 0x00FFFEFF;  // near white stays opaque
        break;
    case Format::Rgb565:
        hdr.biBitCount = 16;
        hdr.biCompression = BI_BITFIELDS;
        table[0] = 0xF800;
        table[1] = 0x07E0;
        table[2] = 0x001F;
        break;
    // With BI_RGB a 16-bit DIB is 5-5-5 by definition, so this case needs no masks, unlike 5-6-5
    // above.
    case Format::Rgb555: hdr.biBitCount = 16; break;
    case Format::Rgb24: hdr.biBitCount = 24; break;
    default: hdr.biBitCount = 32; break;
    }
    void* bits = nullptr;
    // GDI allocates the pixel memory and ties it to the bitmap: bits stays valid until the caller
    // deletes the returned handle.
    HBITMAP bmp = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp)
        return nullptr;
    // DIB rows are padded to whole DWORDs. Nine pixels at 24 bits are 216 bits: (216 + 31) / 32 =
    // 7 DWORDs, so 28 bytes for 27 bytes of colour.
    const int stride = ((w * hdr.biBitCount + 31) / 32) * 4;
    for (int y = 0; y < h; ++y) {
        // The positive height stores the bottom row first, so picture row 0 is the last in memory:
        // with h = 7, y = 0 goes to stored row 6.
        BYTE* row = static_cast<BYTE*>(bits) + (h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            const bool o = opaque(x, y);
            switch (format) {
            case Format::Pal8: row[x] = o ? 0 : 1; break;
            case Format::Rgb565: {
                // In 5-6-5 this is red 5, green 10, blue 5, a dark grey; the 5-5-5 value below has
                // 5 in all three fields. White sets every colour bit of the format.
                WORD v = o ? 0x2945 : 0xFFFF;
                std::memcpy(row + 2 * x, &v, 2);
                break;
            }
            case Format::Rgb555: {
                WORD v = o ? 0x14A5 : 0x7FFF;
                std::memcpy(row + 2 * x, &v, 2);
                break;
            }
            case Format::Rgb24:
                // 24-bit pixels are stored blue, green, red, so these bytes are the same colour as
                // RGB(40, 50, 60) in the device case.
                row[3 * x] = o ? 60 : 255;
                row[3 * x + 1] = o ? 50 : 255;
                row[3 * x + 2] = o ? 40 : 255;
                break;
            default: {
                // The fourth byte is 0 in both values. It must be 0 in white, because
                // BitmapToRegion is expected to treat a nonzero fourth byte as opaque.
                DWORD v = o ? 0x00283250 : 0x00FFFFFF;
                std::memcpy(row + 4 * x, &v, 4);
                break;
            }
            }
        }
    }
    // GDI may batch its calls; flushing keeps direct writes to the pixel memory and GDI's own work
    // on the bitmap in order.
    GdiFlush();
    return bmp;
}

// One test picture. The builders and checks here call opaque just for coordinates inside w by h,
// and a shape may rely on that: the one in ResourceBitmaps indexes a vector with them.
struct Pattern {
    const char* name;
    int w, h;
    Shape opaque;
    size_t minRects;  // at least this many one-row rectangles before merging
};

// Tests pick entries by position: 0 is the empty picture, 2 the dot, 4 the rounded frame. New
// patterns belong at the end, or those indexes must change too.
std::vector<Pattern> Patterns()
{
    return {
        {"all white", 9, 7, [](int, int) { return false; }, 0},
        {"all dark", 9, 7, [](int, int) { return true; }, 0},
        {"dot at 3,4", 8, 8, [](int x, int y) { return x == 3 && y == 4; }, 0},
        {"runs to the row end", 11, 5, [](int x, int y) { return x >= 6 + y % 3 || x < y; }, 0},
        {"rounded frame with hole",
         40, 30,
         [](int x, int y) {
             // cx and cy measure how far the pixel lies inside a 6-pixel corner zone, and are 0
             // between the zones. Pixel 0,0 gives 36 + 36 = 72 > 36 and is cut off; 2,2 gives 16 +
             // 16 = 32 and stays.
             int cx = x < 6 ? 6 - x : x > 33 ? x - 33 : 0;
             int cy = y < 6 ? 6 - y : y > 23 ? y - 23 : 0;
             bool inside = cx * cx + cy * cy <= 36;
             // A disc around 20,15: on row 15 it takes out x = 16 to 24, since 4 * 4 < 25 but 5 *
             // 5 is not. Rows through it have two separate runs.
             bool hole = (x - 20) * (x - 20) + (y - 15) * (y - 15) < 25;
             return inside && !hole;
         },
         0},
        // Every row differs, so nothing merges: 75 * 40 = 3000 rectangles.
        {"checkerboard", 150, 40, [](int x, int y) { return (x + y) % 2 == 0; }, 2001},
    };
}

// The region holds exactly the opaque pixels.
void ExpectRegionMatches(HRGN rgn, const Pattern& p, const std::string& what)
{
    // ASSERT leaves just this helper, not the test that called it, so callers must still expect a
    // null region afterwards.
    ASSERT_NE(rgn, nullptr) << what;
    int wrong = 0;
    // The scan goes one pixel beyond the picture on each side, so a region that spills over an
    // edge is noticed. The bounds are tested before p.opaque is called.
    for (int y = -1; y <= p.h; ++y)
        for (int x = -1; x <= p.w; ++x) {
            bool expected = x >= 0 && y >= 0 && x < p.w && y < p.h && p.opaque(x, y);
            // The counter goes up for every mismatch, but the first five alone are printed, so a
            // wholly wrong region does not flood the log.
            if ((PtInRegion(rgn, x, y) != FALSE) != expected && ++wrong <= 5)
                ADD_FAILURE() << what << ": pixel " << x << "," << y << " expected " << expected;
        }
    EXPECT_EQ(wrong, 0) << what;
    // Makes sure that a pattern meant to produce many rectangles really does; 0 skips the check.
    if (p.minRects) {
        EXPECT_GE(RegionRects(rgn).size(), p.minRects) << what;
    }
}

TEST(BitmapToRegion, EveryFormatAndPattern)
{
    for (Format f : {Format::Pal8, Format::Rgb565, Format::Rgb555, Format::Rgb24, Format::Rgb32, Format::Device}) {
        for (const Pattern& p : Patterns()) {
            std::string what = std::string(Name(f)) + " / " + p.name;
            HBITMAP bmp = MakeBitmap(f, p.w, p.h, p.opaque);
            ASSERT_NE(bmp, nullptr) << what;
            HRGN a = BitmapToRegion(bmp);
            ExpectRegionMatches(a, p, "BitmapToRegion " + what);
            HRGN b = BitmapToRegion32(bmp);
            ExpectRegionMatches(b, p, "BitmapToRegion32 " + what);
            // The pixel scan sees the picture and its one-pixel border; EqualRgn also catches a
            // difference between the two builders farther out.
            if (a && b) {
                EXPECT_TRUE(EqualRgn(a, b)) << what;
            }
            DeleteObject(a);
            DeleteObject(b);
            DeleteObject(bmp);
        }
    }
}

// Bitmaps larger than one strip of reading or copying (several hundred KB in
// every format); every row differs, so a row read from the wrong place shows.
TEST(BitmapToRegion, LargeBitmapsEveryRowInPlace)
{
    const int w = 600, h = 300;
    // 37 and 601 have no common factor, so the left run has a different length, from 0 to 600, in
    // each of the 300 rows: row 1 gives 37, row 17 gives 629 % 601 = 28. The right run is 0 to 4
    // pixels wide.
    auto edge = [](int y) { return (y * 37) % 601; };
    auto opaque = [&](int x, int y) { return x < edge(y) || x >= w - (y % 5); };
    // CombineRgn needs an existing destination, hence the empty start region. The expected shape
    // comes from rectangles alone and so does not depend on any bitmap being read correctly.
    HRGN expected = CreateRectRgn(0, 0, 0, 0);
    for (int y = 0; y < h; ++y) {
        // Zero-width rectangles are harmless: in row 0 both runs are empty and the union adds
        // nothing.
        HRGN left = CreateRectRgn(0, y, edge(y), y + 1);
        HRGN right = CreateRectRgn(w - (y % 5), y, w, y + 1);
        CombineRgn(expected, expected, left, RGN_OR);
        CombineRgn(expected, expected, right, RGN_OR);
        DeleteObject(left);
        DeleteObject(right);
    }
    for (Format f : {Format::Pal8, Format::Rgb565, Format::Rgb555, Format::Rgb24, Format::Rgb32, Format::Device}) {
        HBITMAP bmp = nullptr;
        if (f == Format::Device) {
            // A copy of the 32-bit picture: filling a device bitmap pixel by pixel is slow.
            HBITMAP dib = MakeBitmap(Format::Rgb32, w, h, opaque);
            HDC screen = GetDC(nullptr);
            bmp = CreateCompatibleBitmap(screen, w, h);
            ReleaseDC(nullptr, screen);
            // Source and target need a DC each, because a memory DC holds one bitmap at a time.
            HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
            HGDIOBJ oldFrom = SelectObject(from, dib), oldTo = SelectObject(to, bmp);
            BitBlt(to, 0, 0, w, h, from, 0, 0, SRCCOPY);
            SelectObject(from, oldFrom);
            SelectObject(to, oldTo);
            DeleteDC(from);
            DeleteDC(to);
            DeleteObject(dib);
        } else {
            bmp = MakeBitmap(f, w, h, opaque);
        }
        ASSERT_NE(bmp, nullptr) << Name(f);
        HRGN a = BitmapToRegion(bmp);
        HRGN b = BitmapToRegion32(bmp);
        ASSERT_NE(a, nullptr) << Name(f);
        ASSERT_NE(b, nullptr) << Name(f);
        EXPECT_TRUE(EqualRgn(a, expected)) << "BitmapToRegion " << Name(f);
        EXPECT_TRUE(EqualRgn(b, expected)) << "BitmapToRegion32 " << Name(f);
        DeleteObject(a);
        DeleteObject(b);
        DeleteObject(bmp);
    }
    DeleteObject(expected);
}

TEST(BitmapToRegion, DotGivesExactlyOneRectangle)
{
    const Pattern dot = Patterns()[2];
    for (Format f : {Format::Pal8, Format::Rgb565, Format::Rgb555, Format::Rgb24, Format::Rgb32, Format::Device}) {
        HBITMAP bmp = MakeBitmap(f, dot.w, dot.h, dot.opaque);
        // Both regions are created when the list is built, before the first pass of the loop; each
        // pass then deletes its own.
        for (HRGN rgn : {BitmapToRegion(bmp), BitmapToRegion32(bmp)}) {
            std::vector<RECT> rects = RegionRects(rgn);
            ASSERT_EQ(rects.size(), 1u) << Name(f);
            // Right and bottom are exclusive, so the single pixel 3,4 is the rectangle 3,4 to 4,5.
            EXPECT_EQ(rects[0].left, 3);
            EXPECT_EQ(rects[0].top, 4);
            EXPECT_EQ(rects[0].right, 4);
            EXPECT_EQ(rects[0].bottom, 5);
            DeleteObject(rgn);
        }
        DeleteObject(bmp);
    }
}

TEST(BitmapToRegion, AllWhiteGivesAnEmptyValidRegion)
{
    for (Format f : {Format::Pal8, Format::Rgb565, Format::Rgb555, Format::Rgb24, Format::Rgb32, Format::Device}) {
        HBITMAP bmp = MakeBitmap(f, 9, 7, [](int, int) { return false; });
        for (HRGN rgn : {BitmapToRegion(bmp), BitmapToRegion32(bmp)}) {
            // An all-white picture must give a real, empty region. A null handle means something
            // else: it is the answer to a missing bitmap.
            ASSERT_NE(rgn, nullptr) << Name(f);
            RECT box;
            EXPECT_EQ(GetRgnBox(rgn, &box), NULLREGION) << Name(f);
            DeleteObject(rgn);
        }
        DeleteObject(bmp);
    }
}

// Pixels one bit away from white, and bits outside the colour masks.
TEST(BitmapToRegion, WhiteIsAllColourBitsOfTheRealFormat)
{
    // Each raw value is written into pixel 0,0 of a white picture. 0x7BFF lacks bit 10, the lowest
    // red bit in 5-5-5, while 0xFFFF there has all fifteen colour bits set and counts as white.
    struct Case {
        Format format;
        DWORD pixel;
        bool opaque;
    } cases[] = {
        {Format::Rgb565, 0xFFFF, false},
        {Format::Rgb565, 0xFFDF, true},  // one green bit short
        {Format::Rgb565, 0x7FFF, true},  // red not full in 5-6-5
        {Format::Rgb555, 0x7FFF, false},
        {Format::Rgb555, 0xFFFF, false},  // the unused top bit does not count
        {Format::Rgb555, 0x7BFF, true},
        {Format::Rgb32, 0x00FFFFFF, false},
        {Format::Rgb32, 0x00FFFEFF, true},
        {Format::Rgb32, 0xFFFFFFFF, true},  // a nonzero fourth byte is opaque
    };
    for (const Case& c : cases) {
        HBITMAP bmp = MakeBitmap(c.format, 4, 2, [](int, int) { return false; });
        DIBSECTION ds;
        ASSERT_EQ(GetObjectW(bmp, sizeof ds, &ds), static_cast<int>(sizeof ds));
        // The picture is two rows high and stored bottom-up, so row 0 begins one row length into
        // the memory.
        BYTE* pixel0 = static_cast<BYTE*>(ds.dsBm.bmBits) + ds.dsBm.bmWidthBytes;  // row 0 is stored last
        // On a little-endian machine the first two bytes of the DWORD are its low word, which is
        // the whole 16-bit pixel.
        std::memcpy(pixel0, &c.pixel, c.format == Format::Rgb32 ? 4 : 2);
        HRGN rgn = BitmapToRegion(bmp);
        EXPECT_EQ(PtInRegion(rgn, 0, 0) != FALSE, c.opaque) << Name(c.format) << " pixel " << std::hex << c.pixel;
        // The right-hand neighbour stays white, so a write or read of the wrong pixel width would
        // show here.
        EXPECT_FALSE(PtInRegion(rgn, 1, 0));
        DeleteObject(rgn);
        DeleteObject(bmp);
    }
}

// One byte short of white makes a 24-bit pixel opaque, at every place in a
// row and in each of its three bytes (rows are classified many pixels at a time).
TEST(BitmapToRegion, Rgb24OneByteShortOfWhite)
{
    // 37 is no multiple of 8 or 16, so a reader working in such blocks also has leftover pixels to
    // handle at the row end.
    const int w = 37;
    for (int x = 0; x < w; ++x)
        for (int byte = 0; byte < 3; ++byte) {
            // With a single row there is no flip to undo: bmBits points straight at row 0.
            HBITMAP bmp = MakeBitmap(Format::Rgb24, w, 1, [](int, int) { return false; });
            DIBSECTION ds;
            ASSERT_EQ(GetObjectW(bmp, sizeof ds, &ds), static_cast<int>(sizeof ds));
            // The last round, x = 36 and byte = 2, hits offset 110, the final colour byte before
            // the one padding byte of the 112-byte row.
            static_cast<BYTE*>(ds.dsBm.bmBits)[3 * x + byte] = 0xFE;
            for (HRGN rgn : {BitmapToRegion(bmp), BitmapToRegion32(bmp)}) {
                std::vector<RECT> rects = RegionRects(rgn);
                ASSERT_EQ(rects.size(), 1u) << "pixel " << x << " byte " << byte;
                EXPECT_EQ(rects[0].left, x) << "byte " << byte;
                EXPECT_EQ(rects[0].right, x + 1) << "byte " << byte;
                DeleteObject(rgn);
            }
            DeleteObject(bmp);
        }
}

TEST(DibWhiteKey, AllColourBitsOfTheFormat)
{
    // The expected key is all mask bits together: 0x3FF00000, 0xFFC00 and 0x3FF give 0x3FFFFFFF.
    // Without masks it is 0x7FFF for plain 16-bit, 0xFFFF for a bitfield header whose masks are
    // zero, and 0x00FFFFFF for plain 32-bit.
    struct Case {
        WORD bitCount;
        DWORD compression;
        DWORD masks[3];
        DWORD white;
    } cases[] = {
        {16, BI_RGB, {0, 0, 0}, 0x7FFF},
        {16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}, 0x7FFF},
        {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0xFFFF},
        {16, BI_BITFIELDS, {0, 0, 0}, 0xFFFF},
        {32, BI_RGB, {0, 0, 0}, 0x00FFFFFF},
        {32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}, 0x00FFFFFF},
        {32, BI_BITFIELDS, {0x3FF00000, 0xFFC00, 0x3FF}, 0x3FFFFFFF},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> block(kDibHeaderBlockBytes);
        auto* info = reinterpret_cast<BITMAPINFO*>(block.data());
        info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->bmiHeader.biBitCount = c.bitCount;
        info->bmiHeader.biCompression = c.compression;
        // The masks go where a BI_BITFIELDS header has them, directly behind its 40 bytes; for the
        // BI_RGB cases this writes zeros.
        std::memcpy(info->bmiColors, c.masks, sizeof c.masks);
        EXPECT_EQ(DibWhiteKey(info), c.white) << c.bitCount << " " << c.compression << " " << std::hex << c.masks[0];
    }
}

TEST(BitmapToRegion32, IgnoresTheFourthByte)
{
    HBITMAP bmp = MakeBitmap(Format::Rgb32, 4, 2, [](int, int) { return false; });
    DIBSECTION ds;
    ASSERT_EQ(GetObjectW(bmp, sizeof ds, &ds), static_cast<int>(sizeof ds));
    // The first pixel is white with a full fourth byte and must stay outside the region, where
    // BitmapToRegion counts it as opaque. The second is one green step short of white and must be
    // inside.
    DWORD pixels[2] = {0xFFFFFFFF, 0x80FFFEFF};
    std::memcpy(static_cast<BYTE*>(ds.dsBm.bmBits) + ds.dsBm.bmWidthBytes, pixels, sizeof pixels);
    HRGN rgn = BitmapToRegion32(bmp);
    EXPECT_FALSE(PtInRegion(rgn, 0, 0));
    EXPECT_TRUE(PtInRegion(rgn, 1, 0));
    DeleteObject(rgn);
    DeleteObject(bmp);
}

TEST(BitmapToRegion, NoBitmapGivesNoRegion)
{
    EXPECT_EQ(BitmapToRegion(nullptr), nullptr);
    EXPECT_EQ(BitmapToRegion32(nullptr), nullptr);
}

// The header block behind which GDI writes colour tables and masks: a guard
// zone after it must stay untouched for every format.
TEST(DibPixels, HeaderBlockHoldsWhatGdiWrites)
{
    const size_t kGuard = 256;
    for (Format f : {Format::Pal8, Format::Rgb565, Format::Rgb555, Format::Rgb24, Format::Rgb32, Format::Device}) {
        HBITMAP bmp = MakeBitmap(f, 5, 3, [](int x, int) { return x == 1; });
        // The header part is filled with 0xA5 as well, so Open cannot lean on a zeroed block. The
        // size passed to it leaves out the guard zone.
        std::vector<BYTE> block(kDibHeaderBlockBytes + kGuard, 0xA5);
        DibRowReader pixels;
        ASSERT_TRUE(pixels.Open(bmp, reinterpret_cast<BITMAPINFO*>(block.data()), kDibHeaderBlockBytes)) << Name(f);
        // Rows are requested from the bottom up; row 3 is the first one past the height of 3 and
        // must give null.
        for (LONG y = 2; y >= 0; --y)
            EXPECT_NE(pixels.Row(y), nullptr) << Name(f) << " row " << y;
        EXPECT_EQ(pixels.Row(3), nullptr) << Name(f);
        for (size_t i = kDibHeaderBlockBytes; i < block.size(); ++i)
            ASSERT_EQ(block[i], 0xA5) << Name(f) << " guard byte " << i - kDibHeaderBlockBytes;
        EXPECT_EQ(pixels.width, 5);
        EXPECT_EQ(pixels.height, 3);
        EXPECT_EQ(pixels.stride % 4, 0u);
        if (f == Format::Rgb565) {
            // The masks land right behind the 40-byte header.
            DWORD masks[3];
            std::memcpy(masks, block.data() + sizeof(BITMAPINFOHEADER), sizeof masks);
            EXPECT_EQ(reinterpret_cast<BITMAPINFOHEADER*>(block.data())->biCompression, static_cast<DWORD>(BI_BITFIELDS));
            EXPECT_EQ(masks[0], 0xF800u);
            EXPECT_EQ(masks[1], 0x07E0u);
            EXPECT_EQ(masks[2], 0x001Fu);
        }
        DeleteObject(bmp);
    }
}

TEST(DibPixels, RefusesAShortHeaderBlock)
{
    HBITMAP bmp = MakeBitmap(Format::Rgb24, 5, 3, [](int, int) { return true; });
    std::vector<BYTE> block(kDibHeaderBlockBytes);
    // Two readers, so the second Open does not start from an object that has already failed.
    // Bitmap and block are the same for both, which leaves the size as the cause of the refusal.
    DibRowReader refused, read;
    EXPECT_FALSE(refused.Open(bmp, reinterpret_cast<BITMAPINFO*>(block.data()), sizeof(BITMAPINFOHEADER)));
    EXPECT_TRUE(read.Open(bmp, reinterpret_cast<BITMAPINFO*>(block.data()), block.size()));
    DeleteObject(bmp);
}

// Bitmaps from the program's resources, as device bitmaps and as DIB
// sections; the expected shape is read back pixel by pixel with GetPixel.
TEST(BitmapToRegion, ResourceBitmaps)
{
    HINSTANCE self = GetModuleHandleW(nullptr);
    for (int id : {IDB_REGION24, IDB_REGION8}) {
        HBITMAP loaded[2] = {
            LoadBitmapW(self, MAKEINTRESOURCEW(id)),
            static_cast<HBITMAP>(LoadImageW(self, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)),
        };
        for (HBITMAP bmp : loaded) {
            ASSERT_NE(bmp, nullptr) << id;
            BITMAP bm;
            GetObjectW(bmp, sizeof bm, &bm);
            // One flag per pixel, row after row without padding: pixel x,y is at y * bmWidth + x.
            std::vector<bool> opaque(bm.bmWidth * bm.bmHeight);
            HDC dc = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(dc, bmp);
            int holes = 0;
            for (int y = 0; y < bm.bmHeight; ++y)
                for (int x = 0; x < bm.bmWidth; ++x) {
                    opaque[y * bm.bmWidth + x] = (GetPixel(dc, x, y) & 0xFFFFFF) != 0xFFFFFF;
                    holes += !opaque[y * bm.bmWidth + x];
                }
            SelectObject(dc, old);
            DeleteDC(dc);
            // Guards the test itself: a picture without white would be matched by a plain full
            // rectangle and prove little.
            EXPECT_GT(holes, 8) << "the fixture has white corners";
            // The shape refers to opaque and bm by reference, so p must not be used beyond this
            // pass of the loop.
            Pattern p = {"resource", bm.bmWidth, bm.bmHeight,
                         [&](int x, int y) { return static_cast<bool>(opaque[y * bm.bmWidth + x]); }, 0};
            HRGN a = BitmapToRegion(bmp);
            ExpectRegionMatches(a, p, "BitmapToRegion resource " + std::to_string(id));
            HRGN b = BitmapToRegion32(bmp);
            ExpectRegionMatches(b, p, "BitmapToRegion32 resource " + std::to_string(id));
            DeleteObject(a);
            DeleteObject(b);
            DeleteObject(bmp);
        }
    }
}

// A monochrome bitmap is read as 8-bit through its colour table.
TEST(BitmapToRegion, MonochromeBitmap)
{
    const Pattern p = Patterns()[4];
    // Each row takes whole 16-bit words: 40 pixels give (40 + 15) / 16 = 3 words, so 6 bytes of
    // which 5 carry pixels. Zero bits are dark, so just the white pixels need setting.
    std::vector<BYTE> bits(((p.w + 15) / 16) * 2 * p.h, 0);
    const int stride = ((p.w + 15) / 16) * 2;  // CreateBitmap rows are WORD-aligned
    // Rows run top-down here, unlike in MakeBitmap, and the leftmost pixel is the highest bit: x =
    // 10 is bit 0x20 of the row's second byte.
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            if (!p.opaque(x, y))
                bits[y * stride + x / 8] |= 0x80 >> (x % 8);  // 1 is white
    HBITMAP bmp = CreateBitmap(p.w, p.h, 1, 1, bits.data());
    HRGN a = BitmapToRegion(bmp);
    ExpectRegionMatches(a, p, "BitmapToRegion monochrome");
    HRGN b = BitmapToRegion32(bmp);
    ExpectRegionMatches(b, p, "BitmapToRegion32 monochrome");
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(bmp);
}

// --- CreateRegionFromAlpha ---------------------------------------------------

struct ImageDeleter {
    // Images from CreatePngImage and LoadPngImage must be released with FreePngImage, not with
    // delete. unique_ptr does not call this for a null pointer.
    void operator()(PngImage* p) const { FreePngImage(p); }
};
using ImagePtr = std::unique_ptr<PngImage, ImageDeleter>;

ImagePtr ImageOf(const Pattern& p)
{
    ImagePtr image(CreatePngImage(p.w, p.h));
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            uint8_t* px = image->rows[y] + 4 * x;
            px[0] = px[1] = px[2] = 255;  // colour does not matter, only alpha
            // Opaque pixels get alpha values from 1 to 255: pixel 0,0 has 1, and pixel 36,2 has 1
            // + 254 = 255. A builder that used a threshold above 1 would lose the faint ones.
            px[3] = p.opaque(x, y) ? static_cast<uint8_t>(1 + (x * 7 + y) % 255) : 0;
        }
    return image;
}

TEST(CreateRegionFromAlpha, EveryPattern)
{
    for (const Pattern& p : Patterns()) {
        ImagePtr image = ImageOf(p);
        ASSERT_NE(image, nullptr);
        HRGN rgn = CreateRegionFromAlpha(image.get());
        ExpectRegionMatches(rgn, p, std::string("alpha / ") + p.name);
        DeleteObject(rgn);
    }
}

TEST(CreateRegionFromAlpha, DotAndEmpty)
{
    ImagePtr dot = ImageOf(Patterns()[2]);
    HRGN rgn = CreateRegionFromAlpha(dot.get());
    std::vector<RECT> rects = RegionRects(rgn);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].left, 3);
    EXPECT_EQ(rects[0].top, 4);
    EXPECT_EQ(rects[0].right, 4);
    EXPECT_EQ(rects[0].bottom, 5);
    DeleteObject(rgn);

    ImagePtr clear = ImageOf(Patterns()[0]);
    rgn = CreateRegionFromAlpha(clear.get());
    // As with bitmaps, a fully transparent image gives an empty region, and a missing image,
    // checked below, gives none.
    ASSERT_NE(rgn, nullptr);
    RECT box;
    EXPECT_EQ(GetRgnBox(rgn, &box), NULLREGION);
    DeleteObject(rgn);

    EXPECT_EQ(CreateRegionFromAlpha(nullptr), nullptr);
}

TEST(CreateRegionFromAlpha, LoadedFixtureFollowsItsAlpha)
{
    ImagePtr image(LoadPngImage(cui_test::FixturePath(L"rgba8.png").c_str()));
    ASSERT_NE(image, nullptr);
    HRGN rgn = CreateRegionFromAlpha(image.get());
    int inside = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            bool expected = image->rows[y][4 * x + 3] != 0;
            EXPECT_EQ(PtInRegion(rgn, x, y) != FALSE, expected) << x << "," << y;
            inside += expected;
        }
    // The fixture must have both transparent and visible pixels, or a region that ignores alpha
    // could pass.
    EXPECT_GT(inside, 0);
    EXPECT_LT(inside, image->width * image->height);
    DeleteObject(rgn);
}

}  // namespace
