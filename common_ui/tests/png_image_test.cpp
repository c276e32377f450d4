// Loading PNG skin images and drawing them with per-pixel alpha.
#include "common_ui/png_image.h"
#include "png_blend.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <psapi.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

using cui_test::FixturePath;
using cui_test::ReadFileBytes;
using cui_test::Surface;

// Lets unique_ptr release images through FreePngImage, so a test that stops at a fatal assertion
// does not leak them.
struct ImageDeleter {
    void operator()(PngImage* p) const { FreePngImage(p); }
};
using ImagePtr = std::unique_ptr<PngImage, ImageDeleter>;

// The fixture picture: 13 x 11, pixel (x, y) is kPalette[(3x + 5y) % 12]
// (the same rule as tools/assets_common_ui.py).
const uint8_t kPalette[12][4] = {
    {255, 0, 0, 255},    {0, 255, 0, 128},    {0, 0, 255, 0},     {255, 255, 255, 255},
    {0, 0, 0, 255},      {255, 0, 255, 255},  {26, 184, 242, 255}, {26, 184, 242, 64},
    {51, 56, 64, 255},   {128, 128, 128, 1},  {255, 255, 0, 200}, {10, 20, 30, 254},
};
const int kW = 13, kH = 11;

// What the loader must give for the picture; magenta is the RGB key.
enum class Expect { Same, RgbKey, Rejected };

// Checks size and pixels against the palette rule. Its fatal assertions return only from this
// function, so a null image is reported without being read, and the calling test carries on with
// its next fixture.
void ExpectPicture(const PngImage* image, Expect how, const std::string& what)
{
    ASSERT_NE(image, nullptr) << what;
    ASSERT_EQ(image->width, kW) << what;
    ASSERT_EQ(image->height, kH) << what;
    ASSERT_NE(image->rows, nullptr);
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // For example, pixel (4, 2) gives 12 + 10 = 22, and 22 % 12 = 10, the yellow entry
            // with alpha 200.
            const uint8_t* want = kPalette[(3 * x + 5 * y) % 12];
            uint8_t alpha = want[3];
            // An RGB file with a colour key has no partial alpha: the key colour becomes 0 and
            // everything else 255. The green entry, 128 in the palette, is therefore expected as
            // 255 here.
            if (how == Expect::RgbKey)
                alpha = (want[0] == 255 && want[1] == 0 && want[2] == 255) ? 0 : 255;
            const uint8_t* got = image->rows[y] + 4 * x;
            // The counter is raised only for a mismatch, because && stops early. All wrong pixels
            // are counted, but only the first three are printed.
            if ((got[0] != want[0] || got[1] != want[1] || got[2] != want[2] || got[3] != alpha) && ++wrong <= 3)
                ADD_FAILURE() << what << " pixel " << x << "," << y << ": " << int(got[0]) << " " << int(got[1])
                              << " " << int(got[2]) << " " << int(got[3]);
        }
    EXPECT_EQ(wrong, 0) << what;
}

struct Fixture {
    const wchar_t* file;
    Expect expect;
};

// Both the file loader and the memory loader run through this table, so a new entry tests the two
// of them.
const Fixture kFixtures[] = {
    {L"rgba8.png", Expect::Same},
    {L"rgba8_interlaced.png", Expect::Same},
    {L"palette_trns.png", Expect::Same},
    {L"palette_trns_interlaced.png", Expect::Same},
    {L"palette4_trns.png", Expect::Same},
    {L"rgb8_trns.png", Expect::RgbKey},
    {L"palette.png", Expect::Rejected},       // expands to RGB only
    {L"rgb8.png", Expect::Rejected},
    {L"grey.png", Expect::Rejected},
    {L"grey_alpha.png", Expect::Rejected},
    {L"grey16.png", Expect::Rejected},
    {L"grey_alpha16.png", Expect::Rejected},  // 32 bits per pixel, but not RGBA
    {L"rgba16.png", Expect::Rejected},
    {L"truncated.png", Expect::Rejected},
    {L"bad_crc.png", Expect::Rejected},
    {L"not_png.png", Expect::Rejected},
    {L"empty.png", Expect::Rejected},
    {L"missing.png", Expect::Rejected},
};

// Cuts each unit to one char, which is enough for the plain ASCII fixture names in messages.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

TEST(LoadPngImage, KeepsOnlyImagesThatExpandToRgba8)
{
    for (const Fixture& f : kFixtures) {
        // The pointer frees the image at the end of each pass, also when a file that should be
        // rejected was loaded.
        ImagePtr image(LoadPngImage(FixturePath(f.file).c_str()));
        if (f.expect == Expect::Rejected)
            EXPECT_EQ(image, nullptr) << Narrow(f.file);
        else
            ExpectPicture(image.get(), f.expect, Narrow(f.file));
    }
    EXPECT_EQ(LoadPngImage(nullptr), nullptr);
}

TEST(LoadPngImageFromMemory, SameAcceptanceAsFiles)
{
    for (const Fixture& f : kFixtures) {
        std::vector<uint8_t> bytes = ReadFileBytes(FixturePath(f.file));
        uint8_t none = 0;
        // An empty vector may return a null data pointer. The address of a local byte makes this a
        // test of size zero with a valid pointer; the null block is tested separately after the
        // loop.
        ImagePtr image(LoadPngImageFromMemory(bytes.empty() ? &none : bytes.data(), bytes.size()));
        if (f.expect == Expect::Rejected)
            EXPECT_EQ(image, nullptr) << Narrow(f.file);
        else
            ExpectPicture(image.get(), f.expect, Narrow(f.file));
    }
    EXPECT_EQ(LoadPngImageFromMemory(nullptr, 100), nullptr);
}

TEST(LoadPngImageFromMemory, ShortBlocksGiveNoImage)
{
    std::vector<uint8_t> bytes = ReadFileBytes(FixturePath(L"rgba8_interlaced.png"));
    // Keeps the cuts in range: n - 13 cannot wrap round, and 33 and n / 2 fall inside the data.
    ASSERT_GT(bytes.size(), 60u);
    const size_t n = bytes.size();
    // The cuts sit at the format's borders. 7 and 8 lie on either side of the end of the
    // signature, and 33 is the signature plus the 25-byte header chunk. The closing chunk is 12
    // bytes long, so n - 12 removes just that chunk, n - 13 also damages the one before it, and n
    // - 1 leaves the closing chunk incomplete. Each must give no image, even where all pixel data
    // is present.
    for (size_t cut : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(20), size_t(33), n / 2, n - 13, n - 12,
                       n - 1}) {
        // Exactly cut bytes on the heap, so a read past them would be noticed.
        std::unique_ptr<uint8_t[]> part(new uint8_t[cut ? cut : 1]);
        std::copy(bytes.begin(), bytes.begin() + cut, part.get());
        EXPECT_EQ(LoadPngImageFromMemory(part.get(), cut), nullptr) << "cut at " << cut;
    }
    // Shows that the uncut bytes do load, so the rejections above come from the cuts and not from
    // the fixture.
    ImagePtr whole(LoadPngImageFromMemory(bytes.data(), n));
    ExpectPicture(whole.get(), Expect::Same, "whole block");
}

TEST(ReadPngFromMemory, SourceAdvancesThroughTheBlock)
{
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    PngMemorySource source;
    // The source keeps pointers into the caller's block and copies nothing, so the block must
    // outlive it. At the start base and current are equal and remaining is the full length.
    InitPngMemorySource(&source, data, sizeof data);
    EXPECT_EQ(source.base, data);
    EXPECT_EQ(source.current, data);
    EXPECT_EQ(source.remaining, 5u);
}

// Failed decodes leave nothing behind: neither memory nor an open file.
TEST(LoadPngImage, FailuresReleaseEverything)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring copy = std::wstring(temp) + L"cui_truncated.kch";
    // FALSE allows overwriting, so a copy left by an interrupted run does no harm.
    ASSERT_TRUE(CopyFileW(FixturePath(L"truncated.png").c_str(), copy.c_str(), FALSE));
    EXPECT_EQ(LoadPngImage(copy.c_str()), nullptr);
    // The deletion serves as the probe: Windows refuses it while a handle without delete sharing
    // is open, as it would be if the loader had not closed the file.
    EXPECT_TRUE(DeleteFileW(copy.c_str())) << "the file is still open";

    ASSERT_TRUE(CopyFileW(FixturePath(L"rgba8.png").c_str(), copy.c_str(), FALSE));
    ImagePtr ok(LoadPngImage(copy.c_str()));
    EXPECT_NE(ok, nullptr);
    // The image is still alive here, so this also shows that a loaded image does not keep its file
    // open.
    EXPECT_TRUE(DeleteFileW(copy.c_str())) << "the file is still open";

    // Decodes that fail after the rows were allocated, many times over: a
    // leak of the rows (about 600 bytes each) would add up to megabytes.
    std::vector<uint8_t> bytes = ReadFileBytes(FixturePath(L"rgba8_interlaced.png"));
    std::vector<uint8_t> big = bytes;
    PROCESS_MEMORY_COUNTERS_EX before = {}, after = {};
    // The extended structure is passed through the basic pointer type, and the size tells the
    // function which one it is filling. PrivateUsage exists only in the extended one.
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&before), sizeof before);
    for (int i = 0; i < 20000; ++i) {
        EXPECT_EQ(LoadPngImageFromMemory(bytes.data(), bytes.size() - 13), nullptr);
        // A successful decode in each pass puts the normal path and FreePngImage under the same
        // leak check.
        ImagePtr good(LoadPngImageFromMemory(big.data(), big.size()));
        ASSERT_NE(good, nullptr);
    }
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&after), sizeof after);
    // The rows of one image take 13 x 11 x 4 = 572 bytes. Lost 20000 times, that is about 11
    // million bytes, well above the 4 MB allowed for ordinary heap growth.
    EXPECT_LT(after.PrivateUsage, before.PrivateUsage + 4 * 1024 * 1024);
}

TEST(FreePngImage, AcceptsNothingAndRecordsWithoutRows)
{
    FreePngImage(nullptr);
    // FreePngImage releases the record as well as the rows, so a record built by hand has to come
    // from malloc and must not be used afterwards.
    auto* bare = static_cast<PngImage*>(malloc(sizeof(PngImage)));
    bare->width = 3;
    bare->height = 3;
    bare->rows = nullptr;
    FreePngImage(bare);
    ImagePtr made(CreatePngImage(4, 2));
    ASSERT_NE(made, nullptr);
    // Byte 7 is the alpha of the second pixel in the last row; a new image is expected to start
    // out cleared.
    EXPECT_EQ(made->rows[1][7], 0);
    // Zero and negative sizes are refused with null and not turned into an empty image.
    EXPECT_EQ(CreatePngImage(0, 3), nullptr);
    EXPECT_EQ(CreatePngImage(3, -1), nullptr);
}

// --- drawing ---------------------------------------------------------------

ImagePtr OnePixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    ImagePtr image(CreatePngImage(1, 1));
    uint8_t* p = image->rows[0];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
    return image;
}

// Each channel is (source * alpha + under * (255 - alpha)) >> 8. Shifting divides by 256, not 255,
// so results come out slightly dark: 255 * 255 >> 8 is 254, and even a fully transparent pixel
// turns white into 254. In the mixed case red is (200 * 100 + 50 * 155) >> 8 = 27750 >> 8 = 108. A
// change to exact division would break these expectations.
TEST(DrawPngImage, BlendValues)
{
    struct Case {
        uint8_t r, g, b, a;
        COLORREF under;
        COLORREF expected;
    } cases[] = {
        {255, 255, 255, 255, RGB(0, 0, 0), RGB(254, 254, 254)},       // opaque white over black
        {255, 255, 255, 0, RGB(255, 255, 255), RGB(254, 254, 254)},   // transparent over white
        {255, 255, 255, 0, RGB(0, 0, 0), RGB(0, 0, 0)},               // transparent over black
        {0, 0, 0, 255, RGB(255, 255, 255), RGB(0, 0, 0)},
        {255, 255, 255, 128, RGB(0, 0, 0), RGB(127, 127, 127)},
        {200, 100, 50, 100, RGB(50, 150, 250), RGB(108, 129, 170)},   // channels stay apart
        {10, 20, 30, 254, RGB(250, 240, 230), RGB(10, 20, 30)},
    };
    for (const Case& c : cases) {
        Surface s(3, 3, c.under);
        ImagePtr image = OnePixel(c.r, c.g, c.b, c.a);
        DrawPngImage(s.Dc(), 1, 1, 1, 1, image.get(), 0, 0);
        EXPECT_EQ(s.At(1, 1), c.expected) << int(c.r) << "," << int(c.g) << "," << int(c.b) << " a " << int(c.a);
        // The pixel is drawn in the middle of a 3 x 3 surface, so the corners show whether the
        // drawing spills over.
        EXPECT_EQ(s.At(0, 0), c.under);
        EXPECT_EQ(s.At(2, 2), c.under);
    }
}

// Every source value, destination value and alpha on the red and green
// channels, through the row blend the drawing uses (four pixels at a time
// where the processor allows, then the rest one by one).
TEST(BlendRow, ExhaustiveAgainstTheFormula)
{
    std::vector<uint8_t> src(256 * 4);
    // dst goes through the fast blend and ref through the scalar one. Both are compared with the
    // formula, so an error shared by the two is still found.
    std::vector<uint32_t> dst(256), ref(256);
    long long wrong = 0;
    for (int a = 0; a < 256; ++a)
        for (int s = 0; s < 256; ++s) {
            for (int j = 0; j < 256; ++j) {
                uint8_t* p = &src[4 * j];
                // Source bytes are in R, G, B, A order, while the destination words hold blue in
                // the lowest byte. Green pairs source j with destination s. Red pairs source s
                // with destination j * 7 & 255, which takes each of the 256 values once because 7
                // is odd. Both channels thus meet every pair of values for every alpha.
                p[0] = static_cast<uint8_t>(s);
                p[1] = static_cast<uint8_t>(j);
                p[2] = static_cast<uint8_t>(255 - j);
                p[3] = static_cast<uint8_t>(a);
                // B G R X
                dst[j] = static_cast<uint32_t>(j) | (static_cast<uint32_t>(s) << 8) |
                         (static_cast<uint32_t>((j * 7) & 255) << 16) | (static_cast<uint32_t>(j ^ 0x5A) << 24);
            }
            ref = dst;
            // Varies the row length: 256 divides evenly into groups of four, 255 leaves three
            // pixels over, and 1 to 7 cover rows with no full group or just one.
            const int count = (s % 3 == 0) ? 256 : (s % 3 == 1) ? 255 : 1 + s % 7;
            BlendRowOverBgrx(dst.data(), src.data(), count);
            BlendRowOverBgrxScalar(ref.data(), src.data(), count);
            for (int j = 0; j < 256; ++j) {
                // Rebuilds the starting pixel, because the blend has already overwritten it in dst
                // and ref.
                uint32_t d0 = static_cast<uint32_t>(j) | (static_cast<uint32_t>(s) << 8) |
                              (static_cast<uint32_t>((j * 7) & 255) << 16) | (static_cast<uint32_t>(j ^ 0x5A) << 24);
                uint32_t want = d0;
                // Pixels from count onwards must keep their old value, which catches a blend that
                // writes a whole group past the end of the row.
                if (j < count) {
                    const uint32_t b = (static_cast<uint32_t>(255 - j) * a + (d0 & 0xFF) * (255 - a)) >> 8;
                    const uint32_t g = (static_cast<uint32_t>(j) * a + ((d0 >> 8) & 0xFF) * (255 - a)) >> 8;
                    const uint32_t r = (static_cast<uint32_t>(s) * a + ((d0 >> 16) & 0xFF) * (255 - a)) >> 8;
                    // The unused top byte of the destination must survive the blend; j ^ 0x5A
                    // gives it a varying value so that a change shows.
                    want = b | (g << 8) | (r << 16) | (d0 & 0xFF000000u);
                }
                if ((dst[j] != want || ref[j] != want) && ++wrong <= 3)
                    ADD_FAILURE() << "a " << a << " s " << s << " j " << j << ": " << std::hex << dst[j] << " / "
                                  << ref[j] << " not " << want;
            }
        }
    EXPECT_EQ(wrong, 0);
}

// A 10 x 8 opaque image whose pixels tell their own coordinates.
ImagePtr CoordinateImage()
{
    ImagePtr image(CreatePngImage(10, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            uint8_t* p = image->rows[y] + 4 * x;
            // The largest values are 20 * 9 + 5 = 185 and 25 * 7 + 5 = 180, so the coordinates fit
            // a byte without wrapping.
            p[0] = static_cast<uint8_t>(20 * x + 5);
            p[1] = static_cast<uint8_t>(25 * y + 5);
            p[2] = 77;
            p[3] = 255;
        }
    return image;
}

// The colour expected on screen for an image pixel. With alpha 255 the background has no weight,
// but the shift still lowers each value by one: 25 * 255 >> 8 is 24.
COLORREF Opaque(int ix, int iy)
{
    return RGB(((20 * ix + 5) * 255) >> 8, ((25 * iy + 5) * 255) >> 8, (77 * 255) >> 8);
}

TEST(DrawPngImage, ClipsOnEverySide)
{
    const COLORREF bg = RGB(1, 2, 3);
    struct Case {
        // The destination position and size come first, then the image offset at which the block
        // starts.
        int x, y, w, h, sx, sy;
        RECT clip;  // an extra clip rectangle on the context; empty for none
    } cases[] = {
        {2, 3, 10, 8, 0, 0, {}},
        {2, 3, 6, 6, 7, 5, {}},            // past the image's right and bottom edges
        {2, 3, 5, 5, -3, -2, {}},          // negative source offsets
        {-4, -3, 10, 8, 0, 0, {}},         // negative destination
        {20, 15, 10, 8, 0, 0, {}},         // past the surface
        {2, 3, INT_MAX, INT_MAX, 1, 1, {}},
        {2, 3, 0, 5, 0, 0, {}},
        {2, 3, 5, -1, 0, 0, {}},
        {2, 3, 5, 5, 10, 0, {}},           // source starts at the right edge
        {2, 3, 5, 5, 0, 8, {}},
        {2, 3, 5, 5, -20, 0, {}},
        {2, 3, 5, 5, INT_MIN, INT_MIN, {}},
        {INT_MAX, INT_MAX, 5, 5, 0, 0, {}},
        {0, 0, 10, 8, 0, 0, {3, 2, 7, 6}}, // the context's own clipping
    };
    ImagePtr image = CoordinateImage();
    for (const Case& c : cases) {
        Surface s(24, 20, bg);
        // An empty rectangle stands for no extra clipping, so it must not reach IntersectClipRect,
        // which would clip everything away.
        const bool clipped = c.clip.right > c.clip.left;
        if (clipped)
            IntersectClipRect(s.Dc(), c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
        DrawPngImage(s.Dc(), c.x, c.y, c.w, c.h, image.get(), c.sx, c.sy);
        int wrong = 0;
        for (int Y = 0; Y < s.Height(); ++Y)
            for (int X = 0; X < s.Width(); ++X) {
                // The table contains INT_MAX and INT_MIN, whose sums and differences would
                // overflow int; 64-bit arithmetic keeps the expected values right.
                long long dx = (long long)X - c.x, dy = (long long)Y - c.y;
                long long ix = c.sx + dx, iy = c.sy + dy;
                // A pixel is drawn only if it lies in the destination block and maps to a point
                // inside the image. With destination (2, 3) and source offset (-3, -2), surface
                // pixel (5, 5) has dx 3 and dy 2 and shows image pixel (0, 0). A negative offset
                // thus leaves a gap at the top left and does not move the block.
                bool drawn = dx >= 0 && dy >= 0 && dx < c.w && dy < c.h && ix >= 0 && iy >= 0 && ix < 10 && iy < 8;
                if (clipped)
                    drawn = drawn && X >= c.clip.left && X < c.clip.right && Y >= c.clip.top && Y < c.clip.bottom;
                // The casts to int are made only for drawn pixels, whose coordinates are already
                // known to lie within 10 x 8.
                COLORREF want = drawn ? Opaque(int(ix), int(iy)) : bg;
                if (s.At(X, Y) != want && ++wrong <= 3)
                    ADD_FAILURE() << "case " << c.x << "," << c.y << "," << c.w << "," << c.h << "," << c.sx << ","
                                  << c.sy << ": pixel " << X << "," << Y << " is " << std::hex << s.At(X, Y)
                                  << " not " << want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A surface of one kind selected into a memory context, filled with a pattern.
enum class SurfaceKind { TopDown32, BottomUp32, Dib24, Device };

// The caller owns the bitmap and must delete it after selecting it out of its context.
HBITMAP MakeSurfaceBitmap(SurfaceKind kind, int w, int h)
{
    if (kind == SurfaceKind::Device) {
        // The screen context is needed here: a bitmap compatible with a fresh memory context would
        // be monochrome.
        HDC screen = GetDC(nullptr);
        HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        return bmp;
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height puts the top row first in memory; a positive one stores the rows from the
    // bottom up.
    info.bmiHeader.biHeight = kind == SurfaceKind::TopDown32 ? -h : h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = kind == SurfaceKind::Dib24 ? 24 : 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The pixel memory belongs to the section and goes away with the bitmap, so the bits pointer
    // needs no release of its own.
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// The pixels of dc (w x h from its origin) as 0x00RRGGBB words, top row first.
std::vector<uint32_t> ReadPixels(HDC dc, int w, int h)
{
    Surface copy(w, h, RGB(0, 0, 0));
    // The source corner is in logical coordinates, so the viewport origin of dc must be back at
    // zero for this to read the whole surface.
    BitBlt(copy.Dc(), 0, 0, w, h, dc, 0, 0, SRCCOPY);
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF c = copy.At(x, y);
            // A COLORREF keeps red in its lowest byte, so the channels are put together again with
            // red on top. The highest byte stays zero.
            out[static_cast<size_t>(y) * w + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
    return out;
}

// Every kind of surface gives the same pixels: DIB sections are blended in
// place (rows either way up, a viewport origin), anything else through the
// scratch surface a strip at a time (a 24-bit DIB, a device bitmap, clipping
// that is not one rectangle).
TEST(DrawPngImage, SameOnEverySurface)
{
    const int W = 330, H = 151;  // the middle row, 75, lies at the same place either way up
    const int IW = 300, IH = 130;  // several strips high
    ImagePtr image(CreatePngImage(IW, IH));
    for (int y = 0; y < IH; ++y)
        for (int x = 0; x < IW; ++x) {
            uint8_t* p = image->rows[y] + 4 * x;
            // The casts let the values wrap at 256, giving a pattern in which a shifted or swapped
            // row shows up.
            p[0] = static_cast<uint8_t>(x * 7 + y);
            p[1] = static_cast<uint8_t>(y * 5 + 3);
            p[2] = static_cast<uint8_t>((x ^ y) * 3);
            // Out of every seven neighbours in a row one is fully clear and one fully opaque; the
            // others get scattered alphas.
            const int a = (x + 2 * y) % 7;
            p[3] = static_cast<uint8_t>(a == 0 ? 0 : a == 1 ? 255 : (x * 13 + y * 31) % 256);
        }
    using K = SurfaceKind;
    struct Case {
        const char* name;
        SurfaceKind kind;
        POINT origin;  // viewport origin
        bool ellipse;  // clip to an ellipse
        int x, y, w, h;
    } cases[] = {
        {"top-down 32-bit", K::TopDown32, {0, 0}, false, 13, 9, IW, IH},
        {"bottom-up 32-bit", K::BottomUp32, {0, 0}, false, 13, 9, IW, IH},
        {"bottom-up, from the middle row", K::BottomUp32, {0, 0}, false, 13, 75, IW, IH},
        {"bottom-up, the middle row alone", K::BottomUp32, {0, 0}, false, 13, 75, IW, 1},
        {"bottom-up, past the edges", K::BottomUp32, {0, 0}, false, -40, 100, IW, IH},
        {"24-bit", K::Dib24, {0, 0}, false, 13, 9, IW, IH},
        {"device bitmap", K::Device, {0, 0}, false, 13, 9, IW, IH},
        {"top-down, viewport origin", K::TopDown32, {-7, 5}, false, 13, 9, IW, IH},
        {"bottom-up, viewport origin", K::BottomUp32, {4, -3}, false, 13, 9, IW, IH},
        {"top-down, elliptic clip", K::TopDown32, {0, 0}, true, 13, 9, IW, IH},
        {"device bitmap, elliptic clip", K::Device, {0, 0}, true, 13, 9, IW, IH},
        {"device bitmap, a block narrower than the last", K::Device, {0, 0}, false, 21, 5, 40, 30},
    };
    const RECT ellipse = {40, 20, 260, 140};
    // Clip regions are in device coordinates, and so is PtInRegion below, which lets one region
    // serve for both the clipping and the expectation.
    HRGN ellipseRgn = CreateEllipticRgnIndirect(&ellipse);
    for (const Case& c : cases) {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = MakeSurfaceBitmap(c.kind, W, H);
        ASSERT_NE(bmp, nullptr) << c.name;
        // The original bitmap is kept so that it can be selected back, since a bitmap cannot be
        // deleted properly while it is selected.
        HGDIOBJ old = SelectObject(dc, bmp);
        std::vector<uint32_t> fill(static_cast<size_t>(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                fill[static_cast<size_t>(y) * W + x] = ((x * 3) & 255) << 16 | ((y * 11) & 255) << 8 | ((x + y) & 255);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = W;
        info.bmiHeader.biHeight = -H;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        // GDI converts the pattern to whatever format the surface has. The negative height above
        // matches fill, whose first row is the top one.
        SetDIBitsToDevice(dc, 0, 0, W, H, 0, 0, 0, H, fill.data(), &info, DIB_RGB_COLORS);
        // The expectation starts from the pixels read back and not from fill, so it rests on what
        // the surface really holds.
        const std::vector<uint32_t> before = ReadPixels(dc, W, H);

        // Set only after filling and reading, so that the origin affects nothing but the drawing
        // under test.
        SetViewportOrgEx(dc, c.origin.x, c.origin.y, nullptr);
        if (c.ellipse)
            SelectClipRgn(dc, ellipseRgn);
        DrawPngImage(dc, c.x, c.y, c.w, c.h, image.get(), 0, 0);
        // Origin and clipping are undone before reading, or ReadPixels would copy a shifted
        // picture.
        SetViewportOrgEx(dc, 0, 0, nullptr);
        SelectClipRgn(dc, nullptr);
        const std::vector<uint32_t> after = ReadPixels(dc, W, H);

        int wrong = 0;
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X) {
                // Turns a device pixel back into an image pixel. With origin -7 and x 13, image
                // column 0 appears at device column 6, and 6 + 7 - 13 = 0.
                const int ix = X - c.origin.x - c.x, iy = Y - c.origin.y - c.y;
                // Testing only against the block size is enough here, because no case asks for a
                // block larger than the image.
                bool drawn = ix >= 0 && iy >= 0 && ix < c.w && iy < c.h;
                if (c.ellipse)
                    drawn = drawn && PtInRegion(ellipseRgn, X, Y);
                const uint32_t d = before[static_cast<size_t>(Y) * W + X];
                uint32_t want = d;
                if (drawn) {
                    const uint8_t* p = image->rows[iy] + 4 * ix;
                    const uint32_t a = p[3];
                    // Works on separate channel values; d >> 16 needs no mask because ReadPixels
                    // leaves the top byte zero.
                    auto mix = [&](uint32_t src, uint32_t dst) { return (src * a + dst * (255 - a)) >> 8; };
                    want = mix(p[0], d >> 16) << 16 | mix(p[1], (d >> 8) & 255) << 8 | mix(p[2], d & 255);
                }
                const uint32_t got = after[static_cast<size_t>(Y) * W + X];
                if (got != want && ++wrong <= 3)
                    ADD_FAILURE() << c.name << ": pixel " << X << "," << Y << " is " << std::hex << got << " not "
                                  << want;
            }
        EXPECT_EQ(wrong, 0) << c.name;
        // Selecting the old bitmap back has to come before the deletion, and the context goes
        // last.
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    DeleteObject(ellipseRgn);
}

TEST(DrawPngImage, NoImageDrawsNothing)
{
    Surface s(4, 4, RGB(9, 9, 9));
    DrawPngImage(s.Dc(), 0, 0, 4, 4, nullptr, 0, 0);
    // A record with a size but no rows must be treated like no image, so the size alone is no
    // proof that pixels exist.
    PngImage bare = {4, 4, nullptr};
    DrawPngImage(s.Dc(), 0, 0, 4, 4, &bare, 0, 0);
    EXPECT_EQ(s.At(1, 1), RGB(9, 9, 9));
}

TEST(DrawPngImage, LoadedSkinOverAColour)
{
    // Takes a picture through the whole path, from file to screen, so a channel order on which
    // loader and drawing disagree would show here.
    ImagePtr image(LoadPngImage(FixturePath(L"rgba8.png").c_str()));
    ASSERT_NE(image, nullptr);
    const COLORREF under = RGB(40, 90, 160);
    Surface s(kW, kH, under);
    DrawPngImage(s.Dc(), 0, 0, kW, kH, image.get(), 0, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = kPalette[(3 * x + 5 * y) % 12];
            const int a = p[3];
            // For the green entry (0, 255, 0, 128) over (40, 90, 160), red is 40 * 127 >> 8 = 19,
            // green (255 * 128 + 90 * 127) >> 8 = 172 and blue 160 * 127 >> 8 = 79.
            COLORREF want = RGB((p[0] * a + GetRValue(under) * (255 - a)) >> 8,
                                (p[1] * a + GetGValue(under) * (255 - a)) >> 8,
                                (p[2] * a + GetBValue(under) * (255 - a)) >> 8);
            EXPECT_EQ(s.At(x, y), want) << x << "," << y;
        }
}

TEST(StretchDrawPngImage, StretchesTheBlendedBlock)
{
    // A 4 x 1 body row: opaque, half, clear and nearly opaque pixels.
    ImagePtr row(CreatePngImage(4, 1));
    const uint8_t px[4][4] = {{200, 10, 30, 255}, {0, 0, 250, 128}, {90, 90, 90, 0}, {5, 250, 5, 254}};
    for (int i = 0; i < 4; ++i)
        std::copy(px[i], px[i] + 4, row->rows[0] + 4 * i);
    const COLORREF bg = RGB(100, 60, 20);
    // Gives the colour of one image pixel over the background, with the same formula as the
    // unstretched drawing. The clear pixel also goes through it and so comes out slightly darker
    // than bg.
    auto blend = [&](int i) {
        const int a = px[i][3];
        return RGB((px[i][0] * a + 100 * (255 - a)) >> 8, (px[i][1] * a + 60 * (255 - a)) >> 8,
                   (px[i][2] * a + 20 * (255 - a)) >> 8);
    };
    struct Case {
        // The block may reach outside the image; only the part inside is used, and it is stretched
        // over the whole target area, not over its share of it. A block at -2 that is 4 wide holds
        // image pixels 0 and 1, and each of them fills half the width.
        int sx, bw, bh;
        int firstPixel, pixels;  // which image pixels end up stretched over the area
    } cases[] = {
        {0, 4, 1, 0, 4},
        {2, 4, 1, 2, 2},   // block past the right edge: the part inside fills the area
        {-2, 4, 1, 0, 2},  // negative source offset: the part inside
        {1, 2, 5, 1, 2},   // block past the bottom edge
    };
    for (const Case& c : cases) {
        Surface s(14, 10, bg);
        StretchDrawPngImage(s.Dc(), 2, 1, 8, 6, row.get(), c.sx, 0, c.bw, c.bh);
        // The 8 target columns divide evenly, 2 for each of four pixels or 4 for each of two.
        // Every column must show one pure pixel colour, so a smoothing stretch would fail. With sx
        // 2, columns 2 to 5 show pixel 2 and columns 6 to 9 pixel 3.
        const int per = 8 / c.pixels;
        for (int Y = 0; Y < 10; ++Y)
            for (int X = 0; X < 14; ++X) {
                bool inside = X >= 2 && X < 10 && Y >= 1 && Y < 7;
                COLORREF want = inside ? blend(c.firstPixel + (X - 2) / per) : bg;
                EXPECT_EQ(s.At(X, Y), want) << "sx " << c.sx << " bw " << c.bw << " at " << X << "," << Y;
            }
    }
}

// Covers empty targets, empty or negative blocks, and blocks that only touch the 10 x 8 image: one
// starts at column 10, and one covers rows -8 to -1 and so ends just above row 0. None of them may
// change a pixel.
TEST(StretchDrawPngImage, NothingForEmptySizes)
{
    ImagePtr image = CoordinateImage();
    struct Case {
        int w, h, sx, sy, bw, bh;
    } cases[] = {
        {0, 5, 0, 0, 2, 2}, {5, 0, 0, 0, 2, 2}, {5, 5, 0, 0, 0, 2}, {5, 5, 0, 0, 2, -3},
        {5, 5, 10, 0, 2, 2}, {5, 5, 0, -8, 2, 8},
    };
    for (const Case& c : cases) {
        Surface s(12, 12, RGB(7, 7, 7));
        StretchDrawPngImage(s.Dc(), 1, 1, c.w, c.h, image.get(), c.sx, c.sy, c.bw, c.bh);
        for (int Y = 0; Y < 12; ++Y)
            for (int X = 0; X < 12; ++X)
                ASSERT_EQ(s.At(X, Y), RGB(7, 7, 7)) << c.w << "," << c.h << "," << c.sx << "," << c.sy;
    }
}

}  // namespace
