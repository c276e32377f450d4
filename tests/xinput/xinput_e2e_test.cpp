// The installed system as a newcomer meets it: the panel started the way the
// README says (tools/board.sh BUILD select N, then a start), driven with the
// X server's own pointer and keyboard (xdotool, XTest), and judged by the
// screen's pixels: the bar slides off and comes back when the pointer is
// pushed against the edge, over tool windows dragged across its strip, a
// click on a row puts its tool's window visibly in front, a caption leaves
// nothing behind, Enter and Esc leave the hardware monitor running, and every
// board type starts as for the first time without a message box, also when
// it was chosen while a panel ran.
#include <panel_shared.h>

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "test_support/input.h"
#include "test_support/msgbox.h"
#include "test_support/process.h"
#include "test_support/unix.h"
#include "test_support/x_input.h"

namespace {

const wchar_t kPanel[] = L"C:\\Program Files\\Korvane\\HaldenPanel2\\HaldenPanel2.exe";
constexpr int kBarWidth = 152;
constexpr int kBarHeight = 631;  // six rows

template <class Pred>
bool WaitFor(Pred pred, DWORD boundMs = 30000) {
    return test_support::WaitFor(pred, boundMs, false, 20);
}

RECT WindowRect(HWND w) {
    RECT r = {};
    GetWindowRect(w, &r);
    return r;
}

std::vector<DWORD> Pixels(const RECT& r) {
    return test_support::CaptureScreen(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

std::string Narrow(const std::wstring& w) {
    std::string out;
    for (wchar_t c : w) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// ---- the X server's input ----

void Xdo(const std::string& args) {
    std::string output;
    EXPECT_TRUE(test_support::xinput::Xdotool(args, &output)) << "xdotool " << args << ": " << output;
}

// The X pointer moved; Wine has seen it once GetCursorPos tells the place.
void PointerTo(int x, int y) {
    EXPECT_TRUE(test_support::MoveCursorTo(x, y)) << "Wine does not see the pointer at " << x << "," << y;
}

void Click() { Xdo("click 1"); }

// ---- what the screen shows ----

bool IsToolWindow(HWND w) {
    wchar_t title[128] = {};
    GetWindowTextW(w, title, 128);
    for (const wchar_t* tool : {HP_TITLE_HWM, HP_TITLE_OC, HP_TITLE_LIGHT, HP_TITLE_CXOCPANEL, HP_TITLE_VESTREL,
                                HP_TITLE_OCDECK, HP_TITLE_CONFIG})
        if (wcscmp(title, tool) == 0) return true;
    return false;
}

// The message boxes that other processes show, as "program: text" in one
// line each.
std::string MessageBoxes() {
    std::string boxes;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e = {};
    e.dwSize = sizeof e;
    for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
        std::wstring text;
        HWND box = e.th32ProcessID == GetCurrentProcessId() ? nullptr : test_support::FindMessageBox(e.th32ProcessID, &text);
        if (box && !IsToolWindow(box)) boxes += Narrow(std::wstring(e.szExeFile) + L": " + text) + "\n";
    }
    CloseHandle(snap);
    return boxes;
}

// The pixels of the shown bar that are its own: inside its window's shape
// (in the shaped head and foot the windows behind it show) and away from the
// shape's rim, where the skin fades out and blends with what lay behind.
std::vector<bool> OwnMask(HWND bar) {
    constexpr int kRim = 3;
    std::vector<bool> in(static_cast<size_t>(kBarWidth) * kBarHeight, true), own(in.size(), false);
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    if (GetWindowRgn(bar, shape) != ERROR)
        for (int y = 0; y < kBarHeight; ++y)
            for (int x = 0; x < kBarWidth; ++x) in[static_cast<size_t>(y) * kBarWidth + x] = PtInRegion(shape, x, y);
    DeleteObject(shape);
    for (int y = kRim; y < kBarHeight - kRim; ++y)
        for (int x = kRim; x < kBarWidth - kRim; ++x) {
            bool inside = true;
            for (int dy = -kRim; dy <= kRim && inside; ++dy)
                for (int dx = -kRim; dx <= kRim && inside; ++dx)
                    inside = in[static_cast<size_t>(y + dy) * kBarWidth + x + dx];
            own[static_cast<size_t>(y) * kBarWidth + x] = inside;
        }
    return own;
}

// Where two captures of (the top of) the shown bar differ in its own pixels:
// "" when nowhere, else the count and the first place.
std::string OwnDifference(const std::vector<bool>& own, const std::vector<DWORD>& alone,
                          const std::vector<DWORD>& now) {
    int count = 0;
    std::string first;
    for (size_t i = 0; i < std::min(alone.size(), now.size()); ++i) {
        if (!own[i] || alone[i] == now[i]) continue;
        if (!count++) {
            char at[96];
            std::snprintf(at, sizeof at, ", first at %d,%d: %06lx, alone %06lx", static_cast<int>(i % kBarWidth),
                          static_cast<int>(i / kBarWidth), now[i], alone[i]);
            first = at;
        }
    }
    return count ? std::to_string(count) + " pixels differ" + first : "";
}

// The caption over a hovered row: yellow text in the black box of the head.
std::vector<POINT> CaptionPixels(HWND bar) {
    RECT r = WindowRect(bar);
    RECT head = {r.left, r.top, r.right, r.top + 88};
    std::vector<DWORD> px = Pixels(head);
    std::vector<POINT> out;
    for (int y = 0; y < 88; ++y)
        for (int x = 0; x < kBarWidth; ++x) {
            DWORD p = px[static_cast<size_t>(y) * kBarWidth + x];
            int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
            if (red > 150 && green > 150 && blue < 90) out.push_back({x, y});
        }
    return out;
}

class XInputE2E : public testing::Test {
protected:
    int screenW = 0, screenH = 0;
    HANDLE panel = nullptr;
    HWND bar = nullptr;

    void SetUp() override {
        screenW = GetSystemMetrics(SM_CXSCREEN);
        screenH = GetSystemMetrics(SM_CYSCREEN);
        test_support::UnixRun r = test_support::RunUnix("command -v xdotool");
        ASSERT_TRUE(r.finished && r.status == 0) << "no xdotool on this machine (tools/setup.sh installs it)";
        CreateDirectoryW((std::wstring(HP_BUILD_DIR) + L"\\xinput").c_str(), nullptr);
    }

    void TearDown() override {
        if (HasFailure()) test_support::SaveScreen(Shot(L"failed"));
        test_support::EndProcess(panel);
        test_support::EndWindowOwners({HP_TITLE_HWM, HP_TITLE_OC, HP_TITLE_LIGHT, HP_TITLE_CXOCPANEL,
                                       HP_TITLE_VESTREL, HP_TITLE_OCDECK, HP_TITLE_CONFIG});
    }

    static std::wstring Shot(const std::wstring& name) {
        return std::wstring(HP_BUILD_DIR) + L"\\xinput\\" + name + L".bmp";
    }

    // tools/board.sh BUILD select N, as the README has it.
    void SelectBoard(int type) {
        std::string build = test_support::UnixPath(HP_BUILD_DIR);
        std::string root = test_support::UnixPath(HP_SOURCE_DIR);
        test_support::UnixRun r = test_support::RunUnix(test_support::ShellQuote(root + "/tools/board.sh") + " " +
                                                        test_support::ShellQuote(build) + " select " +
                                                        std::to_string(type), 120000);
        ASSERT_TRUE(r.finished && r.status == 0) << "board.sh select " << type << ": " << r.output;
    }

    // The installed panel started; its bar shown at the right edge at four
    // fifths of the free height, and no message box anywhere.
    void StartPanel() {
        PointerTo(screenW / 3, screenH - 20);
        panel = test_support::Start(kPanel);
        ASSERT_NE(panel, nullptr);
        DWORD pid = GetProcessId(panel);
        const int top = (screenH - kBarHeight) * 4 / 5;
        ASSERT_TRUE(WaitFor([&] {
            bar = test_support::FindOwnedDialog(pid, L"HaldenPanel2Class");
            return (bar && IsWindowVisible(bar) && WindowRect(bar).right == screenW && WindowRect(bar).top == top &&
                    FindWindowW(HP_DIALOG_CLASS, HP_TITLE_HWM)) ||
                   test_support::Ended(panel) || !MessageBoxes().empty();
        }, 120000)) << "no bar";
        EXPECT_EQ("", MessageBoxes());
        ASSERT_FALSE(test_support::Ended(panel)) << "the panel ended";
        ASSERT_NE(bar, nullptr);
    }

    RECT ShownBarRect() const { return {screenW - kBarWidth, WindowRect(bar).top, screenW, WindowRect(bar).bottom}; }

    // The pointer pushed against the edge brings the bar back; resting on
    // its head, it keeps it there. The bar's pixels once painted.
    std::vector<DWORD> ShownBar() {
        PointerTo(screenW - 1, WindowRect(bar).top + 40);
        EXPECT_TRUE(WaitFor([&] { return WindowRect(bar).right == screenW; }, 15000)) << "the bar stays hidden";
        PointerTo(screenW - kBarWidth / 2, WindowRect(bar).top + 40);
        EXPECT_TRUE(test_support::WaitUntilStill(ShownBarRect(), 10000, false, 250));
        return Pixels(ShownBarRect());
    }

    // The pointer away from the bar: the bar leaves the screen, there and
    // in the pixels of its place.
    void WaitUntilSlidOff(const std::vector<DWORD>& shown) {
        PointerTo(screenW / 3, screenH - 20);
        ASSERT_TRUE(WaitFor([&] { return WindowRect(bar).left >= screenW; }, 30000)) << "the bar stays";
        EXPECT_TRUE(WaitFor([&] { return Pixels(ShownBarRect()) != shown; }, 5000)) << "the bar is still drawn";
    }

    // The pointer pushed against the right edge at the height of row k
    // brings the bar back; the pointer then enters the row until its caption
    // shows.
    void HoverRow(int k) {
        const int y = WindowRect(bar).top + 88 + 75 * k + 64;
        PointerTo(screenW - 1, y);
        ASSERT_TRUE(WaitFor([&] { return WindowRect(bar).right == screenW; }, 15000))
            << "the pointer at the edge does not bring the bar back";
        PointerTo(screenW - kBarWidth / 2, y - 30);
        PointerTo(screenW - kBarWidth / 2, y);
        ASSERT_TRUE(WaitFor([&] { return CaptionPixels(bar).size() > 20; }, 10000)) << "row " << k << " not hovered";
    }

    void ClickRow(int k) {
        ASSERT_NO_FATAL_FAILURE(HoverRow(k));
        Click();
    }

    // Pressed at `from`, moved there step by step, released at `to`.
    void Drag(POINT from, POINT to) {
        PointerTo(from.x, from.y);
        Xdo("mousedown 1");
        const int steps = 8;
        for (int i = 1; i <= steps; ++i)
            PointerTo(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
        Xdo("mouseup 1");
    }

    std::string BoardStatus() {
        test_support::UnixRun r = test_support::RunUnix(
            test_support::ShellQuote(test_support::UnixPath(HP_SOURCE_DIR) + "/tools/board.sh") + " " +
            test_support::ShellQuote(test_support::UnixPath(HP_BUILD_DIR)) + " status", 60000);
        if (!r.finished || r.status != 0) return "status failed: " + r.output;
        std::string line = r.output.substr(0, r.output.find('\n'));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }

    // Closed with the bar's close button; the panel and its tools end.
    void ClosePanel() {
        const RECT r = ShownBarRect();
        PointerTo(screenW - 1, r.bottom - 18);
        ASSERT_TRUE(WaitFor([&] { return WindowRect(bar).right == screenW; }, 15000)) << "the bar stays hidden";
        POINT close = {r.left + 122 + 12, r.bottom - 30 + 12};
        PointerTo(close.x, close.y);
        ASSERT_TRUE(WaitFor([&] { return WindowFromPoint(close) == GetDlgItem(bar, 0x501); }, 10000));
        Click();
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(panel, 60000)) << "the panel did not end";
        EXPECT_TRUE(WaitFor([] { return !FindWindowW(HP_DIALOG_CLASS, HP_TITLE_HWM); }, 30000));
        test_support::EndProcess(panel);
    }

    uint32_t PublishedBoardType() {
        HANDLE m = OpenFileMappingW(FILE_MAP_READ, FALSE, HP_MAP_BOARD_TYPE);
        if (!m) return 0;
        uint32_t type = 0;
        if (auto* view = static_cast<const BoardTypeBlock*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, sizeof(BoardTypeBlock)))) {
            type = view->boardType;
            UnmapViewOfFile(view);
        }
        CloseHandle(m);
        return type;
    }
};

// Slides, rows and keys on board 2, whose panel starts the hardware monitor
// and the profile store hidden.
TEST_F(XInputE2E, RealPointerAndKeyboard) {
    ASSERT_NO_FATAL_FAILURE(SelectBoard(2));
    ASSERT_NO_FATAL_FAILURE(StartPanel());
    const std::vector<DWORD> shownBar = ShownBar();
    test_support::SaveScreen(Shot(L"bar"));
    ASSERT_NO_FATAL_FAILURE(WaitUntilSlidOff(shownBar));

    // The longest caption keeps to its black box (10, 5, 146, 80), though it
    // is centred in the wider (4, 5, 148, 80).
    ASSERT_NO_FATAL_FAILURE(HoverRow(0));
    std::vector<POINT> caption = CaptionPixels(bar);
    ASSERT_FALSE(caption.empty());
    auto byX = [](const POINT& a, const POINT& b) { return a.x < b.x; };
    EXPECT_GE(std::min_element(caption.begin(), caption.end(), byX)->x, 10);
    EXPECT_LT(std::max_element(caption.begin(), caption.end(), byX)->x, 146);
    // Straight on to the last row: its caption paints the box anew, and
    // around the box the head is the bar's own, with nothing of the first
    // caption left.
    const int top = WindowRect(bar).top;
    const RECT box = {screenW - kBarWidth + 10, top + 5, screenW - kBarWidth + 146, top + 80};
    const std::vector<DWORD> firstCaption = Pixels(box);
    PointerTo(screenW - kBarWidth / 2, top + 88 + 75 * 5 + 64);
    ASSERT_TRUE(WaitFor([&] { return CaptionPixels(bar).size() > 20 && Pixels(box) != firstCaption; }, 10000))
        << "the last row not hovered";
    auto aroundTheBox = [&](const std::vector<DWORD>& px) {
        std::vector<DWORD> head(px.begin(), px.begin() + kBarWidth * 88);
        for (int y = 5; y < 80; ++y)
            for (int x = 10; x < 146; ++x) head[static_cast<size_t>(y) * kBarWidth + x] = 0;
        return head;
    };
    EXPECT_EQ("", OwnDifference(OwnMask(bar), aroundTheBox(shownBar), aroundTheBox(Pixels(ShownBarRect()))))
        << "around the caption's box";
    test_support::SaveScreen(Shot(L"caption_last_row"));

    // The light editor shows itself; the profile store shows from its row,
    // in front of it; the light editor's row brings it back in front: its
    // own pixels again where the two overlap.
    ASSERT_NO_FATAL_FAILURE(ClickRow(2));
    HWND light = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (light = FindWindowW(HP_DIALOG_CLASS, HP_TITLE_LIGHT)) && IsWindowVisible(light); },
                        60000)) << "no light editor";
    PointerTo(screenW / 3, screenH - 20);
    ASSERT_TRUE(WaitFor([&] { return WindowRect(bar).left >= screenW; }, 30000));
    const RECT lightRect = WindowRect(light);
    test_support::WaitUntilStill(lightRect, 5000, false, 250);
    const std::vector<DWORD> lightAlone = Pixels(lightRect);
    test_support::SaveScreen(Shot(L"light"));

    HWND deck = FindWindowW(HP_DIALOG_CLASS, HP_TITLE_OCDECK);
    ASSERT_NE(deck, nullptr) << "the panel did not start the profile store";
    EXPECT_FALSE(IsWindowVisible(deck));
    RECT overlap = {};
    ASSERT_NO_FATAL_FAILURE(ClickRow(4));
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(deck) != FALSE; }, 30000)) << "the profile store not shown";
    RECT deckRect = WindowRect(deck);
    ASSERT_TRUE(IntersectRect(&overlap, &deckRect, &lightRect)) << "the windows do not overlap";
    // Only the pixels of the editor's shaped window: outside its region the
    // window behind it shows.
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    const bool shaped = GetWindowRgn(light, shape) != ERROR;
    auto lightPart = [&](const std::vector<DWORD>& whole, const RECT& from) {
        std::vector<DWORD> part;
        for (int y = overlap.top; y < overlap.bottom; ++y)
            for (int x = overlap.left; x < overlap.right; ++x)
                if (!shaped || PtInRegion(shape, x - lightRect.left, y - lightRect.top))
                    part.push_back(whole[static_cast<size_t>(y - from.top) * (from.right - from.left) + (x - from.left)]);
        return part;
    };
    auto overlapNow = [&] { return lightPart(Pixels(overlap), overlap); };
    const std::vector<DWORD> lightThere = lightPart(lightAlone, lightRect);
    ASSERT_GT(lightThere.size(), 1000u);
    EXPECT_TRUE(WaitFor([&] { return overlapNow() != lightThere; }, 15000))
        << "the profile store is not drawn in front of the light editor";
    test_support::SaveScreen(Shot(L"deck_in_front"));

    ASSERT_NO_FATAL_FAILURE(ClickRow(2));
    PointerTo(screenW / 3, screenH - 20);
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == light; }, 15000));
    EXPECT_TRUE(WaitFor([&] { return overlapNow() == lightThere; }, 15000))
        << "the light editor is the foreground window but not drawn in front";
    DeleteObject(shape);
    test_support::SaveScreen(Shot(L"light_in_front"));

    // The hardware monitor, shown from its row; Enter and Esc on it, then
    // its own hide button: the keys came before the click, so once it is
    // hidden they have been handled, and it still runs.
    ASSERT_NO_FATAL_FAILURE(ClickRow(0));
    HWND monitor = FindWindowW(HP_DIALOG_CLASS, HP_TITLE_HWM);
    ASSERT_NE(monitor, nullptr);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(monitor) != FALSE; }, 30000)) << "the monitor not shown";
    const RECT m = WindowRect(monitor);
    PointerTo(m.left + 120, m.top + 60);  // its head: a drag place
    Click();
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == monitor; }, 10000)) << "the click did not activate it";
    DWORD monitorPid = 0;
    GetWindowThreadProcessId(monitor, &monitorPid);
    HANDLE monitorProcess = OpenProcess(SYNCHRONIZE, FALSE, monitorPid);
    ASSERT_NE(monitorProcess, nullptr);
    Xdo("key Return");
    Xdo("key Escape");
    PointerTo(m.left + 468, m.top + 88);
    Click();
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(monitor); }, 15000)) << "the hide button did nothing";
    EXPECT_TRUE(IsWindow(monitor)) << "Enter or Esc ended the hardware monitor";
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(monitorProcess, 0)) << "the hardware monitor ended";
    CloseHandle(monitorProcess);
    EXPECT_EQ("", MessageBoxes());
    ASSERT_NO_FATAL_FAILURE(ClosePanel());
}

// A tool window dragged across the bar's strip: when the bar comes back at
// the edge it is drawn over the tool, pixel for pixel as alone, also once its
// row has made the tool active again, and a click on a row that the tool lies
// under reaches the bar and starts or shows the row's tool.
TEST_F(XInputE2E, BarComesBackOverToolWindowsDraggedAcrossItsStrip) {
    ASSERT_NO_FATAL_FAILURE(SelectBoard(2));
    ASSERT_NO_FATAL_FAILURE(StartPanel());
    const std::vector<DWORD> alone = ShownBar();
    const std::vector<bool> own = OwnMask(bar);
    struct Case {
        const char* name;
        int showRow;
        const wchar_t* shown;
        POINT grab;  // a drag place of its window
        int top;     // where it is dragged to
        int clickRow;
        const wchar_t* clicked;
    } cases[] = {
        {"the hardware monitor over every row", 0, HP_TITLE_HWM, {120, 60}, 24, 2, HP_TITLE_LIGHT},
        {"the profile store over rows 1 to 5", 4, HP_TITLE_OCDECK, {350, 12}, 200, 1, HP_TITLE_OC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(ClickRow(c.showRow));
        HWND tool = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (tool = FindWindowW(HP_DIALOG_CLASS, c.shown)) && IsWindowVisible(tool); },
                            30000)) << "not shown";
        // Dragged so that it covers the whole width of the bar's place.
        const RECT from = WindowRect(tool);
        const int left = screenW - (from.right - from.left) + 40;
        Drag({from.left + c.grab.x, from.top + c.grab.y}, {left + c.grab.x, c.top + c.grab.y});
        ASSERT_TRUE(WaitFor([&] { return WindowRect(tool).left == left && WindowRect(tool).top == c.top; }, 10000))
            << "the drag left it at " << WindowRect(tool).left << "," << WindowRect(tool).top;
        const POINT row = {screenW - kBarWidth / 2, WindowRect(bar).top + 88 + 75 * c.clickRow + 64};
        const RECT over = WindowRect(tool);
        ASSERT_TRUE(PtInRect(&over, row)) << "the row does not lie under it";

        PointerTo(screenW / 3, screenH - 20);
        ASSERT_TRUE(WaitFor([&] { return WindowRect(bar).left >= screenW; }, 30000)) << "the bar stays";
        PointerTo(screenW - 1, WindowRect(bar).top + 40);
        ASSERT_TRUE(WaitFor([&] { return WindowRect(bar).right == screenW; }, 15000)) << "the bar stays hidden";
        PointerTo(screenW - kBarWidth / 2, WindowRect(bar).top + 40);
        std::string difference;
        EXPECT_TRUE(WaitFor([&] { return (difference = OwnDifference(own, alone, Pixels(ShownBarRect()))).empty(); },
                            10000)) << "the bar is not drawn over the tool: " << difference;
        test_support::SaveScreen(Shot(std::wstring(L"bar_over_") + (c.showRow == 0 ? L"monitor" : L"deck")));

        // Its own row, clicked while the bar shows, makes it active again (the
        // click made the bar active); the bar stays drawn over it.
        ASSERT_NO_FATAL_FAILURE(ClickRow(c.showRow));
        ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == tool; }, 10000)) << "the row did not activate it";
        PointerTo(screenW - kBarWidth / 2, WindowRect(bar).top + 40);
        EXPECT_TRUE(WaitFor([&] { return (difference = OwnDifference(own, alone, Pixels(ShownBarRect()))).empty(); },
                            10000)) << "the bar is not drawn over the tool made active: " << difference;
        EXPECT_EQ(screenW, WindowRect(bar).right) << "the bar left meanwhile";

        HWND before = FindWindowW(HP_DIALOG_CLASS, c.clicked);
        ASSERT_NO_FATAL_FAILURE(ClickRow(c.clickRow));
        EXPECT_TRUE(WaitFor([&] {
            HWND w = FindWindowW(HP_DIALOG_CLASS, c.clicked);
            return w && (!before || IsWindowVisible(w));
        }, 60000)) << "the click on the covered row did not reach the bar";
    }
    ASSERT_NO_FATAL_FAILURE(ClosePanel());
}

// tools/board.sh BUILD select N while the panel runs: the running tools keep
// their board, and the next start is the first start on the new one.
TEST_F(XInputE2E, BoardSelectedWhileThePanelRunsComesWithTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(SelectBoard(2));
    ASSERT_NO_FATAL_FAILURE(StartPanel());
    ASSERT_EQ("board type 2 (KRV-P45H-HALDEN V2.10)", BoardStatus());
    HKEY user = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Korvane\\HaldenPanel2", 0, KEY_READ, &user));
    auto firstRunDone = [&] {
        return RegQueryValueExW(user, L"NotFirstRun", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    };
    ASSERT_TRUE(firstRunDone());

    ASSERT_NO_FATAL_FAILURE(SelectBoard(4));
    // For a while, as long as it takes to switch: neither the board nor the
    // description that the tools read changes under them.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 5000) {
        ASSERT_EQ("board type 2 (KRV-P45H-HALDEN V2.10)", BoardStatus());
        ASSERT_TRUE(firstRunDone()) << "the first-run state was reset under the running panel";
        Sleep(500);
    }
    EXPECT_EQ(2u, PublishedBoardType());

    // Once the panel has ended the switch is made.
    ASSERT_NO_FATAL_FAILURE(ClosePanel());
    EXPECT_TRUE(WaitFor([&] { return !firstRunDone(); }, 60000)) << "the board was not switched after the panel ended";
    RegCloseKey(user);
    ASSERT_NO_FATAL_FAILURE(StartPanel());
    EXPECT_EQ(4u, PublishedBoardType());
    EXPECT_EQ("board type 4 (KRV-X58E-HALDEN V3.05)", BoardStatus());
    test_support::SaveScreen(Shot(L"switched_to_board4"));
    ASSERT_NO_FATAL_FAILURE(ClosePanel());
}

// tools/board.sh BUILD select N, then a start: the first start on that
// board each time, whatever board the start before imported, so the bar
// shows without a message box. The bar of the first and the last start (the
// same board) is the same pixel for pixel.
TEST_F(XInputE2E, EachSelectedBoardStartsAsTheFirstTime) {
    std::vector<DWORD> first;
    int start = 0;
    for (int type : {2, 1, 3, 4, 2}) {
        ++start;
        SCOPED_TRACE("board type " + std::to_string(type));
        ASSERT_NO_FATAL_FAILURE(SelectBoard(type));
        ASSERT_NO_FATAL_FAILURE(StartPanel());
        EXPECT_EQ(static_cast<uint32_t>(type == 3 ? 2 : type), PublishedBoardType());
        std::vector<DWORD> shown = ShownBar();
        test_support::SaveScreen(Shot(L"start" + std::to_wstring(start) + L"_board" + std::to_wstring(type)));
        if (first.empty()) {
            first = shown;
        } else if (type == 2) {
            EXPECT_TRUE(shown == first) << "the bar looks different on the second start";
        }
        ASSERT_NO_FATAL_FAILURE(ClosePanel());
    }
}

}  // namespace
