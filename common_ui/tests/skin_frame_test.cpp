// The tool windows' skinned frame: placement, painting and window region.
#include "common_ui/skin_frame.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace {

using cui_test::Surface;

const COLORREF kHead = RGB(10, 20, 30);
const COLORREF kBodyLeft = RGB(40, 50, 60);
const COLORREF kBodyRight = RGB(70, 80, 90);
const COLORREF kTail = RGB(100, 110, 120);
const COLORREF kWhite = RGB(255, 255, 255);

// A 32-bit bitmap selected nowhere, so the code under test can select it.
HBITMAP MakeBitmap(int w, int h, const std::function<COLORREF(int x, int y)>& colour)
{
    BITMAPINFO info = TopDownDib32(w, h);
    uint32_t* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    if (!bmp)
        return nullptr;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF c = colour(x, y);
            bits[y * w + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
    GdiFlush();
    return bmp;
}

// Head and tail white (outside the window) left of column 30; the body's row
// has one colour on each half so that its stretch shows.
struct Frame {
    SkinFrameBitmaps bitmaps;
    Frame()
    {
        bitmaps.head = MakeBitmap(kSkinFrameWidth, kSkinFrameHeadRows,
                                  [](int x, int) { return x < 30 ? kWhite : kHead; });
        bitmaps.body = MakeBitmap(kSkinFrameWidth, 1, [](int x, int) { return x < 266 ? kBodyLeft : kBodyRight; });
        bitmaps.tail = MakeBitmap(kSkinFrameWidth, kSkinFrameTailRows,
                                  [](int x, int) { return x < 30 ? kWhite : kTail; });
    }
    ~Frame()
    {
        DeleteObject(bitmaps.head);
        DeleteObject(bitmaps.body);
        DeleteObject(bitmaps.tail);
    }
};

TEST(SkinFrame, ToolWindowsLineUpAndStayOnTheScreen)
{
    struct Case {
        int w, h, above;
        POINT at;
    } cases[] = {
        {1024, 768, 360, {246, 24}},
        {1920, 1080, 300, {694, 240}},
        {500, 600, 360, {0, 0}},  // too small: pinned to the corner
        {533, 721, 360, {0, 0}},
    };
    for (const Case& c : cases) {
        POINT p = ToolWindowPlace(c.w, c.h, c.above);
        EXPECT_EQ(c.at.x, p.x) << c.w << "x" << c.h;
        EXPECT_EQ(c.at.y, p.y) << c.w << "x" << c.h;
    }
}

TEST(SkinFrame, HeadBodyAndTailLandWhereTheLayoutSays)
{
    Frame frame;
    Surface s(kSkinFrameWidth, 720, RGB(1, 2, 3));
    RECT client = {0, 0, kSkinFrameWidth, 720};
    ASSERT_TRUE(DrawSkinFrame(s.Dc(), frame.bitmaps, {515, 628}, client));
    EXPECT_EQ(kHead, s.At(100, 0));
    EXPECT_EQ(kHead, s.At(100, kSkinFrameHeadRows - 1));
    EXPECT_EQ(kBodyLeft, s.At(100, kSkinFrameHeadRows));
    EXPECT_EQ(kBodyRight, s.At(400, 400));
    EXPECT_EQ(kBodyLeft, s.At(100, 627));
    EXPECT_EQ(kTail, s.At(100, 628));
    EXPECT_EQ(kTail, s.At(100, 718));
    EXPECT_EQ(RGB(1, 2, 3), s.At(100, 719));  // below the tail: untouched
}

TEST(SkinFrame, BodyWithoutRowsReachesTheClientsBottomUnderTheTail)
{
    Frame frame;
    Surface s(kSkinFrameWidth, 400, RGB(1, 2, 3));
    RECT client = {0, 0, kSkinFrameWidth, 400};
    ASSERT_TRUE(DrawSkinFrame(s.Dc(), frame.bitmaps, {0, 205}, client));
    EXPECT_EQ(kTail, s.At(100, 295));
    EXPECT_EQ(kBodyLeft, s.At(100, 296));
    EXPECT_EQ(kBodyRight, s.At(400, 399));
}

TEST(SkinFrame, AMissingPartFailsButTheOthersAreDrawn)
{
    Frame frame;
    SkinFrameBitmaps noTail = frame.bitmaps;
    noTail.tail = nullptr;
    Surface s(kSkinFrameWidth, 720, RGB(1, 2, 3));
    RECT client = {0, 0, kSkinFrameWidth, 720};
    EXPECT_FALSE(DrawSkinFrame(s.Dc(), noTail, {515, 628}, client));
    EXPECT_EQ(kHead, s.At(100, 10));
    EXPECT_EQ(kBodyLeft, s.At(100, 300));
    EXPECT_EQ(RGB(1, 2, 3), s.At(100, 650));
}

// Rows [first, last] that hold pixels of colour c inside the block; first is
// -1 when there are none.
struct Rows {
    int first = -1, last = -1;
};
Rows RowsOf(const Surface& s, COLORREF c, const RECT& block)
{
    Rows r;
    for (int y = block.top; y < block.bottom; ++y)
        for (int x = block.left; x < block.right; ++x)
            if (s.At(x, y) == c) {
                if (r.first < 0)
                    r.first = y;
                r.last = y;
                break;
            }
    return r;
}

// The title's line starts at the top of its rectangle, so that its
// descenders end above the rectangle's bottom, where a tool's group box or
// page begins; drawn on one line at the bottom they would reach under it.
TEST(SkinFrame, TitleStartsAtTheTopOfItsRectangle)
{
    HFONT font = CreateToolFont(14);
    ASSERT_NE(nullptr, font);
    Surface s(kSkinFrameWidth, 140, RGB(40, 50, 60));
    HGDIOBJ old = SelectObject(s.Dc(), font);
    TEXTMETRICW tm = {};
    ASSERT_TRUE(GetTextMetricsW(s.Dc(), &tm));
    SelectObject(s.Dc(), old);
    ASSERT_LT(tm.tmHeight, 30) << "the line would not fit the rectangle";

    SkinFrameText text;
    text.title = L"Configuration";  // a descender in g
    text.titleFont = font;
    text.versionRect = {0, 0, 0, 0};
    DrawSkinFrameText(s.Dc(), text);
    const RECT all = {0, 0, kSkinFrameWidth, 140};
    Rows face = RowsOf(s, RGB(0xFA, 0xFA, 0xFA), all);
    Rows shadow = RowsOf(s, RGB(1, 1, 1), all);
    ASSERT_GE(face.first, 0);
    ASSERT_GE(shadow.first, 0);
    EXPECT_GE(face.first, 80);
    EXPECT_LT(face.last, 80 + tm.tmHeight);
    EXPECT_GE(shadow.first, 82);
    EXPECT_LT(shadow.last, 82 + tm.tmHeight);
    // The descender ends a whole descent above the bottom of the rectangle.
    EXPECT_LE(face.last, 110 - tm.tmDescent) << "drawn at the bottom of (21, 80, 503, 110)";
    DeleteObject(font);
}

class SkinFrameWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, kSkinFrameWidth, 720, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, window);
    }
    void TearDown() override
    {
        if (window)
            DestroyWindow(window);
    }
    HWND window = nullptr;
};

TEST_F(SkinFrameWindow, RegionKeepsTheFramesDarkPixelsAndTheBodyBetweenTheEdges)
{
    Frame frame;
    ASSERT_TRUE(SetSkinFrameRegion(window, frame.bitmaps, 628));
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(ERROR, GetWindowRgn(window, region));
    struct Probe {
        int x, y;
        bool inside;
    } probes[] = {
        {29, 50, false}, {30, 50, true},    // head: white is outside
        {20, 300, false}, {21, 300, true},  // body: between columns 21 and 502
        {502, 300, true}, {503, 300, false},
        {29, 650, false}, {30, 650, true},  // tail, moved to its top
        {100, 719, false},                  // below the tail
    };
    for (const Probe& p : probes)
        EXPECT_EQ(p.inside, PtInRegion(region, p.x, p.y) != FALSE) << p.x << "," << p.y;
    DeleteObject(region);
}

TEST_F(SkinFrameWindow, NothingReachesTheWindowWhenThePaintFails)
{
    Surface target(kSkinFrameWidth, 720, RGB(1, 2, 3));
    RECT seen = {};
    EXPECT_FALSE(PaintClientBuffered(window, target.Dc(), [&](HDC dc, const RECT& client) {
        seen = client;
        RECT all = client;
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        return false;
    }));
    EXPECT_EQ(kSkinFrameWidth, seen.right);
    EXPECT_EQ(720, seen.bottom);
    EXPECT_EQ(RGB(1, 2, 3), target.At(10, 10));

    EXPECT_TRUE(PaintClientBuffered(window, target.Dc(), [](HDC dc, const RECT& client) {
        RECT all = client;
        return FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))) != 0;
    }));
    EXPECT_EQ(kWhite, target.At(10, 10));
}

}  // namespace
