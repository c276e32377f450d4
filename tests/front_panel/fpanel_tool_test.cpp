// The installed front panel tool on its own, with the board type published
// as the control panel would and the simulated front panel on COM1: what
// board types 1 and 4 send, a start without a token, a second copy, and a
// start with no device behind COM1; on board type 2, the link under real
// timing (a slow overclocking tool, a broken or lost block, a box that is
// up, a suspend that another program refuses).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fpanel_window.h"
#include "frame_ledger.h"
#include "panel/launch_token.h"
#include "panel_shared.h"
#include "test_support/files.h"
#include "test_support/fpanel.h"
#include "test_support/msgbox.h"
#include "test_support/process.h"
#include "test_support/stub_window.h"

namespace {

const wchar_t kTool[] = L"C:\\Program Files\\Korvane\\HaldenPanel2\\CxOcPanel\\CxOcPanel.exe";

// A stand-in for another tool on a thread of this program: a "#32770"
// window of the tool's caption that keeps the front panel tool's requests
// (WM_USER+7 and +8, sent or posted) and answers them as a rail model would
// (1000 + 10 x code mV), each after answerMs. On request it shows a message
// box of the tool's caption, owned by its window or by none, as the tools'
// own boxes are.
class StandIn {
public:
    struct Request {
        bool sent;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    StandIn(const wchar_t* title, DWORD answerMs) : m_title(title), m_answerMs(answerMs) {
        m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_thread = CreateThread(nullptr, 0, &Run, this, 0, &m_threadId);
        if (m_thread) WaitForSingleObject(m_ready, 20000);
    }
    ~StandIn() {
        if (m_thread) {
            HideBox();
            PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
            WaitForSingleObject(m_thread, 20000);
            CloseHandle(m_thread);
        }
        CloseHandle(m_ready);
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    bool Ready() const { return m_window != nullptr; }
    std::vector<Request> Raw() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_requests;
    }
    // The overclocking tool's requests as "query item=I code=C",
    // "apply item=I code=C" or "clock N".
    std::vector<std::string> Requests() {
        std::vector<std::string> out;
        for (const Request& r : Raw()) {
            DWORD l = static_cast<DWORD>(r.lParam);
            unsigned item = l & 0xFF, code = (l >> 16) & 0xFFFF;
            out.push_back(r.message == WM_USER + 8 && r.wParam == 1
                              ? "clock " + std::to_string(l)
                              : std::string(r.message == WM_USER + 7 ? "query" : "apply") + " item=" +
                                    std::to_string(item) + " code=" + std::to_string(code));
        }
        return out;
    }
    // A box of the tool's caption over the window (owned by it or by none),
    // up until HideBox.
    HWND ShowBox(bool owned) {
        PostMessageW(m_window, kShowBox, owned, 0);
        HWND box = nullptr;
        test_support::WaitFor([&] { return (box = FindBox()) != nullptr; }, 20000, false);
        return box;
    }
    void HideBox() {
        if (HWND box = FindBox()) test_support::PressButton(box);
        test_support::WaitFor([&] { return FindBox() == nullptr; }, 20000, false);
    }

private:
    static constexpr UINT kShowBox = WM_APP + 1;

    // Both stand-ins live in this process: the box is told by its caption,
    // whichever of their boxes comes first in the window list.
    HWND FindBox() { return test_support::FindMessageBox(GetCurrentProcessId(), nullptr, m_title.c_str()); }
    static DWORD WINAPI Run(LPVOID param) {
        auto* self = static_cast<StandIn*>(param);
        self->m_window = test_support::CreateTitledDialog(self->m_title.c_str(), &Proc, reinterpret_cast<LPARAM>(self));
        SetEvent(self->m_ready);
        if (!self->m_window) return 1;
        test_support::RunMessageLoop();
        DestroyWindow(self->m_window);
        return 0;
    }
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
            return TRUE;
        }
        auto* self = reinterpret_cast<StandIn*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self) return FALSE;
        if (message == kShowBox) {
            MessageBoxW(wParam ? hwnd : nullptr, L"Cannot find CxOcPanel.exe", self->m_title.c_str(), MB_OK);
            return TRUE;
        }
        if (message != WM_USER + 7 && message != WM_USER + 8) return FALSE;
        const bool sent = InSendMessage() != FALSE;
        Sleep(self->m_answerMs);
        {
            std::lock_guard<std::mutex> lock(self->m_lock);
            self->m_requests.push_back({sent, message, wParam, lParam});
        }
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 1000 + 10 * static_cast<LONG_PTR>((lParam >> 16) & 0xFFFF));
        return TRUE;
    }

    std::wstring m_title;
    DWORD m_answerMs;
    HANDLE m_ready = nullptr;
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    HWND m_window = nullptr;
    std::mutex m_lock;
    std::vector<Request> m_requests;
};

struct OverclockingStandIn : StandIn {
    explicit OverclockingStandIn(DWORD answerMs) : StandIn(HP_TITLE_OC, answerMs) {}
};
struct MonitorStandIn : StandIn {
    MonitorStandIn() : StandIn(HP_TITLE_HWM, 0) {}
};

class ToolAlone : public testing::Test {
protected:
    test_support::FpanelClient panel;
    HANDLE published = nullptr;
    HANDLE tool = nullptr;
    HWND window = nullptr;

    void SetUp() override {
        ASSERT_TRUE(test_support::Exists(kTool)) << "the system is not installed";
        ASSERT_TRUE(panel.Reset()) << "the simulated front panel is not running";
        ASSERT_TRUE(panel.Attach());
        ASSERT_TRUE(panel.ClearLog());
    }
    void TearDown() override {
        if (HasFailure()) {
            // The line's story helps more than the last assertion.
            std::vector<test_support::FpanelClient::Entry> log = panel.Log();
            for (size_t i = log.size() > 40 ? log.size() - 40 : 0; i < log.size(); ++i)
                printf("  panel: %.3f %s\n", log[i].time, log[i].what.c_str());
        }
        test_support::EndProcess(tool);
        if (published) CloseHandle(published);
        panel.Attach();
    }

    template <class Pred>
    bool WaitFor(Pred pred, DWORD ms = 20000) {
        return test_support::WaitFor(pred, ms, false);
    }

    // KVCXHNCTRLPND as the control panel publishes it.
    void Publish(uint32_t boardType) {
        published = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(BoardTypeBlock),
                                       HP_MAP_BOARD_TYPE);
        ASSERT_NE(nullptr, published);
        auto* view = static_cast<BoardTypeBlock*>(MapViewOfFile(published, FILE_MAP_WRITE, 0, 0, sizeof(BoardTypeBlock)));
        ASSERT_NE(nullptr, view);
        view->boardType = boardType;
        UnmapViewOfFile(view);
    }

    HANDLE StartTool(bool token = true) {
        std::wstring args = token ? BuildLaunchToken(reinterpret_cast<HANDLE>(4)).substr(1) : L"";
        return test_support::Start(kTool, args);
    }

    // Starts the tool and shows its window as the control panel would.
    void StartShown() {
        tool = StartTool();
        ASSERT_NE(nullptr, tool);
        ASSERT_TRUE(WaitFor([&] { return (window = fptest::FindToolWindow()) != nullptr || test_support::Ended(tool); }));
        ASSERT_NE(nullptr, window) << "the tool ended";
        EXPECT_FALSE(IsWindowVisible(window)) << "created hidden";
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
        ASSERT_TRUE(WaitFor([&] { return fptest::KeyHost(window, 8) != nullptr; }));
    }

    // Board type 2 with the tool shown and linked (key 1 answered).
    void StartLinked() {
        Publish(2);
        ASSERT_NO_FATAL_FAILURE(StartShown());
        ASSERT_TRUE(WaitFor([&] { return panel.Count("tx 01") == 1; })) << "no key 1 at start";
        ASSERT_TRUE(WaitFor([&] { return fptest::KeysEnabled(window); })) << "keys not enabled by the echo";
        SetForegroundWindow(window);
    }
    void Sent(int key) { fptest::Sent(panel, window, key); }
    void ExpectInStep(const char* when) { fptest::ExpectInStep(panel, window, when); }
    void PressAll(std::initializer_list<int> keys) { fptest::PressAll(panel, window, keys); }
    void ExpectNoBox() {
        std::wstring box;
        EXPECT_EQ(nullptr, test_support::FindMessageBox(ToolPid(), &box)) << test_support::Narrow(box);
    }
    DWORD ToolPid() { return GetProcessId(tool); }
    bool PanelAt(long level, long page) {
        return panel.StatusValue("level") == level && panel.StatusValue("page") == page;
    }

    // Key 7's block (Turbo1) and then the second block were applied as
    // sent, no box came and the keys work; the window kept as
    // fpanel_<shot>.bmp.
    void ExpectBothBlocks(OverclockingStandIn& oc, const std::vector<std::string>& second, const wchar_t* shot) {
        ASSERT_TRUE(WaitFor([&] { return oc.Requests().size() >= 12; }, 60000))
            << oc.Requests().size() << " requests";
        std::vector<std::string> expected = {"clock 14500",          "apply item=0 code=20", "apply item=7 code=6",
                                             "apply item=1 code=8",  "apply item=3 code=12", "apply item=2 code=24"};
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(expected, oc.Requests());
        std::wstring box;
        EXPECT_EQ(nullptr, test_support::FindMessageBox(ToolPid(), &box)) << test_support::Narrow(box);
        EXPECT_TRUE(fptest::KeysEnabled(window));
        ASSERT_TRUE(WaitFor([&] { return fptest::TextPixels(window) > 30; }));
        fptest::Shot(shot);
    }

    void Exit() {
        PostMessageW(window, RegisterWindowMessageW(HP_MSG_EXIT_CXOCPANEL), 0, 0);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(tool, 20000)) << "the exit message did not end the tool";
        DWORD code = 99;
        GetExitCodeProcess(tool, &code);
        EXPECT_EQ(0u, code);
    }
};

}  // namespace

TEST_F(ToolAlone, Board1SendsKeyOneAtStartAndHandlesNoAnswer) {
    Publish(1);
    ASSERT_NO_FATAL_FAILURE(StartShown());
    ASSERT_TRUE(WaitFor([&] { return panel.Count("tx 01") == 1; })) << "key 1 did not reach the panel";
    EXPECT_EQ(std::vector<uint8_t>{1}, panel.Received());
    // Board type 1 takes no echo: the panel counts as absent.
    ASSERT_TRUE(WaitFor([&] { return fptest::TextPixels(window) > 30; })) << "no not-connected text";
    EXPECT_TRUE(fptest::KeysEnabled(window, false));
    fptest::Shot(L"board1");
    for (int key : {2, 1, 5}) fptest::ClickKey(window, key);
    ASSERT_TRUE(panel.Press(5));  // a person at the panel: its echo is dropped too
    ASSERT_TRUE(WaitFor([&] { return panel.Count("tx 05") == 1; }));
    Sleep(300);
    EXPECT_EQ(std::vector<uint8_t>{1}, panel.Received()) << "disabled keys sent something";
    EXPECT_TRUE(fptest::KeysEnabled(window, false));
    ASSERT_NO_FATAL_FAILURE(Exit());
    EXPECT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 0; })) << "the port stayed open";
}

TEST_F(ToolAlone, Board4SendsNothingAndASecondCopyEndsAtOnce) {
    Publish(4);
    ASSERT_NO_FATAL_FAILURE(StartShown());
    ASSERT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 1; })) << "COM1 not opened";
    EXPECT_EQ("115200", panel.Status()["baud"]);
    // No board object: the keys are usable but do nothing, the display shows only its backdrop.
    EXPECT_TRUE(fptest::KeysEnabled(window));
    for (int key = 1; key <= 8; ++key) fptest::ClickKey(window, key);
    ASSERT_TRUE(panel.Press(5));
    ASSERT_TRUE(WaitFor([&] { return panel.Count("tx 05") == 1; }));
    Sleep(500);
    EXPECT_TRUE(panel.Received().empty());
    EXPECT_EQ(0, fptest::TextPixels(window));
    fptest::Shot(L"board4");

    HANDLE second = StartTool();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second, 20000)) << "a second copy kept running";
    DWORD code = 99;
    GetExitCodeProcess(second, &code);
    CloseHandle(second);
    EXPECT_EQ(0u, code);
    EXPECT_EQ(fptest::FindToolWindow(), window);
    EXPECT_EQ(1, panel.Count("open"));
    ASSERT_NO_FATAL_FAILURE(Exit());
}

TEST_F(ToolAlone, WithoutATokenItEndsSilently) {
    Publish(2);
    HANDLE p = StartTool(false);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(p, 20000));
    CloseHandle(p);
    EXPECT_EQ(nullptr, fptest::FindToolWindow());
    EXPECT_EQ(0, panel.Count("open"));
}

TEST_F(ToolAlone, NoDeviceBehindComOne) {
    Publish(2);
    ASSERT_TRUE(panel.Detach());
    ASSERT_NO_FATAL_FAILURE(StartShown());
    ASSERT_TRUE(WaitFor([&] { return fptest::TextPixels(window) > 30; })) << "no not-connected text";
    EXPECT_TRUE(fptest::KeysEnabled(window, false));
    fptest::Shot(L"no_device");
    ASSERT_NO_FATAL_FAILURE(Exit());
    EXPECT_EQ(0, panel.Count("open"));
    EXPECT_TRUE(panel.Received().empty());
}


TEST_F(ToolAlone, UnpublishedBoardTypeIsReadNotMade) {
    // Started before the control panel: no board object, and the mapping
    // is left for the panel to create (a read-only one made here would keep
    // the panel from publishing).
    ASSERT_NO_FATAL_FAILURE(StartShown());
    ASSERT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 1; }));
    HANDLE m = OpenFileMappingW(FILE_MAP_READ, FALSE, HP_MAP_BOARD_TYPE);
    EXPECT_EQ(nullptr, m) << "the tool created KVCXHNCTRLPND";
    if (m) CloseHandle(m);
    EXPECT_TRUE(fptest::KeysEnabled(window));
    fptest::ClickKey(window, 1);
    ASSERT_TRUE(panel.Press(1));
    ASSERT_TRUE(WaitFor([&] { return panel.Count("tx 01") == 1; }));
    Sleep(300);
    EXPECT_TRUE(panel.Received().empty());
    ASSERT_NO_FATAL_FAILURE(Exit());
}

TEST_F(ToolAlone, SkinImageMissingOrNotAnImage) {
    Publish(2);
    const std::wstring root = L"C:\\hp fpanel tool";
    struct Case {
        const char* skin;  // content of Skin\CPU Fan.kch, null: no file
        const wchar_t* box;
        const wchar_t* shot;
    } cases[] = {{nullptr, L"Cannot find panel skin image", L"no_skin"},
                 {"not a picture", L"The panel skin image file format is incorrectly.", L"bad_skin"}};
    for (const Case& c : cases) {
        test_support::RemoveTree(root);
        CreateDirectoryW(root.c_str(), nullptr);
        std::wstring skinFolder = test_support::MakeFolders(root, L"CxOcPanel\\Skin");
        std::wstring exe = root + L"\\CxOcPanel\\CxOcPanel.exe";
        ASSERT_TRUE(CopyFileW(kTool, exe.c_str(), FALSE));
        if (c.skin) test_support::WriteText(skinFolder + L"\\CPU Fan.kch", c.skin);
        tool = test_support::Start(exe, BuildLaunchToken(reinterpret_cast<HANDLE>(4)).substr(1));
        ASSERT_NE(nullptr, tool);
        std::wstring text;
        HWND box = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (box = test_support::FindMessageBox(GetProcessId(tool), &text)) != nullptr; }));
        EXPECT_EQ(c.box, text);
        wchar_t caption[64] = {};
        GetWindowTextW(box, caption, 64);
        EXPECT_STREQ(L"CxOcPanel", caption);
        test_support::PressButton(box);
        // The tool goes on without the picture: the panel is still driven.
        ASSERT_TRUE(WaitFor([&] { return (window = fptest::FindToolWindow()) != nullptr; }));
        ASSERT_TRUE(WaitFor([&] { return panel.Count("tx 01") == 1; })) << "no key 1 without a skin";
        ShowWindow(window, SW_SHOW);
        EXPECT_TRUE(WaitFor([&] { return fptest::TextPixels(window) > 30; })) << "the page is not drawn";
        fptest::Shot(c.shot);
        ASSERT_NO_FATAL_FAILURE(Exit());
        CloseHandle(tool);
        tool = nullptr;
        ASSERT_TRUE(panel.ClearLog());
        ASSERT_TRUE(panel.Reset());
    }
    test_support::RemoveTree(root);
}

// Keys 7 and 8 in a row while each request takes the overclocking tool
// 300 ms: the panel sends key 7's echo and block, key 8's echo and the
// head of its block in one go, and the block's rest 63 ms later, while the
// tool is busy with key 7's block for 1.8 s. Both blocks were whole on the
// line, so both are applied as they were sent; no box, and no part of the
// second block is taken for a frame of its own.
TEST_F(ToolAlone, Board2BlockThatCameWhileTheToolWasBusyIsApplied) {
    OverclockingStandIn oc(300);
    ASSERT_TRUE(oc.Ready());
    ASSERT_NO_FATAL_FAILURE(StartLinked());
    ASSERT_TRUE(panel.Raw({0x07, 0xA4, 0x38, 20, 4, 8, 12, 0x8A, 0x08, 0x10, 0x27, 0x14}));
    ASSERT_TRUE(WaitFor([&] { return !oc.Requests().empty(); })) << "the first block was not taken";
    ASSERT_TRUE(panel.Raw({0x04, 0x12, 0x0a, 0x8a}));
    ASSERT_NO_FATAL_FAILURE(ExpectBothBlocks(
        oc, {"clock 10000", "apply item=0 code=20", "apply item=7 code=6", "apply item=1 code=18",
             "apply item=3 code=10", "apply item=2 code=24"},
        L"board2_block_while_busy"));
    ASSERT_NO_FATAL_FAILURE(Exit());
}

// The same with the panel's own answers: keys 7 and 8 pressed in a row at
// the panel, the answer to key 8 in two parts 63 ms apart. The tool ends
// where the panel does, on Turbo2's base clock, and a step of it is
// applied as the next value.
TEST_F(ToolAlone, Board2TwoQuickKeysAtThePanel) {
    OverclockingStandIn oc(300);
    ASSERT_TRUE(oc.Ready());
    ASSERT_NO_FATAL_FAILURE(StartLinked());
    ASSERT_TRUE(panel.Press(7));
    ASSERT_TRUE(panel.Ok("split 4 63"));
    ASSERT_TRUE(panel.Press(8));
    ASSERT_NO_FATAL_FAILURE(ExpectBothBlocks(
        oc, {"clock 16000", "apply item=0 code=28", "apply item=7 code=12", "apply item=1 code=12",
             "apply item=3 code=15", "apply item=2 code=36"},
        L"board2_two_quick_keys"));
    EXPECT_TRUE(PanelAt(3, 4));
    Sent(5);
    ASSERT_TRUE(WaitFor([&] { return oc.Requests().size() == 13; }));
    EXPECT_EQ("clock 16100", oc.Requests().back());
    ASSERT_NO_FATAL_FAILURE(Exit());
}

// While "Data transmit error!" is up, the link is served: the tool's key 1
// that starts the link over is answered, and what a person does at the
// panel reaches the overclocking tool before anyone presses OK.
TEST_F(ToolAlone, Board2ServesThePanelWhileItsErrorBoxIsUp) {
    OverclockingStandIn oc(0);
    ASSERT_TRUE(oc.Ready());
    ASSERT_NO_FATAL_FAILURE(StartLinked());
    ASSERT_TRUE(panel.CutNextBlock());
    ASSERT_NO_FATAL_FAILURE(Sent(7));
    ASSERT_NO_FATAL_FAILURE(fptest::ExpectBox(ToolPid(), L"Data transmit error!", L"board2_box_up", [&](HWND) {
        EXPECT_TRUE(oc.Requests().empty()) << "a broken block was applied";
        EXPECT_TRUE(WaitFor([&] { return panel.Received() == std::vector<uint8_t>{1, 7, 1}; }))
            << "no key 1 to start over";
        EXPECT_TRUE(WaitFor([&] { return PanelAt(0, 0); }));
        // The overclocking page's block: five queries, while the box is up.
        for (int key : {5, 5, 3}) ASSERT_TRUE(panel.Press(key));
        EXPECT_TRUE(WaitFor([&] { return oc.Requests().size() == 5; }, 30000)) << oc.Requests().size();
    }));
    // Key 7 made Turbo1 the live values.
    EXPECT_EQ((std::vector<std::string>{"query item=0 code=20", "query item=7 code=6", "query item=1 code=8",
                                        "query item=3 code=12", "query item=2 code=24"}),
              oc.Requests());
    // The tool followed: on the overclocking page's list the keys work.
    ASSERT_TRUE(WaitFor([&] { return fptest::KeysEnabled(window); }));
    Sent(5);
    EXPECT_TRUE(PanelAt(1, 2));
    EXPECT_EQ(1, panel.StatusValue("sel1"));
    ASSERT_NO_FATAL_FAILURE(Exit());
}

// A block announced and never sent: the box once its time is over, and the
// link starts over from home; the keys work again afterwards, nothing of
// it reaches the overclocking tool.
TEST_F(ToolAlone, Board2LostBlockRecovers) {
    OverclockingStandIn oc(0);
    ASSERT_TRUE(oc.Ready());
    ASSERT_NO_FATAL_FAILURE(StartLinked());
    Sent(5);
    Sent(5);
    ASSERT_TRUE(PanelAt(0, 2));
    ASSERT_TRUE(panel.Ok("lose"));
    Sent(3);
    ASSERT_EQ(1, fptest::LogEntries(panel, "lose ")) << "no block was lost";
    ASSERT_NO_FATAL_FAILURE(fptest::ExpectBox(ToolPid(), L"Data transmit error!", L"board2_lost_block"));
    EXPECT_EQ(1, panel.Received().back()) << "the link did not start over";
    ASSERT_TRUE(WaitFor([&] { return fptest::KeysEnabled(window); })) << "the keys stay disabled";
    EXPECT_TRUE(PanelAt(0, 0));
    Sent(5);
    Sent(5);
    Sent(3);
    EXPECT_TRUE(PanelAt(1, 2));
    ASSERT_TRUE(WaitFor([&] { return oc.Requests().size() == 5; })) << "the next block was not taken";
    EXPECT_EQ("query item=0 code=12", oc.Requests().front());
    Sent(5);
    EXPECT_EQ(1, panel.StatusValue("sel1"));
    std::wstring box;
    EXPECT_EQ(nullptr, test_support::FindMessageBox(ToolPid(), &box)) << test_support::Narrow(box);
    ASSERT_NO_FATAL_FAILURE(Exit());
}

// Another program refuses the suspend (query, then query failed): the port
// opens again and, as what the panel sent meanwhile is lost, the link
// starts over: key 1 once the line is quiet, and the keys work again; a
// real suspend afterwards ends in key 1 at the resume too.
TEST_F(ToolAlone, Board2RefusedSuspendStartsTheLinkOver) {
    ASSERT_NO_FATAL_FAILURE(StartLinked());
    Sent(5);
    ASSERT_NO_FATAL_FAILURE(fptest::PowerEvent(window, PBT_APMQUERYSUSPEND));
    ASSERT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 0; })) << "the port stayed open";
    ASSERT_NO_FATAL_FAILURE(fptest::PowerEvent(window, PBT_APMQUERYSUSPENDFAILED));
    ASSERT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 1; })) << "the port stayed closed";
    std::map<std::string, std::string> line = panel.Status();
    EXPECT_EQ("115200", line["baud"]);
    EXPECT_EQ("1", line["raw"]);
    EXPECT_TRUE(WaitFor([&] { return panel.Received() == std::vector<uint8_t>{1, 5, 1}; })) << "no key 1";
    ASSERT_NO_FATAL_FAILURE(ExpectInStep("after the refused suspend"));
    EXPECT_TRUE(PanelAt(0, 0));
    Sent(5);
    Sent(3);
    EXPECT_TRUE(PanelAt(1, 1));
    // A person at the panel: the reopened port hears it.
    ASSERT_TRUE(panel.Press(5));
    ASSERT_NO_FATAL_FAILURE(ExpectInStep("after a key at the panel"));

    ASSERT_NO_FATAL_FAILURE(fptest::PowerEvent(window, PBT_APMQUERYSUSPEND));
    ASSERT_TRUE(WaitFor([&] { return panel.StatusValue("open") == 0; }));
    ASSERT_NO_FATAL_FAILURE(fptest::PowerEvent(window, PBT_APMRESUMESUSPEND));
    ASSERT_TRUE(WaitFor([&] { return panel.Received().size() == 6; })) << "no key 1 at the resume";
    EXPECT_EQ(1, panel.Received().back());
    ASSERT_NO_FATAL_FAILURE(ExpectInStep("after the resume"));
    EXPECT_TRUE(PanelAt(0, 0));
    ExpectNoBox();
    ASSERT_NO_FATAL_FAILURE(Exit());
}

// A value block later than its limit: the box, and nothing of it is taken
// for frames of their own, although its first byte 0x08 is the echo of the
// Turbo2 key. The tool starts over only once the line is quiet, so the
// late block and the echo of its key 1 are not read as key 8 and a block.
TEST_F(ToolAlone, Board2LateBlockIsNotReadAsFrames) {
    OverclockingStandIn oc(0);
    MonitorStandIn hwm;
    ASSERT_TRUE(oc.Ready() && hwm.Ready());
    ASSERT_NO_FATAL_FAILURE(StartLinked());
    // The base clock stepped to 146.00 MHz (0x3908): the block begins 08 39.
    ASSERT_NO_FATAL_FAILURE(PressAll({5, 5, 3, 3}));
    while (panel.StatusValue("clock") < 14600) ASSERT_NO_FATAL_FAILURE(PressAll({5}));
    ASSERT_EQ(14600, panel.StatusValue("clock"));
    ASSERT_NO_FATAL_FAILURE(PressAll({2, 2}));
    ASSERT_TRUE(PanelAt(0, 2));
    const size_t ocBefore = oc.Raw().size();

    ASSERT_TRUE(panel.Ok("late 1500"));
    ASSERT_TRUE(panel.Press(3));
    ASSERT_NO_FATAL_FAILURE(fptest::ExpectBox(ToolPid(), L"Data transmit error!", L"board2_late_block", [&](HWND) {
        EXPECT_TRUE(WaitFor([&] { return panel.Count("tx 08 39 0c 02 05 0a 80") == 1; })) << "the block never came";
    }));
    ASSERT_NO_FATAL_FAILURE(ExpectInStep("after the late block"));
    EXPECT_TRUE(PanelAt(0, 0));
    EXPECT_EQ(ocBefore, oc.Raw().size()) << "a late block reached the overclocking tool";
    EXPECT_TRUE(hwm.Raw().empty());
    // The next key is handled in step.
    Sent(5);
    ASSERT_NO_FATAL_FAILURE(ExpectInStep("the next key"));
    EXPECT_TRUE(PanelAt(0, 1));
    EXPECT_EQ(ocBefore, oc.Raw().size());
    ExpectNoBox();
    ASSERT_NO_FATAL_FAILURE(Exit());
}

// A line error on an echo, and one on a frame's first byte: a byte that
// starts no frame. The box, nothing of the rest of the answer taken (at
// home key 6's answer is 00 f4 33 0c fe 05 0a 80: 0x33 would be a smart
// fan frame, 0x05 an echo), and the next key handled in step.
TEST_F(ToolAlone, Board2LineErrorAbandonsTheAnswer) {
    OverclockingStandIn oc(0);
    MonitorStandIn hwm;
    ASSERT_TRUE(oc.Ready() && hwm.Ready());
    ASSERT_NO_FATAL_FAILURE(StartLinked());
    struct Case {
        const char* what;
        std::vector<int> before;  // keys at the panel from home
        const char* error;
        int key;
    } cases[] = {
        {"the echo of key 6 at home", {}, "error 0 00", 6},
        {"the echo of key 5 on the clock page", {}, "error 0 32", 5},
        {"the echo of key 3 that opens a profile", {5, 5, 5, 3}, "error 0 fe", 3},
        {"the first byte of the base clock's frame", {5, 5, 3}, "error 1 00", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(PressAll({1}));
        for (int key : c.before) ASSERT_NO_FATAL_FAILURE(PressAll({key}));
        const size_t ocBefore = oc.Raw().size(), hwmBefore = hwm.Raw().size();
        ASSERT_TRUE(panel.Ok(c.error));
        ASSERT_TRUE(panel.Press(c.key));
        ASSERT_NO_FATAL_FAILURE(fptest::ExpectBox(ToolPid(), L"Data transmit error!", L"board2_line_error"));
        ASSERT_NO_FATAL_FAILURE(ExpectInStep("after the line error"));
        EXPECT_TRUE(PanelAt(0, 0));
        EXPECT_EQ(ocBefore, oc.Raw().size()) << "the broken answer reached the overclocking tool";
        EXPECT_EQ(hwmBefore, hwm.Raw().size()) << "the broken answer reached the hardware monitor";
        Sent(5);
        ASSERT_NO_FATAL_FAILURE(ExpectInStep("the next key"));
    }
    ExpectNoBox();
    ASSERT_NO_FATAL_FAILURE(Exit());
}

// A suspend refused or a resume (power event 7 with no query before it)
// while an announced block is on its way, at every byte of it: the port is
// read afresh, nothing of the block reaches the overclocking tool, no box,
// and both menus end at home in step. Also as the line had it, an
// echo 7 with its block sent around the power events by hand.
TEST_F(ToolAlone, Board2PowerEventsAtAnyPointOfABlock) {
    OverclockingStandIn oc(0);
    ASSERT_TRUE(oc.Ready());
    ASSERT_NO_FATAL_FAILURE(StartLinked());
    const std::vector<WPARAM> resume = {PBT_APMRESUMESUSPEND};
    const std::vector<WPARAM> refused = {PBT_APMQUERYSUSPEND, PBT_APMQUERYSUSPENDFAILED};
    for (const std::vector<WPARAM>* events : {&resume, &refused}) {
        for (int at = 1; at <= 7; ++at) {
            SCOPED_TRACE((events == &resume ? "resume, " : "refused suspend, ") + std::to_string(at) +
                         " bytes of the answer out");
            ASSERT_NO_FATAL_FAILURE(PressAll({1, 5, 5}));
            const size_t before = oc.Raw().size();
            ASSERT_TRUE(panel.Ok("hold " + std::to_string(at)));
            ASSERT_TRUE(panel.Press(3));
            // The echo was read: the block is awaited, the keys wait for it.
            ASSERT_TRUE(WaitFor([&] { return fptest::KeysEnabled(window, false); })) << "the echo was not read";
            for (WPARAM e : *events) ASSERT_NO_FATAL_FAILURE(fptest::PowerEvent(window, e));
            ASSERT_TRUE(panel.Ok("release"));
            ASSERT_NO_FATAL_FAILURE(ExpectInStep("after the power event"));
            EXPECT_TRUE(PanelAt(0, 0));
            EXPECT_EQ(before, oc.Raw().size()) << "a block cut by a power event was applied";
        }
    }
    // By hand: an echo 7 (the tool awaits Turbo1's block), the power
    // events, the block, and a key pressed at the panel meanwhile.
    for (const std::vector<WPARAM>* events : {&resume, &refused}) {
        SCOPED_TRACE(events == &resume ? "resume by hand" : "refused suspend by hand");
        ASSERT_NO_FATAL_FAILURE(PressAll({1}));
        const size_t before = oc.Raw().size();
        ASSERT_TRUE(panel.Raw({0x07}));
        ASSERT_TRUE(WaitFor([&] { return fptest::KeysEnabled(window, false); })) << "the echo was not read";
        for (WPARAM e : *events) ASSERT_NO_FATAL_FAILURE(fptest::PowerEvent(window, e));
        ASSERT_TRUE(panel.Raw({0xA4, 0x38, 0x14, 0x04, 0x08, 0x0C, 0x8A}));
        ASSERT_TRUE(panel.Press(5));
        ASSERT_NO_FATAL_FAILURE(ExpectInStep("after the power event"));
        EXPECT_EQ(before, oc.Raw().size()) << "bytes the panel never sent as a block were applied";
        Sent(5);
        ASSERT_NO_FATAL_FAILURE(ExpectInStep("the next key"));
    }
    ExpectNoBox();
    ASSERT_NO_FATAL_FAILURE(Exit());
}

// The other tools show a message box of their caption (as the overclocking
// tool's "Cannot find CxOcPanel.exe", of no owner, or one their window
// owns): the requests still reach their main windows and are answered.
TEST_F(ToolAlone, Board2RequestsReachTheMainWindowBehindABox) {
    OverclockingStandIn oc(0);
    MonitorStandIn hwm;
    ASSERT_TRUE(oc.Ready() && hwm.Ready());
    ASSERT_NO_FATAL_FAILURE(StartLinked());
    for (bool owned : {false, true}) {
        SCOPED_TRACE(owned ? "owned boxes" : "boxes of no owner");
        ASSERT_NE(nullptr, oc.ShowBox(owned));
        ASSERT_NE(nullptr, hwm.ShowBox(owned));
        ASSERT_NO_FATAL_FAILURE(PressAll({1, 5, 5}));
        const size_t before = oc.Raw().size();
        ASSERT_NO_FATAL_FAILURE(PressAll({3}));
        EXPECT_TRUE(WaitFor([&] { return oc.Raw().size() == before + 5; })) << "the queries did not reach it";
        ASSERT_NO_FATAL_FAILURE(PressAll({1, 5, 5, 5, 5, 5, 3, 3}));  // fan: PWM control
        EXPECT_TRUE(WaitFor([&] { return !hwm.Raw().empty() && hwm.Raw().back().lParam == 0x20040; }))
            << "the fan duty did not reach it";
        oc.HideBox();
        hwm.HideBox();
    }
    ASSERT_NO_FATAL_FAILURE(Exit());
}

// The window shows the page the panel is on, as a person pressing the
// panel's buttons sees it follow.
TEST_F(ToolAlone, Board2DisplayFollowsThePanel) {
    OverclockingStandIn oc(0);
    ASSERT_TRUE(oc.Ready());
    ASSERT_NO_FATAL_FAILURE(StartLinked());
    EXPECT_EQ("", fptest::InStepWithPanel(window, panel));
    for (int key : {5, 3, 5, 5, 2, 5, 3, 5, 3, 4, 2, 2, 5, 3, 3, 5, 5, 5, 5, 5, 5, 3, 4, 3, 1, 7, 2, 2, 5, 3, 3, 5, 2}) {
        ASSERT_TRUE(panel.Press(key));
        std::string why = fptest::InStepWithPanel(window, panel);
        EXPECT_EQ("", why) << "after key " << key;
        if (!why.empty()) fptest::Shot(L"display_differs");
        // Another page is told apart where it looks different (pages 3 and
        // 4 show their values and save prompt alike).
        PanelMenuState wrong = fptest::PanelState(panel);
        wrong.sel[0] = (wrong.sel[0] + 1) % 6;
        if (fptest::DrawnPage(fptest::PageOf(wrong)) != fptest::DrawnPage(fptest::PageOf(fptest::PanelState(panel)))) {
            EXPECT_NE("", fptest::DisplayDiffers(window, wrong)) << "after key " << key;
        }
    }
    ASSERT_NO_FATAL_FAILURE(Exit());
}

namespace {

// The simulator's log of one answer: "answer 05@0 x1234@0 h...@1500": the
// echo, then each frame with when its last byte went out after the echo;
// "x" a trick broke it, "h" it was held back.
struct LoggedFrame {
    std::vector<uint8_t> bytes;
    long ms = 0;
    bool broken = false;
};
std::vector<LoggedFrame> ParseAnswer(const std::string& entry) {
    std::vector<LoggedFrame> parts;
    std::istringstream in(entry.substr(entry.find(' ') + 1));
    std::string part;
    while (in >> part) {
        LoggedFrame f;
        size_t i = 0;
        while (i < part.size() && (part[i] == 'x' || part[i] == 'h')) f.broken = true, ++i;
        size_t at = part.find('@');
        for (; i + 1 < at; i += 2) f.bytes.push_back(static_cast<uint8_t>(std::stoi(part.substr(i, 2), nullptr, 16)));
        f.ms = std::stol(part.substr(at + 1));
        parts.push_back(f);
    }
    return parts;
}

uint32_t EnvNumber(const char* name, uint32_t otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : otherwise;
}

}  // namespace

// Keys at random, at the panel and in the window, on a line that splits,
// delays, loses, cuts, slows and spoils echoes (the only line errors a
// pseudo terminal can show, as it reports none: a byte that starts no
// frame). After each: everything the stand-ins received is a frame the
// panel sent whole and in its time (by the panel's log of its answers),
// and, once the line is quiet, the window shows the panel's page. Times
// near the tool's limit are left out: on a busy machine the bytes' arrival
// is known to some tens of milliseconds. FPANEL_SEED replays a run,
// FPANEL_PTY_KEYS sets the number of keys.
TEST_F(ToolAlone, Board2RandomKeysOnAFaultyLine) {
    const uint32_t seed = EnvNumber("FPANEL_SEED", std::random_device{}());
    const uint32_t keys = EnvNumber("FPANEL_PTY_KEYS", 120);
    printf("random keys: seed %u (FPANEL_SEED=%u replays it), %u keys\n", seed, seed, keys);
    std::mt19937 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto awayFromLimit = [&] { return uniform(0, 1) ? uniform(0, 600) : uniform(1300, 1800); };
    static const int kNoFrame[] = {0x00, 0x09, 0x10, 0x17, 0x20, 0x27, 0x30, 0x32, 0x34, 0x7F, 0x80, 0xFE, 0xFF};

    OverclockingStandIn oc(0);
    MonitorStandIn hwm;
    ASSERT_TRUE(oc.Ready() && hwm.Ready());
    ASSERT_NO_FATAL_FAILURE(StartLinked());
    fpanel_test::Ledger ocLedger, hwmLedger;
    size_t logSeen = 0;
    int boxes = 0, clicks = 0, faults = 0, dutyKeys = 0;
    for (uint32_t k = 0; k < keys; ++k) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", key " + std::to_string(k));
        std::string trick;
        switch (uniform(0, 13)) {
            case 0: trick = "split " + std::to_string(uniform(1, 8)) + " " + std::to_string(awayFromLimit()); break;
            case 1: trick = "late " + std::to_string(awayFromLimit()); break;
            case 2: trick = "lose"; break;
            case 3: trick = "cut " + std::to_string(uniform(0, 6)); break;
            case 4: trick = "slow " + std::to_string(uniform(0, 600)); break;
            case 5: {
                char hex[4];
                snprintf(hex, sizeof hex, "%02x", kNoFrame[uniform(0, sizeof kNoFrame / sizeof kNoFrame[0] - 1)]);
                trick = std::string("error 0 ") + hex;
                break;
            }
            default: break;
        }
        if (!trick.empty()) {
            ++faults;
            ASSERT_TRUE(panel.Ok(trick)) << trick;
        }
        static const int kKeys[] = {1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 7, 8};
        const PanelMenuState at = fptest::PanelState(panel);
        // Left alone, the walk seldom reaches the fan page's duty, whose
        // frames go to the monitor: now and then it goes there (up to 8
        // keys) and steps the duty a few times.
        auto towardDuty = [&]() -> int {
            if (at.sel[0] != 5) return at.level == 0 ? 5 : 1;
            if (at.level == 0) return 3;
            if (at.level == 1) return at.sel[1] == 0 ? 3 : 4;
            return uniform(4, 5);
        };
        if (dutyKeys == 0 && uniform(0, 14) == 0) dutyKeys = 8 + uniform(2, 8);
        const int key = dutyKeys > 0 ? (--dutyKeys, towardDuty()) : kKeys[uniform(0, sizeof kKeys / sizeof kKeys[0] - 1)];
        if (uniform(0, 3) == 0 && fpanel::KeyIsSent(key, at)) {
            ++clicks;
            fptest::ClickKey(window, key);
        } else {
            ASSERT_TRUE(panel.Press(key));
        }
        // The line comes to rest; a box is answered as a person would, and a
        // window that waits for the panel gets key 1 pressed at the panel.
        const int boxesBefore = boxes;
        DWORD start = GetTickCount(), silentSince = 0;
        bool settled = false;
        while (!settled && GetTickCount() - start < 60000) {
            if (HWND box = test_support::FindMessageBox(ToolPid(), nullptr)) {
                ++boxes;
                test_support::PressButton(box);
                WaitFor([&] { return !IsWindow(box); }, 10000);
                continue;
            }
            const bool keysUp = fptest::KeysEnabled(window);
            if (!keysUp) {
                if (!silentSince) silentSince = GetTickCount();
                if (GetTickCount() - silentSince > 8000 && panel.StatusValue("queued") == 0) {
                    ASSERT_TRUE(panel.Press(1));
                    silentSince = 0;
                }
            } else {
                // Quiet long enough that the tool has read the answer (it may
                // show the same page before and after), or after a trick, has
                // taken or given up what it waited for.
                silentSince = 0;
                std::map<std::string, std::string> st = panel.Status();
                settled = st["queued"] == "0" && std::atol(st["quiet"].c_str()) >= (trick.empty() ? 300 : 1300) &&
                          fptest::DisplayDiffers(window, fptest::PanelState(panel)).empty();
            }
            if (!settled) Sleep(50);
        }
        ASSERT_TRUE(settled) << "no rest after " << trick << "; " << fptest::InStepWithPanel(window, panel, 1);
        // A trick this answer did not fit is not left for the next one.
        ASSERT_TRUE(panel.Ok("calm"));
        if (trick.empty()) {
            EXPECT_EQ(boxesBefore, boxes) << "a box for a clean answer";
        }

        // Everything forwarded matches a frame the panel sent whole.
        std::vector<test_support::FpanelClient::Entry> log = panel.Log();
        for (; logSeen < log.size(); ++logSeen) {
            const std::string& what = log[logSeen].what;
            if (what.rfind("answer ", 0) != 0) continue;
            std::vector<LoggedFrame> parts = ParseAnswer(what);
            if (parts.empty() || parts[0].broken) continue;
            for (size_t i = 1; i < parts.size(); ++i) {
                if (parts[i].broken || parts[i].ms > 900) continue;
                fpanel_test::Meant m = fpanel_test::MeaningOf(parts[i].bytes, parts[i].bytes.size() == fpanel::kBlockSize);
                if (m.atoms.empty()) continue;
                (m.atoms[0].posted ? hwmLedger : ocLedger).Sent(m);
            }
        }
        EXPECT_EQ("", ocLedger.Check(oc.Raw(), false)) << "after " << trick;
        EXPECT_EQ("", hwmLedger.Check(hwm.Raw(), false)) << "after " << trick;
        if (HasFailure()) {
            fptest::Shot(L"board2_random_failed");
            break;
        }
    }
    // The last frames' requests all came, each a frame the panel sent whole.
    std::string lastOc, lastHwm;
    WaitFor([&] { return (lastOc = ocLedger.Check(oc.Raw())).empty() && (lastHwm = hwmLedger.Check(hwm.Raw())).empty(); });
    EXPECT_EQ("", lastOc);
    EXPECT_EQ("", lastHwm);
    printf("random keys: %u keys (%d clicked in the window, %d with a trick), %zu + %zu requests forwarded, %d boxes\n",
           keys, clicks, faults, ocLedger.Forwarded(), hwmLedger.Forwarded(), boxes);
    ASSERT_NO_FATAL_FAILURE(Exit());
}

