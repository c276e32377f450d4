// The voltage calibration tool end to end: the installed Vestrel.exe in a
// test-only copy of the layout, started with a launch token as the panel
// starts it, with the Windows version Wine reports to it set per test. Its
// peer is either a test-only "Overclocking" dialog of this process or, at
// KCHOC\Overclocking.exe, a recorder that notes how it was started and
// answers the calibration request as the overclocking tool does.
#include <panel_shared.h>

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "panel/launch_token.h"
#include "test_support/files.h"
#include "test_support/input.h"
#include "test_support/msgbox.h"
#include "test_support/process.h"
#include "test_support/stub_window.h"
#include "test_support/wine_version.h"

namespace {

const wchar_t kInstalled[] = L"C:\\Program Files\\Korvane\\HaldenPanel2";
const wchar_t kRoot[] = L"C:\\hp vestrel e2e";

std::wstring Panel() { return std::wstring(kRoot) + L"\\HaldenPanel2\\"; }
std::wstring VestrelExe() { return Panel() + L"Vestrel\\Vestrel.exe"; }
std::wstring RecorderExe() { return Panel() + L"KCHOC\\Overclocking.exe"; }
std::wstring RecorderLog() { return Panel() + L"KCHOC\\Overclocking.log"; }

template <class Pred>
bool WaitFor(Pred pred, DWORD boundMs = 20000) {
    // The test's own "Overclocking" dialog answers while the test waits.
    return test_support::WaitFor(pred, boundMs, true);
}

// Lets a few hundred milliseconds of messages through: time for a window to
// react to input that it should ignore.
void Settle(DWORD ms = 700) { test_support::WaitFor([] { return false; }, ms, true); }

HWND CalibrationWindow() { return FindWindowW(HP_DIALOG_CLASS, HP_TITLE_VESTREL); }

DWORD Pid(HWND w) {
    DWORD pid = 0;
    if (w) GetWindowThreadProcessId(w, &pid);
    return pid;
}

// A test-only stand-in for the overclocking tool's window in this process:
// it counts calibration requests and, when told to, answers each one as
// the overclocking tool does.
class OverclockingWindow {
public:
    explicit OverclockingWindow(bool answers) : m_answers(answers) {
        s_volChange = RegisterWindowMessageW(HP_MSG_VOL_CHANGE_NOTIFY);
        s_exitVestrel = RegisterWindowMessageW(HP_MSG_EXIT_VESTREL);
        m_hwnd = test_support::CreateTitledDialog(HP_TITLE_OC, Proc, reinterpret_cast<LPARAM>(this));
    }
    ~OverclockingWindow() {
        if (m_hwnd) DestroyWindow(m_hwnd);
    }
    HWND hwnd() const { return m_hwnd; }
    int requests() const { return m_requests; }
    // The answer the overclocking tool gives once it has applied the preset.
    static void Answer() {
        if (HWND calibration = CalibrationWindow()) PostMessageW(calibration, s_exitVestrel, 0, 0);
    }

private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
        if (msg == WM_INITDIALOG) {
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
            return TRUE;
        }
        auto* self = reinterpret_cast<OverclockingWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && msg == s_volChange) {
            ++self->m_requests;
            if (self->m_answers) Answer();
            return TRUE;
        }
        return FALSE;
    }

    static UINT s_volChange;
    static UINT s_exitVestrel;
    HWND m_hwnd = nullptr;
    bool m_answers;
    int m_requests = 0;
};

UINT OverclockingWindow::s_volChange = 0;
UINT OverclockingWindow::s_exitVestrel = 0;

// The pixels of the progress bar's inside (screen rectangle), as 0xRRGGBB.
struct BarPixels {
    std::vector<DWORD> px;
    explicit BarPixels(const RECT& r)
        : px(test_support::CaptureScreen(r.left, r.top, r.right - r.left, r.bottom - r.top)) {}
    static DWORD Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
    int Count(DWORD rgb) const {
        int n = 0;
        for (DWORD p : px) n += p == rgb;
        return n;
    }
    // The colour most of the bar has.
    DWORD Background() const {
        DWORD best = 0;
        int most = 0;
        for (DWORD p : px) {
            int n = Count(p);
            if (n > most) most = n, best = p;
            if (most * 2 > static_cast<int>(px.size())) break;
        }
        return best;
    }
};

RECT BarOnScreen(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    return {r.left + 62, r.top + 155, r.left + 458, r.top + 191};
}

class VestrelE2E : public testing::Test {
protected:
    HANDLE driver = nullptr;  // stands in for the panel's driver handle: inheritable, live
    std::vector<HANDLE> started;

    void SetUp() override {
        ASSERT_TRUE(test_support::Exists(std::wstring(kInstalled) + L"\\Vestrel\\Vestrel.exe"))
            << "the system is not installed";
        test_support::RemoveTree(kRoot);
        CreateDirectoryW(kRoot, nullptr);
        test_support::MakeFolders(kRoot, L"HaldenPanel2\\KCHOC");
        ASSERT_TRUE(test_support::CopyTree(std::wstring(kInstalled) + L"\\Vestrel", Panel() + L"Vestrel"));
        std::wstring recorder = std::wstring(HP_BUILD_DIR) + L"\\tests\\calibration_tool\\vestrel_recorder.exe";
        ASSERT_TRUE(CopyFileW(recorder.c_str(), RecorderExe().c_str(), FALSE));
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        driver = CreateEventW(&sa, TRUE, FALSE, nullptr);
        ASSERT_NE(driver, nullptr);
        // Away from the windows, so that no hover or press lands on them.
        test_support::MoveCursorTo(5, GetSystemMetrics(SM_CYSCREEN) - 5);
    }

    void TearDown() override {
        for (HWND w = CalibrationWindow(); w; w = CalibrationWindow()) test_support::EndWindowOwner(w);
        for (HWND w = FindWindowW(HP_DIALOG_CLASS, HP_TITLE_OC); w && Pid(w) != GetCurrentProcessId();
             w = FindWindowW(HP_DIALOG_CLASS, HP_TITLE_OC))
            test_support::EndWindowOwner(w);
        for (HANDLE& p : started) test_support::EndProcess(p);
        if (driver) CloseHandle(driver);
        test_support::RemoveTree(kRoot);
    }

    // Vestrel as the panel starts it: quoted path, the token with the
    // driver handle, handles inherited, a new console.
    HANDLE StartVestrel(bool withToken = true) {
        const std::wstring exe = VestrelExe();
        std::wstring cmd = withToken ? BuildLaunchCommandLine(exe, driver) : L"\"" + exe + L"\"";
        std::vector<wchar_t> line(cmd.begin(), cmd.end());
        line.push_back(0);
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_SHOW;
        PROCESS_INFORMATION pi = {};
        if (!test_support::CreateProcessRetried(exe.c_str(), line.data(), TRUE, CREATE_NEW_CONSOLE, nullptr, &si, &pi))
            return nullptr;
        CloseHandle(pi.hThread);
        started.push_back(pi.hProcess);
        return pi.hProcess;
    }

    // The calibration window of the process once it is on the screen.
    HWND WaitShown(HANDLE process, DWORD boundMs = 20000) {
        HWND w = nullptr;
        WaitFor([&] {
            w = CalibrationWindow();
            return (w && IsWindowVisible(w)) || test_support::Ended(process);
        }, boundMs);
        return w && Pid(w) == GetProcessId(process) && IsWindowVisible(w) ? w : nullptr;
    }

    // The message box of the process: its text, then OK pressed as a user would.
    std::wstring AnswerBox(HANDLE process) {
        std::wstring text;
        HWND box = nullptr;
        if (!WaitFor([&] { return (box = test_support::FindMessageBox(GetProcessId(process), &text)) != nullptr ||
                                  test_support::Ended(process); }))
            return L"<no box>";
        if (!box) return L"<ended>";
        wchar_t caption[64] = {};
        GetWindowTextW(box, caption, 64);
        EXPECT_STREQ(L"Vestrel", caption);
        test_support::PressButton(box);
        WaitFor([&] { return !IsWindow(box); }, 10000);
        return text;
    }

    void Screenshot(const wchar_t* name) {
        test_support::SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\" + name + L".bmp");
    }

    // Clicks the frame (a caption everywhere) so that the window has the keyboard.
    void Activate(HWND w) {
        RECT r;
        GetWindowRect(w, &r);
        test_support::MoveCursorTo(r.left + 120, r.top + 40);
        Settle(200);
        test_support::SendClick();
        WaitFor([&] { return GetForegroundWindow() == w; }, 5000);
        test_support::MoveCursorTo(5, GetSystemMetrics(SM_CYSCREEN) - 5);
    }
};

// With the overclocking window there, the request goes out at the first look,
// nothing is started, and the answer ends the tool.
TEST_F(VestrelE2E, RoundTripWithRunningOverclockingTool) {
    test_support::ScopedReportedVersion version(L"Vestrel.exe", L"vista");
    ASSERT_TRUE(version.ok());
    OverclockingWindow overclocking(true);
    ASSERT_NE(overclocking.hwnd(), nullptr);
    DWORD begin = GetTickCount();
    HANDLE vestrel = StartVestrel();
    ASSERT_NE(vestrel, nullptr);
    ASSERT_TRUE(WaitFor([&] { return test_support::Ended(vestrel); })) << "the answer did not end it";
    printf("round trip: %lu ms from start to end\n", GetTickCount() - begin);
    EXPECT_EQ(1, overclocking.requests());
    EXPECT_FALSE(test_support::Exists(RecorderLog())) << "started the overclocking tool all the same";
    DWORD code = 1;
    GetExitCodeProcess(vestrel, &code);
    EXPECT_EQ(0u, code);
}

// Without the window it starts the overclocking tool with the handle it was
// given, and ends when that tool answers.
TEST_F(VestrelE2E, StartsTheOverclockingToolWhenItsWindowIsAbsent) {
    test_support::ScopedReportedVersion version(L"Vestrel.exe", L"winxp");
    HANDLE vestrel = StartVestrel();
    ASSERT_NE(vestrel, nullptr);
    ASSERT_TRUE(WaitFor([&] { return test_support::Ended(vestrel); }, 30000)) << "no answer reached it";
    EXPECT_EQ(nullptr, test_support::FindMessageBox(GetProcessId(vestrel), nullptr));
    const std::string log = test_support::ReadText(RecorderLog());
    const std::string path = test_support::Narrow(Panel() + L"Vestrel\\..\\KCHOC\\Overclocking.exe", '?');
    const std::string handle = std::to_string(reinterpret_cast<INT_PTR>(driver));
    EXPECT_NE(std::string::npos, log.find("start cmd=\"" + path + "\" -c3f07b62,246913," + handle + ", handle=" +
                                          handle + " live=1\r\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("vol-change\r\n")) << log;
    PostMessageW(FindWindowW(HP_DIALOG_CLASS, HP_TITLE_OC), RegisterWindowMessageW(HP_MSG_EXIT_OC), 0, 0);
}

// While the request is out, only the answer ends it: not Enter, Escape, a
// close request or Alt+F4; a second copy ends at once and asks nothing.
// On version 6.0 the control paints itself under the inverted text.
TEST_F(VestrelE2E, WaitsForTheAnswerOnVista) {
    test_support::ScopedReportedVersion version(L"Vestrel.exe", L"vista");
    OverclockingWindow overclocking(false);
    HANDLE vestrel = StartVestrel();
    ASSERT_NE(vestrel, nullptr);
    HWND w = WaitShown(vestrel);
    ASSERT_NE(w, nullptr) << "no calibration window";
    EXPECT_TRUE(WaitFor([&] { return overclocking.requests() == 1; }, 5000)) << "no calibration request";

    // Centred as a 532 x 720 window; only the top 346 rows are its own.
    const int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(sx / 2 - 266, r.left);
    EXPECT_EQ(sy / 2 - 360, r.top);
    if (sy == 768) {
        EXPECT_EQ(24, r.top);
    }
    EXPECT_EQ(532, r.right - r.left);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(ERROR, GetWindowRgn(w, region));
    RECT box;
    GetRgnBox(region, &box);
    DeleteObject(region);
    EXPECT_EQ(0, box.top);
    EXPECT_EQ(346, box.bottom);
    EXPECT_EQ(w, GetAncestor(WindowFromPoint({r.left + 266, r.top + 340}), GA_ROOT));
    EXPECT_NE(w, GetAncestor(WindowFromPoint({r.left + 266, r.top + 360}), GA_ROOT)) << "rows below 346 are not its own";

    Settle();
    Screenshot(L"vestrel_vista");
    // The control paints itself at 0% (its background asked to be red; a
    // themed control keeps its own), and the text XORed in 0xFF00FF is laid
    // over it.
    HWND progress = GetDlgItem(w, 1307);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(RGB(0xFF, 0, 0), static_cast<COLORREF>(SendMessageW(progress, PBM_GETBKCOLOR, 0, 0)));
    BarPixels bar(BarOnScreen(w));
    const DWORD background = bar.Background();
    EXPECT_GT(bar.Count(background), static_cast<int>(bar.px.size()) / 2);
    EXPECT_GT(bar.Count(background ^ 0xFF00FF), 5) << "no text inverted over the control";

    Activate(w);
    test_support::SendKeys({VK_RETURN});
    test_support::SendKeys({VK_ESCAPE});
    PostMessageW(w, WM_CLOSE, 0, 0);
    test_support::SendKeys({VK_MENU, VK_F4});
    Settle(1500);
    EXPECT_FALSE(test_support::Ended(vestrel)) << "ended while its request was out";
    EXPECT_EQ(w, CalibrationWindow());

    HANDLE second = StartVestrel();
    ASSERT_NE(second, nullptr) << "start failed: " << GetLastError();
    EXPECT_TRUE(WaitFor([&] { return test_support::Ended(second); }, 15000)) << "a second copy stayed";
    EXPECT_EQ(1, overclocking.requests()) << "the second copy asked again";

    OverclockingWindow::Answer();
    EXPECT_TRUE(WaitFor([&] { return test_support::Ended(vestrel); })) << "the answer did not end it";
}

// 64-bit XP (5.2, the top bit set): the bar paints itself, button face with
// the text inverted; the panel's exit message ends it.
TEST_F(VestrelE2E, PaintsItsOwnBarOnXp64) {
    test_support::ScopedReportedVersion version(L"Vestrel.exe", L"winxp64");
    OverclockingWindow overclocking(false);
    HANDLE vestrel = StartVestrel();
    ASSERT_NE(vestrel, nullptr);
    HWND w = WaitShown(vestrel);
    ASSERT_NE(w, nullptr) << "no calibration window";
    Settle();
    Screenshot(L"vestrel_winxp64");
    BarPixels bar(BarOnScreen(w));
    const DWORD face = BarPixels::Rgb(GetSysColor(COLOR_BTNFACE));
    const DWORD text = face ^ BarPixels::Rgb(~GetSysColor(COLOR_HIGHLIGHT) & 0xFFFFFF);
    EXPECT_EQ(face, bar.Background()) << "not the button face";
    EXPECT_GT(bar.Count(text), 5) << "no text inverted over the face";

    PostMessageW(w, RegisterWindowMessageW(HP_MSG_EXIT_VESTREL), 0, 0);
    EXPECT_TRUE(WaitFor([&] { return test_support::Ended(vestrel); })) << "the exit message did not end it";
}

// Without the overclocking tool's file: both reports, the start tried all
// the same, ten seconds of looking, then the window; with no request out,
// Alt+F4 ends it.
TEST_F(VestrelE2E, MissingOverclockingTool) {
    test_support::ScopedReportedVersion version(L"Vestrel.exe", L"winxp");
    ASSERT_TRUE(DeleteFileW(RecorderExe().c_str()));
    HANDLE vestrel = StartVestrel();
    ASSERT_NE(vestrel, nullptr);
    EXPECT_EQ(L"Cannot find Overclocking.exe", AnswerBox(vestrel));
    EXPECT_EQ(L"Overclocking.exe cannot be executed due to \nintialization fail.", AnswerBox(vestrel));
    HWND w = WaitShown(vestrel, 30000);
    ASSERT_NE(w, nullptr) << "no calibration window";
    Settle();
    EXPECT_FALSE(test_support::Ended(vestrel));
    Activate(w);
    test_support::SendKeys({VK_ESCAPE});
    Settle();
    EXPECT_FALSE(test_support::Ended(vestrel)) << "Escape ended it";
    test_support::SendKeys({VK_MENU, VK_F4});
    EXPECT_TRUE(WaitFor([&] { return test_support::Ended(vestrel); }, 10000)) << "Alt+F4 did not end it";
}

// Systems it does not run on, and a start without the token: it ends without
// a window, with the report that applies.
TEST_F(VestrelE2E, RefusedStarts) {
    struct Case {
        const wchar_t* version;
        bool token;
        const wchar_t* report;  // null: ends silently
    };
    const Case cases[] = {
        {L"win7", true, L"Cannot identify operating system type."},
        {L"win98", true, L"Cannot identify operating system type."},
        {L"nt40", true, L"Please runn HaldenPanel2 on win2k or later."},
        {L"winxp", false, nullptr},
    };
    for (const Case& c : cases) {
        test_support::ScopedReportedVersion version(L"Vestrel.exe", c.version);
        HANDLE vestrel = StartVestrel(c.token);
        ASSERT_NE(vestrel, nullptr);
        if (c.report) {
            EXPECT_EQ(c.report, AnswerBox(vestrel)) << test_support::Narrow(c.version);
        }
        EXPECT_TRUE(WaitFor([&] { return test_support::Ended(vestrel); }, 15000)) << test_support::Narrow(c.version);
        EXPECT_EQ(nullptr, CalibrationWindow()) << test_support::Narrow(c.version);
        EXPECT_FALSE(test_support::Exists(RecorderLog())) << "started the overclocking tool";
    }
}

}  // namespace
