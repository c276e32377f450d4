// The main window with its Save and Store pages on the test display, over the
// simulated board's EC firmware: what a user sees (checks, enabled Process buttons, green
// labels on the screen) after real mouse and keyboard input, and the marks
// after a store through the real file dialog.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "fake_ec.h"
#include "profile_tool/deck_dialog.h"
#include "profile_tool/progress.h"
#include "profile_tool/resource.h"
#include "profile_tool/tool_state.h"
#include "test_support/filedialog.h"
#include "test_support/input.h"
#include "test_support/msgbox.h"
#include "test_support/process.h"

using namespace deck;
using decktest::FakeEc;
using decktest::Record;

namespace {

enum Page { kSave = 0, kStore = 1 };

void Pump(DWORD ms) {
    DWORD end = GetTickCount() + ms;
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!CWinThread::WalkPreTranslateTree(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        Sleep(5);
    } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

template <typename Pred>
bool PumpUntil(Pred done, DWORD ms = 5000) {
    DWORD end = GetTickCount() + ms;
    while (!done()) {
        if (static_cast<LONG>(end - GetTickCount()) <= 0) return false;
        Pump(20);
    }
    return true;
}

RECT WindowRect(HWND w) {
    RECT r = {};
    GetWindowRect(w, &r);
    return r;
}

POINT Centre(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void ClickAt(POINT p) {
    ASSERT_TRUE(test_support::MoveCursorTo(p.x, p.y)) << p.x << "," << p.y;
    Pump(60);
    test_support::SendClick();
    Pump(150);
}

void Key(WORD vk) {
    test_support::SendKeys({vk});
    Pump(150);
}

std::wstring Fixture(const wchar_t* name) {
    return std::wstring(HP_BUILD_DIR) + L"\\assets\\fixtures\\profiles\\" + name;
}

// What one page shows.
struct PageView {
    int slotChecked = -1;         // the checked slot-list button
    int descriptionChecked = -1;  // the checked description button
    bool slotGreen[kButtonsPerList] = {};
    bool descriptionGreen[kButtonsPerList] = {};
    bool saveEnabled = false, storeEnabled = false;
};

class DeckPages : public ::testing::Test {
protected:
    void SetUp() override {
        // Slot 1: used, "24/7 OverClock"; slot 3: used, description index 12;
        // slot 5: used, no description; the others erased.
        Put(0, Record(kUsedMark, 7 << 1, 1));
        Put(2, Record(kUsedMark, 12 << 1, 2));
        Put(4, Record(kUsedMark, 0x01, 3));
        Tool() = ToolState();
        Tool().calls = ec.Calls();
        ASSERT_TRUE(dialog.Create(IDD_KVOCDECK_DIALOG));
        dialog.SetWindowPos(&CWnd::wndTopMost, 40, 30, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        ::SetForegroundWindow(dialog.m_hWnd);
        Pump(300);
    }

    void TearDown() override {
        if (dialog.m_hWnd) dialog.DestroyWindow();
        Pump(50);
    }

    void Put(int slot, const ProfileRecord& r) { ec.PutSlot(slot, r); }

    COCDeckPage& P(Page p) { return *dialog.Tabs().Page(p); }
    HWND SlotButton(Page p, int i) { return P(p).m_slotList.Button(i).m_hWnd; }
    HWND DescriptionButton(Page p, int i) { return P(p).m_descriptionList.Button(i).m_hWnd; }

    static bool Green(HWND button) {
        RECT r;
        GetWindowRect(button, &r);
        return test_support::CountColour(r, kUsedGreen) >= 8;
    }
    static int Checked(HWND (DeckPages::*get)(Page, int), DeckPages* self, Page p) {
        int found = -1;
        for (int i = 0; i < kButtonsPerList; ++i) {
            if (SendMessageW((self->*get)(p, i), BM_GETCHECK, 0, 0) != BST_CHECKED) continue;
            if (found >= 0) return -2;  // two checked in one list
            found = i;
        }
        return found;
    }

    // Shows the page by a click on its tab, then reads what is on the screen.
    PageView View(Page p) {
        ShowTab(p);
        test_support::WaitUntilStill(WindowRect(dialog.m_hWnd), 3000, true);
        PageView v;
        v.slotChecked = Checked(&DeckPages::SlotButton, this, p);
        v.descriptionChecked = Checked(&DeckPages::DescriptionButton, this, p);
        for (int i = 0; i < kButtonsPerList; ++i) {
            v.slotGreen[i] = Green(SlotButton(p, i));
            v.descriptionGreen[i] = Green(DescriptionButton(p, i));
        }
        v.saveEnabled = IsWindowEnabled(P(kSave).m_process.m_hWnd) != FALSE;
        v.storeEnabled = IsWindowEnabled(P(kStore).m_process.m_hWnd) != FALSE;
        return v;
    }

    void ShowTab(Page p) {
        if (dialog.Tabs().ShownPage() == p) return;
        RECT item;
        TabCtrl_GetItemRect(dialog.Tabs().m_hWnd, p, &item);
        POINT c = {(item.left + item.right) / 2, (item.top + item.bottom) / 2};
        ClientToScreen(dialog.Tabs().m_hWnd, &c);
        ClickAt(c);
        ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(P(p).m_hWnd) != FALSE; })) << "page " << p;
        Pump(150);
    }

    void Choose(Page p, int button) {
        ShowTab(p);
        ClickAt(Centre(SlotButton(p, button)));
    }

    // Both pages show slot-list button k and description button d checked.
    void ExpectChoice(int k, int d, const char* what) {
        for (Page p : {kSave, kStore}) {
            PageView v = View(p);
            EXPECT_EQ(k, v.slotChecked) << what << ", page " << p;
            EXPECT_EQ(d, v.descriptionChecked) << what << ", page " << p;
        }
    }

    // The Process button of a page for a slot: the file typed into the real
    // file dialog by another thread, a message that comes answered with
    // `answer`. Returns the message's text, empty when none came.
    // The user meets the operation's windows on a thread of their own, as
    // the click runs the whole operation in a modal loop of this thread: the
    // file dialog gets the path (again, should it still be there a while
    // after it was confirmed) and the first message box the answer. Past a
    // bound every window still up is cancelled, so that the modal loops end
    // and a lost step fails the test instead of hanging it.
    std::wstring Operate(Page page, int slot, const std::wstring& file, UINT answer = IDOK) {
        Choose(page, slot + 1);
        std::wstring message;
        std::atomic<bool> done{false}, gaveUp{false};
        std::thread user([&] {
            const DWORD pid = GetCurrentProcessId();
            const DWORD start = GetTickCount();
            DWORD confirmedAt = 0;
            bool shown = false, answered = false;
            for (;;) {
                const bool over = GetTickCount() - start >= kUserWaitMs;
                std::wstring text;
                HWND box = test_support::FindMessageBox(pid, &text);
                HWND files = test_support::FindFileDialog(pid);
                if (box && box != files && IsWindow(box)) {
                    if (!answered) message = text;
                    const UINT id = over ? IDCANCEL : (answered ? IDOK : answer);
                    HWND button = GetDlgItem(box, id);
                    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button || over ? id : IDOK, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(button));
                    answered = true;
                    test_support::WaitFor([&] { return !IsWindow(box); }, 5000, false);
                } else if (files) {
                    if (over) {
                        test_support::CancelFileDialog(files);
                    } else if (!confirmedAt || GetTickCount() - confirmedAt > 5000) {
                        test_support::TypePathAndConfirm(files, file);
                        confirmedAt = GetTickCount() | 1;
                    }
                } else if (!progressGone()) {
                    shown = true;
                } else if (shown || answered || over) {
                    break;
                }
                if (over && GetTickCount() - start >= 2 * kUserWaitMs) break;
                gaveUp = gaveUp || over;
                Sleep(20);
            }
            done = true;
        });
        ClickAt(Centre(P(page).m_process.m_hWnd));
        EXPECT_TRUE(PumpUntil([&] { return done.load() && progressGone(); }, 3 * kUserWaitMs));
        user.join();
        EXPECT_FALSE(gaveUp) << "the operation's windows were still up after " << kUserWaitMs << " ms";
        Pump(200);
        return message;
    }
    std::wstring Store(int slot, const std::wstring& file) { return Operate(kStore, slot, file); }

    // Shown or not yet: on a loaded machine the worker's file dialog can be
    // answered before its owner has been shown.
    bool progressGone() {
        HWND w = nullptr;
        while ((w = FindWindowExW(nullptr, w, L"#32770", nullptr))) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == GetCurrentProcessId() && GetDlgItem(w, IDC_PROGRESS)) return false;
        }
        return true;
    }
    // What the user's thread waits for a window the test's thread opens.
    static constexpr DWORD kUserWaitMs = 60000;
    static HWND FileDialogOf(DWORD pid) {
        HWND files = nullptr;
        const DWORD start = GetTickCount();
        while (!(files = test_support::FindFileDialog(pid)) && GetTickCount() - start < kUserWaitMs) Sleep(20);
        return files;
    }

    FakeEc ec;
    CKvOcDeckDlg dialog;
};

}  // namespace

TEST_F(DeckPages, StartShowsUsedSlotsAndNoChoice) {
    EXPECT_EQ(kSlotCount, ec.Count(decktest::Call::Flash)) << "every slot read once";
    for (Page p : {kSave, kStore}) {
        PageView v = View(p);
        SCOPED_TRACE(p);
        EXPECT_EQ(0, v.slotChecked) << "None";
        EXPECT_EQ(0, v.descriptionChecked) << "No Description";
        for (int i = 0; i < kButtonsPerList; ++i) {
            EXPECT_EQ(i == 1 || i == 3 || i == 5, v.slotGreen[i]) << "slot button " << i;
            EXPECT_FALSE(v.descriptionGreen[i]) << "description " << i;
        }
        EXPECT_FALSE(v.saveEnabled);
        EXPECT_FALSE(v.storeEnabled);
    }
    test_support::SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\deck_pages_start.bmp");
}

TEST_F(DeckPages, AChoiceOnOnePageShowsOnBoth) {
    struct Case {
        Page page;
        int button;
        int description;
        bool greenDescription, saveEnabled, storeEnabled;
        const char* what;
    } cases[] = {
        {kSave, 2, 0, false, false, true, "an empty slot"},
        {kStore, 1, 7, true, true, true, "a used, described slot"},
        {kStore, 3, 0, false, true, true, "a used slot with description index 12"},
        {kSave, 5, 0, false, true, true, "a used slot without description"},
        {kStore, 0, 0, false, false, false, "None after a slot"},
    };
    for (const Case& c : cases) {
        Choose(c.page, c.button);
        for (Page p : {kSave, kStore}) {
            PageView v = View(p);
            SCOPED_TRACE(testing::Message() << c.what << ", page " << p);
            EXPECT_EQ(c.button, v.slotChecked);
            EXPECT_EQ(c.description, v.descriptionChecked);
            for (int i = 0; i < kButtonsPerList; ++i)
                EXPECT_EQ(c.greenDescription && i == c.description, v.descriptionGreen[i]) << "description " << i;
            EXPECT_EQ(c.saveEnabled, v.saveEnabled);
            EXPECT_EQ(c.storeEnabled, v.storeEnabled);
        }
    }
}

TEST_F(DeckPages, KeyboardChoiceIsMirrored) {
    Choose(kSave, 1);
    Key(VK_DOWN);  // the focus and the check move to "Slot 2"
    ExpectChoice(2, 0, "down arrow");
    Choose(kStore, 4);
    Key(VK_UP);
    ExpectChoice(3, 0, "up arrow on the other page");
    EXPECT_TRUE(View(kSave).saveEnabled) << "slot 3 is used";
}

TEST_F(DeckPages, PressOnOneSlotAndReleaseOnAnotherChoosesNothing) {
    Choose(kSave, 1);
    POINT from = Centre(SlotButton(kSave, 4)), to = Centre(SlotButton(kSave, 6));
    ASSERT_TRUE(test_support::MoveCursorTo(from.x, from.y));
    Pump(60);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    SendInput(1, &in, sizeof in);
    Pump(100);
    ASSERT_TRUE(test_support::MoveCursorTo(to.x, to.y));
    Pump(100);
    in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &in, sizeof in);
    Pump(200);
    ExpectChoice(1, 7, "the press and release apart");
    EXPECT_TRUE(View(kSave).descriptionGreen[7]);
}

TEST_F(DeckPages, AStoreMarksTheSlotOnBothPages) {
    // A used and described record into slot 8: its label and description turn green.
    std::wstring message = Store(7, Fixture(L"described.ocd"));
    EXPECT_EQ(L"", message);
    EXPECT_EQ(0, std::memcmp(ec.Slot(7).bytes, Record(kUsedMark, 7 << 1, 1).bytes, 3)) << "written";
    for (Page p : {kSave, kStore}) {
        PageView v = View(p);
        SCOPED_TRACE(p);
        EXPECT_TRUE(v.slotGreen[8]);
        EXPECT_EQ(8, v.slotChecked);
        EXPECT_EQ(7, v.descriptionChecked);
        EXPECT_TRUE(v.descriptionGreen[7]);
        EXPECT_TRUE(v.storeEnabled) << "the Process buttons keep their state";
    }
    EXPECT_EQ(0, Tool().SlotsChanged);

    // A record that is not used and not described into slot 1: its green
    // label stays, "No Description" is shown and nothing else is green.
    message = Store(0, Fixture(L"unused.ocd"));
    EXPECT_EQ(L"", message);
    EXPECT_EQ(0x55, ec.Slot(0).bytes[0]);
    for (Page p : {kSave, kStore}) {
        PageView v = View(p);
        EXPECT_TRUE(v.slotGreen[1]) << p;
        EXPECT_EQ(0, v.descriptionChecked) << p;
        for (int i = 0; i < kButtonsPerList; ++i) EXPECT_FALSE(v.descriptionGreen[i]) << p << " description " << i;
    }

    // A dropped commit into slot 7: the failure is reported and nothing turns green.
    ec.SetFault(BOARD_FLASH_FAULT_DROP);
    message = Store(6, Fixture(L"described.ocd"));
    EXPECT_EQ(L"The profile could not be stored into Slot 7.", message);
    for (Page p : {kSave, kStore}) EXPECT_FALSE(View(p).slotGreen[7]) << p;
    EXPECT_TRUE(Tool().slotStates[6].Empty) << "the cache holds what was read back";
}

TEST_F(DeckPages, SavingOverAFileAsksFirst) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring target = std::wstring(temp) + L"deck pages " + std::to_wstring(GetCurrentProcessId()) + L".ocd";
    HANDLE f = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    DWORD n = 0;
    WriteFile(f, "old", 3, &n, nullptr);
    CloseHandle(f);
    auto Bytes = [&] {
        std::string out(300, '\0');
        HANDLE h = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD got = 0;
        if (h != INVALID_HANDLE_VALUE) {
            ReadFile(h, &out[0], 300, &got, nullptr);
            CloseHandle(h);
        }
        out.resize(got);
        return out;
    };

    EXPECT_EQ(L"The file is already exist, would you want to override it?", Operate(kSave, 2, target, IDNO));
    EXPECT_EQ("old", Bytes()) << "No leaves the file";
    EXPECT_EQ(L"The file is already exist, would you want to override it?", Operate(kSave, 2, target, IDYES));
    ProfileRecord slot3 = Record(kUsedMark, 12 << 1, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(slot3.bytes), kRecordSize), Bytes()) << "slot 3's record";
    DeleteFileW(target.c_str());
}

// A store whose commit was asked for but whose read-back never came: the
// slot's content is unknown, shown as a slot that was never read, and the
// message says so; Save has nothing to write for it.
TEST_F(DeckPages, AStoreWithoutReadBackShowsTheSlotUnknown) {
    Choose(kSave, 5);
    ASSERT_TRUE(View(kSave).saveEnabled) << "slot 5 holds a profile";
    ec.SetFault(BOARD_FLASH_FAULT_NO_FLAG);
    std::wstring message = Store(4, Fixture(L"described.ocd"));
    ec.SetFault(0);
    EXPECT_EQ(std::wstring(StoreUnknownText(4).GetString()), message);
    EXPECT_NE(std::wstring::npos, message.find(L"may have changed"));
    EXPECT_EQ(0, std::memcmp(ec.Slot(4).bytes, Record(kUsedMark, 7 << 1, 1).bytes, 3)) << "committed all the same";
    for (Page p : {kSave, kStore}) {
        PageView v = View(p);
        SCOPED_TRACE(p);
        EXPECT_FALSE(v.slotGreen[5]) << "shown as a slot never read";
        EXPECT_EQ(5, v.slotChecked);
        EXPECT_EQ(0, v.descriptionChecked);
        EXPECT_FALSE(v.saveEnabled) << "nothing known to save";
        EXPECT_TRUE(v.storeEnabled);
    }
    EXPECT_FALSE(Tool().slotKnown[4]);
    EXPECT_EQ(0, Tool().SlotMayHaveChanged) << "taken by the page";

    // Asked all the same, the Save page opens no file dialog for it: any that
    // shows is noted and cancelled.
    std::atomic<bool> stop{false}, sawFiles{false};
    std::thread watcher([&] {
        while (!stop) {
            if (HWND files = test_support::FindFileDialog(GetCurrentProcessId())) {
                sawFiles = true;
                test_support::CancelFileDialog(files);
            }
            Sleep(20);
        }
    });
    PostMessageW(P(kSave).m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_SAVE_PROCESS, BN_CLICKED),
                 reinterpret_cast<LPARAM>(P(kSave).m_process.m_hWnd));
    Pump(300);  // the command runs the whole operation before it returns
    EXPECT_TRUE(PumpUntil([&] { return progressGone(); }));
    stop = true;
    watcher.join();
    EXPECT_FALSE(sawFiles) << "a file dialog for a slot of unknown content";
}

// The progress dialog opens over the middle of the main window, wherever
// that was moved, and whole on the screen.
TEST_F(DeckPages, TheProgressDialogOpensCentredOnTheMainWindow) {
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    struct Case {
        int x, y;
        bool centred;
        const char* what;
    } cases[] = {
        {40, 30, true, "near the top left"},
        {work.right - 760, work.bottom - 540, true, "moved to the bottom right"},
        {work.right - 120, work.bottom - 60, false, "mostly off the screen"},
    };
    Choose(kStore, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialog.SetWindowPos(nullptr, c.x, c.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        Pump(100);
        RECT progress = {};
        std::atomic<bool> done{false};
        std::thread user([&] {
            DWORD pid = GetCurrentProcessId();
            HWND files = FileDialogOf(pid);
            HWND w = nullptr;
            while ((w = FindWindowExW(nullptr, w, L"#32770", nullptr))) {
                DWORD owner = 0;
                GetWindowThreadProcessId(w, &owner);
                if (owner == pid && GetDlgItem(w, IDC_PROGRESS)) GetWindowRect(w, &progress);
            }
            if (files) test_support::CancelFileDialog(files);
            done = true;
        });
        // Process, as its click sends it: the button may be off the screen.
        PostMessageW(P(kStore).m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_STORE_PROCESS, BN_CLICKED),
                     reinterpret_cast<LPARAM>(P(kStore).m_process.m_hWnd));
        EXPECT_TRUE(PumpUntil([&] { return done.load() && progressGone(); }, 2 * kUserWaitMs));
        user.join();
        RECT main = WindowRect(dialog.m_hWnd);
        ASSERT_GT(progress.right - progress.left, 0) << "no progress dialog";
        if (c.centred) {
            EXPECT_NEAR((main.left + main.right) / 2, (progress.left + progress.right) / 2, 1);
            EXPECT_NEAR((main.top + main.bottom) / 2, (progress.top + progress.bottom) / 2, 1);
        } else {
            EXPECT_EQ(work.right, progress.right);
            EXPECT_EQ(work.bottom, progress.bottom);
        }
    }
}
