// The editor's dialog in this process on the test display: which controls
// are enabled, the item commands with their name dialog and message boxes
// (answered from another thread as a user would), the save prompt and the
// exit message, the LED editor, the simulation's steps, the speed arrows,
// commands from controls two pages deep, and what the pages and LEDs look
// like on the screen.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fx/ole.h"
#include "light_editor/editor_dialog.h"
#include "light_editor/led_ring.h"
#include "light_editor/resource.h"
#include "light_editor/tool_state.h"
#include "panel_shared.h"
#include "test_support/files.h"
#include "test_support/input.h"
#include "test_support/light_file.h"
#include "test_support/msgbox.h"

using namespace light;

namespace {

// ---- boxes answered as a user would -------------------------------------------------------

struct SeenBox {
    std::wstring caption;
    std::wstring text;
    HWND owner = nullptr;
    int pressed = 0;
    bool expected = false;
};

struct Answer {
    int button;
    std::wstring name;        // typed into the name dialog
    bool nameDialog = false;
    std::function<void(HWND box)> whileOpen;
};

// Watches this process for dialogs other than the editor: each one takes
// the next planned answer, or is cancelled and counted as unexpected.
class Boxes {
public:
    explicit Boxes(HWND editor) : editor_(editor), thread_([this] { Run(); }) {}
    ~Boxes() {
        stop_ = true;
        thread_.join();
    }
    void Expect(int button, std::function<void(HWND)> whileOpen = nullptr) {
        std::lock_guard<std::mutex> g(lock_);
        plan_.push_back({button, L"", false, whileOpen});
    }
    void ExpectName(const std::wstring& name, int button = IDOK) {
        std::lock_guard<std::mutex> g(lock_);
        plan_.push_back({button, name, true, nullptr});
    }
    std::vector<SeenBox> Seen() {
        std::lock_guard<std::mutex> g(lock_);
        return seen_;
    }
    bool AllAnswered() {
        std::lock_guard<std::mutex> g(lock_);
        return plan_.empty();
    }
    void Clear() {
        std::lock_guard<std::mutex> g(lock_);
        seen_.clear();
    }

private:
    struct Search {
        HWND editor;
        HWND found;
    };
    static BOOL CALLBACK Match(HWND w, LPARAM l) {
        auto* s = reinterpret_cast<Search*>(l);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        wchar_t cls[32] = {};
        GetClassNameW(w, cls, 32);
        if (pid == GetCurrentProcessId() && w != s->editor && wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w) &&
            FindWindowExW(w, nullptr, L"Button", nullptr)) {
            s->found = w;
            return FALSE;
        }
        return TRUE;
    }
    void Run() {
        HWND handled = nullptr;
        while (!stop_) {
            Search s = {editor_, nullptr};
            EnumWindows(Match, reinterpret_cast<LPARAM>(&s));
            if (s.found && s.found != handled) {
                handled = s.found;
                Handle(s.found);
            }
            if (!s.found) handled = nullptr;
            Sleep(15);
        }
    }
    void Handle(HWND box) {
        SeenBox seen;
        wchar_t buf[512] = {};
        GetWindowTextW(box, buf, 512);
        seen.caption = buf;
        seen.owner = GetWindow(box, GW_OWNER);
        for (HWND c = FindWindowExW(box, nullptr, L"Static", nullptr); c; c = FindWindowExW(box, c, L"Static", nullptr)) {
            GetWindowTextW(c, buf, 512);
            seen.text += buf;
        }
        Answer a{IDCANCEL, L"", false, nullptr};
        {
            std::lock_guard<std::mutex> g(lock_);
            if (!plan_.empty()) {
                a = plan_.front();
                plan_.pop_front();
                seen.expected = true;
            }
        }
        if (a.whileOpen) a.whileOpen(box);
        if (a.nameDialog) SendMessageW(GetDlgItem(box, IDC_NAME_EDIT), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a.name.c_str()));
        if (!GetDlgItem(box, a.button)) a.button = GetDlgItem(box, IDCANCEL) ? IDCANCEL : IDOK;
        seen.pressed = a.button;
        {
            std::lock_guard<std::mutex> g(lock_);
            seen_.push_back(seen);
        }
        test_support::PressButton(box, a.button);
    }

    HWND editor_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::deque<Answer> plan_;
    std::vector<SeenBox> seen_;
    std::thread thread_;
};

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// ---- base files ------------------------------------------------------------------------------

using ItemSpec = test_support::LightFileItem;

std::vector<uint8_t> BaseFile(const std::vector<ItemSpec>& items) { return test_support::LightBaseFile(items); }

// Counts what reaches the dialog itself.
class CProbeDlg : public CKorLightConfigEditorDlg {
public:
    using CKorLightConfigEditorDlg::CKorLightConfigEditorDlg;
    std::map<std::pair<UINT, UINT>, int> commands;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND) ++commands[{LOWORD(wParam), HIWORD(wParam)}];
        return CKorLightConfigEditorDlg::WindowProc(message, wParam, lParam);
    }
};

class DialogTest : public testing::Test {
protected:
    std::wstring folder;
    CProbeDlg* dlg = nullptr;
    std::unique_ptr<Boxes> boxes;

    static void SetUpTestSuite() {
        AfxOleInit();
        Tool().exitMessage = RegisterWindowMessageW(HP_MSG_EXIT_LIGHT);
    }
    static void TearDownTestSuite() { AfxOleTerm(); }

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"light dialog " + std::to_wstring(GetCurrentProcessId()) + L"\\";
        test_support::RemoveTree(folder.substr(0, folder.size() - 1));
        CreateDirectoryW(folder.c_str(), nullptr);
        CreateDirectoryW((folder + L"Image").c_str(), nullptr);
        std::wstring picture = std::wstring(HP_BUILD_DIR) + L"\\assets\\light_editor\\Image\\Config.bmp";
        ASSERT_TRUE(CopyFileW(picture.c_str(), (folder + L"Image\\Config.bmp").c_str(), FALSE));
        SetCursorPos(1000, 750);
    }
    void TearDown() override {
        boxes.reset();
        if (dlg) {
            if (dlg->m_hWnd) dlg->DestroyWindow();
            delete dlg;
        }
        Pump();
        SetFileAttributesW(BasePath().c_str(), FILE_ATTRIBUTE_NORMAL);
        test_support::RemoveTree(folder.substr(0, folder.size() - 1));
    }

    std::wstring BasePath() const { return folder + L"krlcebase.pif"; }
    void WriteBase(const std::vector<uint8_t>& bytes) {
        SetFileAttributesW(BasePath().c_str(), FILE_ATTRIBUTE_NORMAL);
        HANDLE f = CreateFileW(BasePath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
        CloseHandle(f);
    }
    std::vector<uint8_t> ReadBase() {
        std::vector<uint8_t> b(4096);
        HANDLE f = CreateFileW(BasePath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        DWORD n = 0;
        if (f != INVALID_HANDLE_VALUE) {
            ReadFile(f, b.data(), static_cast<DWORD>(b.size()), &n, nullptr);
            CloseHandle(f);
        }
        b.resize(n);
        return b;
    }

    // The editor; on the display, on top of everything, when the test
    // looks at pixels (a shown window takes seconds to go under Wine
    // without a window manager).
    void Open(const std::vector<ItemSpec>& items, bool show = false) {
        WriteBase(BaseFile(items));
        dlg = new CProbeDlg(folder, nullptr);
        ASSERT_TRUE(dlg->Create(IDD_CORVEXLIGHT_DIALOG));
        boxes = std::make_unique<Boxes>(dlg->m_hWnd);
        if (show) {
            dlg->SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
            dlg->UpdateWindow();
        }
        Pump();
    }
    // The editor closed without a question and forgotten.
    void Discard() {
        boxes.reset();
        dlg->File().m_bModified = FALSE;
        dlg->DestroyWindow();
        delete dlg;
        dlg = nullptr;
        Pump();
    }
    static bool Shown(CWnd& w) { return (w.GetStyle() & WS_VISIBLE) != 0; }
    HWND Control(int id) const { return dlg->GetDescendantWindow(id)->GetSafeHwnd(); }
    bool Enabled(int id) const { return IsWindowEnabled(Control(id)) != FALSE; }
    void Command(int id) {
        dlg->SendMessage(WM_COMMAND, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(Control(id)));
        Pump();
    }
    void Click(int id) {
        ::SendMessageW(Control(id), BM_CLICK, 0, 0);
        Pump();
    }
    std::vector<std::wstring> Entries() {
        std::vector<std::wstring> names;
        for (int i = 0; i < dlg->ItemList().GetCount(); ++i) names.push_back(dlg->ItemList().EntryText(i));
        return names;
    }
    std::vector<uint16_t> Rows() {
        std::vector<uint16_t> rows;
        for (int i = 0; i < dlg->StepList().GetCount(); ++i)
            rows.push_back(*static_cast<WORD*>(dlg->StepList().GetItemDataPtr(i)));
        return rows;
    }
    std::vector<uint16_t> ModelMasks(LPCWSTR name) {
        std::vector<uint16_t> m;
        LightItem* item = dlg->Model().FindItem(name);
        for (const PatternStep* s = item ? item->steps->head : nullptr; s; s = s->next) m.push_back(StepMask(*s));
        return m;
    }
    void SelectItem(int index) {
        dlg->ItemList().SetCurSel(index);
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ITEM_LIST, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(dlg->ItemList().m_hWnd));
        Pump();
    }
    // Paints the window now and waits until the display shows it: a busy
    // machine may take long to bring the paint to the screen.
    void Settle(HWND w) {
        UpdateWindow(w);
        GdiFlush();
        RECT r;
        GetWindowRect(w, &r);
        test_support::WaitUntilStill(r, 10000, true, 50);
        Pump();
    }
    // The colour on the screen at a point of a window's client area.
    COLORREF ScreenAt(HWND w, int x, int y) {
        POINT p = {x, y};
        ClientToScreen(w, &p);
        DWORD px = test_support::CaptureScreen(p.x, p.y, 1, 1)[0];
        return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
    }
    COLORREF LedOnScreen(HWND view, const RECT (&rects)[10], int led) {
        return ScreenAt(view, (rects[led].left + rects[led].right) / 2, (rects[led].top + rects[led].bottom) / 2);
    }
};

// Offers one clipboard format in global memory, as a drag source does.
class OneFormatData : public IDataObject {
public:
    explicit OneFormatData(CLIPFORMAT format) : format_(format) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IDataObject) {
            *out = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* fe) override {
        return fe->cfFormat == format_ && (fe->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    CLIPFORMAT format_;
};

const std::vector<uint16_t> kTen = {0x001, 0x002, 0x004, 0x008, 0x010, 0x020, 0x040, 0x080, 0x100, 0x200};

// ---- enabled controls -----------------------------------------------------------------------

TEST_F(DialogTest, ControlsFollowItemsStepsAndChanges) {
    Open({{L"Empty", 3, {}}, {L"Two", 3, {0x3FF, 0x000}}});
    const struct {
        const char* name;
        std::function<void()> reach;
        bool items_, rows;
    } cases[] = {
        {"steps", [&] { SelectItem(1); }, true, true},
        {"no steps", [&] { SelectItem(0); }, true, false},
        {"no items", [&] { Click(IDC_DELETE_ITEM); Click(IDC_DELETE_ITEM); }, false, false},
    };
    for (const auto& c : cases) {
        c.reach();
        for (BOOL modified : {FALSE, TRUE}) {
            dlg->File().m_bModified = modified;
            dlg->UpdateButtons();
            std::string what = std::string(c.name) + (modified ? ", modified" : "");
            EXPECT_EQ(c.items_, Enabled(IDC_ITEM_LIST)) << what;
            EXPECT_EQ(c.items_, Enabled(IDC_DELETE_ITEM)) << what;
            EXPECT_EQ(c.items_, IsWindowEnabled(dlg->SpeedSelector().m_hWnd) != FALSE) << what;
            EXPECT_EQ(c.items_, Enabled(IDC_ADD_PATTERN)) << what;
            for (int id : {IDC_DEL_PATTERN, IDC_REMOVE_ALL, IDC_CONFIG_PATTERN}) EXPECT_EQ(c.rows, Enabled(id)) << what << " " << id;
            EXPECT_EQ(modified != FALSE, Enabled(IDC_SAVE)) << what;
            for (int id : {IDC_ADD_ITEM, IDC_PROGRAM, IDC_SIMULATION}) EXPECT_TRUE(Enabled(id)) << what << " " << id;
        }
    }
    EXPECT_EQ(0, dlg->Model().GetCount());
    EXPECT_TRUE(boxes->Seen().empty());
}

// ---- items --------------------------------------------------------------------------------------

TEST_F(DialogTest, AddItemNamesItselfAndRefusesDuplicates) {
    Open({{L"A", 3, {0x001}}, {L"NewItem1", 3, {}}});
    EXPECT_FALSE(Enabled(IDC_SAVE));

    boxes->ExpectName(L"");
    Click(IDC_ADD_ITEM);
    EXPECT_EQ((std::vector<std::wstring>{L"A", L"NewItem1", L"NewItem2"}), Entries());
    EXPECT_STREQ(L"NewItem2", dlg->SelectedName());
    EXPECT_TRUE(Enabled(IDC_SAVE));

    boxes->ExpectName(L"a");
    boxes->Expect(IDOK);
    Click(IDC_ADD_ITEM);
    EXPECT_EQ(3u, Entries().size());
    std::vector<SeenBox> seen = boxes->Seen();
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ(L"Corvex Light", seen[1].caption);
    EXPECT_EQ(L"Please input item name", seen[1].text);
    EXPECT_EQ(L"CORVEX LIGHT", seen[2].caption);
    EXPECT_EQ(L"Duplicate name, please replace it and retry!", seen[2].text);
    EXPECT_EQ(dlg->m_hWnd, seen[2].owner);

    // Cancel adds nothing.
    boxes->ExpectName(L"ignored", IDCANCEL);
    Click(IDC_ADD_ITEM);
    EXPECT_EQ((std::vector<std::wstring>{L"A", L"NewItem1", L"NewItem2"}), Entries());
    for (const SeenBox& b : boxes->Seen()) EXPECT_TRUE(b.expected) << "unexpected box: " << std::string(b.text.begin(), b.text.end());

    // Deleting the selected item; the first entry is selected then.
    Click(IDC_DELETE_ITEM);
    EXPECT_EQ((std::vector<std::wstring>{L"A", L"NewItem1"}), Entries());
    EXPECT_STREQ(L"A", dlg->SelectedName());
    EXPECT_EQ(std::vector<uint16_t>{0x001}, Rows());
}

TEST_F(DialogTest, StepCommandsAndTheTenStepLimit) {
    Open({{L"Full", 3, kTen}, {L"Few", 2, {0x3FF}}});
    Click(IDC_ADD_PATTERN);
    EXPECT_EQ(kTen, Rows()) << "nothing is added to ten steps";
    EXPECT_TRUE(Enabled(IDC_SAVE)) << "but the change is offered for saving";

    SelectItem(1);
    Click(IDC_ADD_PATTERN);
    EXPECT_EQ((std::vector<uint16_t>{0x3FF, 0x000}), Rows());
    EXPECT_EQ(1, dlg->StepList().GetCurSel()) << "the new last row";
    dlg->StepList().SetCurSel(0);
    Click(IDC_DEL_PATTERN);
    EXPECT_EQ(std::vector<uint16_t>{0x000}, ModelMasks(L"Few"));
    Click(IDC_REMOVE_ALL);
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(Enabled(IDC_DEL_PATTERN));

    // "Program" of an item without steps.
    boxes->Expect(IDOK);
    Click(IDC_PROGRAM);
    std::vector<SeenBox> seen = boxes->Seen();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(L"Cannot find any patterns!", seen[0].text);
    EXPECT_EQ(L"CORVEX LIGHT", seen[0].caption);
}

// ---- closing ----------------------------------------------------------------------------------------

TEST_F(DialogTest, ThePromptOnClosing) {
    const std::vector<ItemSpec> items = {{L"One", 3, {0x001}}};
    const std::vector<uint8_t> before = BaseFile(items);

    // Cancel keeps the editor; the exit message and a second close request
    // while the prompt is open change nothing.
    Open(items);
    Click(IDC_ADD_PATTERN);
    int boxesWhileOpen = -1;
    boxes->Expect(IDCANCEL, [&](HWND) {
        PostMessageW(dlg->m_hWnd, Tool().exitMessage, 0, 0);
        PostMessageW(dlg->m_hWnd, WM_CLOSE, 0, 0);
        Sleep(400);
        boxesWhileOpen = static_cast<int>(boxes->Seen().size());
    });
    dlg->SendMessage(Tool().exitMessage);
    Pump();
    ASSERT_TRUE(IsWindow(dlg->m_hWnd)) << "Cancel keeps the editor";
    std::vector<SeenBox> seen = boxes->Seen();
    ASSERT_EQ(1u, seen.size()) << "one prompt only";
    EXPECT_EQ(0, boxesWhileOpen);
    EXPECT_EQ(L"The file has changed.\nDo you want to save the changes?", seen[0].text);
    EXPECT_EQ(L"CORVEX LIGHT", seen[0].caption);
    EXPECT_EQ(dlg->m_hWnd, seen[0].owner);
    EXPECT_EQ(std::vector<uint16_t>({0x001, 0x000}), Rows());

    // No: closed, the file as it was.
    boxes->Expect(IDNO);
    Click(IDC_FRAME_CLOSE);
    EXPECT_FALSE(IsWindow(dlg->m_hWnd));
    delete dlg;
    dlg = nullptr;
    boxes.reset();
    EXPECT_EQ(before, ReadBase());

    // Yes: saved, then closed. Esc asks too.
    Open(items);
    Click(IDC_ADD_PATTERN);
    boxes->Expect(IDYES);
    dlg->SendMessage(WM_COMMAND, IDCANCEL);
    Pump();
    EXPECT_FALSE(IsWindow(dlg->m_hWnd));
    delete dlg;
    dlg = nullptr;
    boxes.reset();
    EXPECT_EQ(BaseFile({{L"One", 3, {0x001, 0x000}}}), ReadBase());

    // Without changes the exit message just ends it.
    Open(items);
    dlg->SendMessage(Tool().exitMessage);
    Pump();
    EXPECT_FALSE(IsWindow(dlg->m_hWnd));
    EXPECT_TRUE(boxes->Seen().empty());
}

TEST_F(DialogTest, AFailedSaveKeepsTheEditorAndItsChanges) {
    Open({{L"One", 3, {0x001}}});
    Click(IDC_ADD_PATTERN);
    ASSERT_TRUE(CreateDirectoryW((BasePath() + L".new").c_str(), nullptr));
    boxes->Expect(IDYES);
    boxes->Expect(IDOK);
    Click(IDC_FRAME_CLOSE);
    std::vector<SeenBox> seen = boxes->Seen();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(L"Save to file fail cause unknown issue occurs!", seen[1].text);
    EXPECT_EQ(L"ERROR", seen[1].caption);
    EXPECT_EQ(nullptr, seen[1].owner);
    EXPECT_TRUE(IsWindow(dlg->m_hWnd));
    EXPECT_TRUE(Enabled(IDC_SAVE));
    RemoveDirectoryW((BasePath() + L".new").c_str());
}

// ---- the LED editor ----------------------------------------------------------------------------------

TEST_F(DialogTest, LedClicksChangeTheRowAndCloseStoresIt) {
    Open({{L"Edit", 3, {0xFC00, 0x001}}, {L"Other", 3, {0x3FF}}});
    HWND editor = dlg->LedEditor().m_hWnd;
    POINT led0 = {16, 16};
    Click(IDC_CONFIG_PATTERN);
    ASSERT_TRUE(Shown(dlg->LedPage()));
    ASSERT_FALSE(Shown(dlg->StepPage()));
    auto edited = [&] { return dlg->commands[{IDC_PATTERN_EDITED, 0}]; };

    SendMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(led0.x, led0.y));
    EXPECT_EQ(0xFC80, Rows()[0]);
    EXPECT_EQ(1, edited());
    EXPECT_TRUE(Enabled(IDC_SAVE));
    SendMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(led0.x, led0.y));
    EXPECT_EQ(0x0000, Rows()[0]);
    // A double click toggles twice: its first press and the double click.
    SendMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(led0.x, led0.y));
    SendMessageW(editor, WM_LBUTTONUP, 0, MAKELPARAM(led0.x, led0.y));
    SendMessageW(editor, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(led0.x, led0.y));
    SendMessageW(editor, WM_LBUTTONUP, 0, MAKELPARAM(led0.x, led0.y));
    EXPECT_EQ(0x0000, Rows()[0]);
    EXPECT_EQ(4, edited());
    // A click between the LEDs changes nothing.
    SendMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 60));
    EXPECT_EQ(4, edited());
    EXPECT_EQ((std::vector<uint16_t>{0xFC00, 0x001}), ModelMasks(L"Edit")) << "not stored before Close";

    // Toggles of another item's open row go when the item changes.
    SendMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(led0.x, led0.y));
    SelectItem(1);
    SelectItem(0);
    EXPECT_EQ((std::vector<uint16_t>{0xFC00, 0x001}), Rows());
    EXPECT_TRUE(Enabled(IDC_SAVE));

    // "SaveAs" from the LED editor stores the row and returns to the steps.
    Click(IDC_CONFIG_PATTERN);
    SendMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(led0.x, led0.y));
    Click(IDC_SAVE);
    EXPECT_TRUE(Shown(dlg->StepPage()));
    EXPECT_FALSE(Enabled(IDC_SAVE));
    EXPECT_EQ((std::vector<uint16_t>{0xFC80, 0x001}), ModelMasks(L"Edit"));
    EXPECT_TRUE(boxes->Seen().empty());
}

// ---- the item list's drop-down -------------------------------------------------------------------------

// A drop-down list may end with another entry selected and no selection
// change notification (Wine, after Esc over an entry the pointer rested on).
// Cancelled, the shown item stays selected; closed, the shown item follows.
// Either way "Config", an LED, "Program" and "SaveAs" change the shown item
// only.
TEST_F(DialogTest, TheEndOfTheDropDownKeepsShownAndSelectedInStep) {
    const std::vector<ItemSpec> items = {{L"Ring", 2, {0x001, 0x002, 0x004}}, {L"Blink", 4, {0x3FF, 0x000}}};
    const struct {
        const char* name;
        UINT code;
        int shown;
        std::vector<uint16_t> rows;
        int speed;
        std::vector<ItemSpec> saved;
    } cases[] = {
        {"cancelled", CBN_SELENDCANCEL, 0, items[0].masks, 2,
         {{L"Ring", 2, {0x081, 0x002, 0x004}}, {L"Blink", 4, {0x3FF, 0x000}}}},
        {"closed up", CBN_CLOSEUP, 1, items[1].masks, 4,
         {{L"Ring", 2, {0x001, 0x002, 0x004}}, {L"Blink", 4, {0x37F, 0x000}}}},
        {"ended with a choice", CBN_SELENDOK, 1, items[1].masks, 4,
         {{L"Ring", 2, {0x001, 0x002, 0x004}}, {L"Blink", 4, {0x37F, 0x000}}}},
    };
    const POINT led0 = {16, 16};  // mask bit 7
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(items);
        // The list left the other entry selected, without telling; then its
        // end reaches the list's parent, the item page.
        dlg->ItemList().SetCurSel(1);
        dlg->ItemPage().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ITEM_LIST, c.code),
                                    reinterpret_cast<LPARAM>(dlg->ItemList().m_hWnd));
        Pump();
        EXPECT_EQ(c.shown, dlg->ItemList().GetCurSel());
        EXPECT_EQ(c.shown, dlg->ShownEntry());
        EXPECT_EQ(c.rows, Rows());
        EXPECT_EQ(c.speed, dlg->SpeedSelector().m_nSpeed);

        Click(IDC_CONFIG_PATTERN);
        SendMessageW(dlg->LedEditor().m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(led0.x, led0.y));
        // No library here: the send fails, the speeds stay each item's own.
        boxes->Expect(IDOK);
        Click(IDC_PROGRAM);
        Click(IDC_SAVE);
        EXPECT_FALSE(Enabled(IDC_SAVE));
        std::vector<SeenBox> seen = boxes->Seen();
        Discard();
        EXPECT_EQ(BaseFile(c.saved), ReadBase());
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(L"SMBus protocol fail", seen[0].text);
    }
}

// The drop-down closing on the shown entry changes nothing: a row open in the
// LED editor stays open with its changes.
TEST_F(DialogTest, TheDropDownClosingOnTheShownEntryKeepsTheLedEditor) {
    Open({{L"Ring", 2, {0x001}}, {L"Blink", 4, {0x3FF}}});
    Click(IDC_CONFIG_PATTERN);
    SendMessageW(dlg->LedEditor().m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(16, 16));
    for (UINT code : {CBN_SELENDCANCEL, CBN_SELENDOK, CBN_CLOSEUP}) {
        dlg->ItemPage().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ITEM_LIST, code),
                                    reinterpret_cast<LPARAM>(dlg->ItemList().m_hWnd));
        Pump();
    }
    EXPECT_TRUE(Shown(dlg->LedPage()));
    EXPECT_EQ(std::vector<uint16_t>{0x081}, Rows());
    Click(IDC_CLOSE_CONFIG);
    EXPECT_EQ(std::vector<uint16_t>{0x081}, ModelMasks(L"Ring"));
}

// ---- simulation and speed ----------------------------------------------------------------------------

// "SaveAs" while the simulation plays keeps the simulation's controls off;
// a row open in the LED editor under it, which the simulation plays, is
// saved with the rest, and "Return" leaves nothing unsaved.
TEST_F(DialogTest, SaveAsDuringTheSimulation) {
    Open({{L"Ring", 3, {0x001, 0x002}}, {L"Blink", 3, {0x3FF}}});
    const std::vector<int> offDuringSimulation = {IDC_ADD_ITEM, IDC_DELETE_ITEM, IDC_SIMULATION, IDC_PROGRAM};
    for (bool ledEditorOpen : {false, true}) {
        SCOPED_TRACE(ledEditorOpen ? "from the LED editor" : "from the steps");
        if (ledEditorOpen) {
            dlg->StepList().SetCurSel(0);
            Click(IDC_CONFIG_PATTERN);
            SendMessageW(dlg->LedEditor().m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(16, 16));
        } else {
            Click(IDC_ADD_PATTERN);
        }
        Click(IDC_SIMULATION);
        ASSERT_TRUE(Shown(dlg->SimulationPage()));
        ASSERT_TRUE(Enabled(IDC_SAVE));
        Click(IDC_SAVE);
        EXPECT_FALSE(Enabled(IDC_SAVE));
        for (int id : offDuringSimulation) EXPECT_FALSE(Enabled(id)) << id;
        EXPECT_TRUE(Shown(dlg->SimulationPage()));
        EXPECT_FALSE(Shown(dlg->ItemPage()));
        EXPECT_EQ(ledEditorOpen, Shown(dlg->LedPage())) << "the inner page as it was";
        const std::vector<uint16_t> ring =
            ledEditorOpen ? std::vector<uint16_t>{0x081, 0x002, 0x000} : std::vector<uint16_t>{0x001, 0x002, 0x000};
        EXPECT_EQ(ring, ModelMasks(L"Ring"));

        Click(IDC_RETURN);
        EXPECT_TRUE(Shown(dlg->StepPage()));
        for (int id : offDuringSimulation) EXPECT_TRUE(Enabled(id)) << id;
        EXPECT_EQ(ring, ModelMasks(L"Ring"));
        EXPECT_FALSE(Enabled(IDC_SAVE)) << "nothing left unsaved";
    }
    EXPECT_TRUE(boxes->Seen().empty());
    // What the second "SaveAs" wrote: the LED editor's row with the rest.
    Discard();
    EXPECT_EQ(BaseFile({{L"Ring", 3, {0x081, 0x002, 0x000}}, {L"Blink", 3, {0x3FF}}}), ReadBase());
}


TEST_F(DialogTest, SimulationStepsAndCodesWithoutATimer) {
    Open({{L"Ten", 1, kTen}, {L"Two", 5, {0x008, 0x001}}, {L"Zero", 0, {0x3FF}}, {L"Six", 6, {0x3FF}}}, true);
    CKRLightDemorunView& view = dlg->SimulationView();
    // Its own timer is stopped before any message is pumped: on a busy
    // machine a tick could be due already.
    ::SendMessageW(Control(IDC_SIMULATION), BM_CLICK, 0, 0);
    ASSERT_TRUE(Shown(dlg->SimulationPage()));
    ASSERT_NE(0u, view.GetTimer());
    KillTimer(view.m_hWnd, view.GetTimer());
    for (int id : {IDC_ADD_ITEM, IDC_DELETE_ITEM, IDC_SIMULATION, IDC_PROGRAM}) EXPECT_FALSE(Enabled(id)) << id;
    for (int i = 0; i < 7; ++i) view.SendMessage(WM_TIMER, 1);
    EXPECT_EQ(7, view.GetCurrentStep());
    Click(IDC_RETURN);
    EXPECT_EQ(0u, view.GetTimer());
    EXPECT_EQ(7, view.GetCurrentStep()) << "the step stays where it stopped";
    for (int id : {IDC_ADD_ITEM, IDC_DELETE_ITEM, IDC_SIMULATION, IDC_PROGRAM}) EXPECT_TRUE(Enabled(id)) << id;

    // Two steps after a stop at step 7: all off, then 0, 1, 0, 1. The test
    // plays the ticks itself.
    SelectItem(1);
    Click(IDC_SIMULATION);
    ASSERT_NE(0u, view.GetTimer());
    KillTimer(view.m_hWnd, view.GetTimer());
    Settle(view.m_hWnd);
    const int topRight = 3, bottomThird = 8;  // bits 0 and 3
    EXPECT_EQ(kLedUnlit, LedOnScreen(view.m_hWnd, kDemoLedRects, topRight));
    EXPECT_EQ(kLedUnlit, LedOnScreen(view.m_hWnd, kDemoLedRects, bottomThird));
    const int expected[] = {0, 1, 0, 1};
    for (int step : expected) {
        view.SendMessage(WM_TIMER, 1);
        Settle(view.m_hWnd);
        EXPECT_EQ(step, view.GetCurrentStep());
        EXPECT_EQ(step == 0 ? kLedLit : kLedUnlit, LedOnScreen(view.m_hWnd, kDemoLedRects, bottomThird)) << step;
        EXPECT_EQ(step == 1 ? kLedLit : kLedUnlit, LedOnScreen(view.m_hWnd, kDemoLedRects, topRight)) << step;
        EXPECT_EQ(kLedFrame, ScreenAt(view.m_hWnd, kDemoLedRects[topRight].left, kDemoLedRects[topRight].top));
    }
    test_support::SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\light_dialog_simulation.bmp");
    Click(IDC_RETURN);

    // Codes 0 and 6 (from the file) start no timer.
    for (int index : {2, 3}) {
        SelectItem(index);
        Click(IDC_SIMULATION);
        EXPECT_EQ(0u, view.GetTimer()) << "item " << index;
        Click(IDC_RETURN);
    }
}

TEST_F(DialogTest, SpeedArrowsAtTheirLimits) {
    Open({{L"Fast", 1, {0x001}}, {L"Odd", 7, {0x001}}});
    CKRLightDelayTimeController& speed = dlg->SpeedSelector();
    HWND left = FindWindowExW(speed.m_hWnd, nullptr, L"Button", L"LeftButton");
    HWND right = FindWindowExW(speed.m_hWnd, nullptr, L"Button", L"RightButton");
    ASSERT_TRUE(left && right);
    EXPECT_EQ(1, speed.m_nSpeed);
    SendMessageW(right, BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(1, speed.m_nSpeed) << "already the fastest";
    EXPECT_EQ(1, (dlg->commands[{IDC_SPEED_CHANGED, 0}]));
    EXPECT_TRUE(Enabled(IDC_SAVE)) << "the dialog was told";
    SendMessageW(left, BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(2, dlg->Model().FindItem(L"Fast")->speed);

    SelectItem(1);
    EXPECT_EQ(7, speed.m_nSpeed);
    SendMessageW(left, BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(5, speed.m_nSpeed) << "7 becomes 5";
    EXPECT_EQ(5, dlg->Model().FindItem(L"Odd")->speed);
}

TEST_F(DialogTest, CommandsFromTwoPagesDeepAreHandledOnce) {
    Open({{L"A", 3, {0x001}}, {L"B", 3, {0x002, 0x004}}});
    // "Add" sits in the step page inside the item page.
    Click(IDC_ADD_PATTERN);
    EXPECT_EQ((std::vector<uint16_t>{0x001, 0x000}), ModelMasks(L"A"));
    EXPECT_EQ(1, (dlg->commands[{IDC_ADD_PATTERN, BN_CLICKED}]));
    // The item list changes selection from the keyboard.
    dlg->commands.clear();
    dlg->ItemList().SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    Pump();
    EXPECT_STREQ(L"B", dlg->SelectedName());
    EXPECT_EQ(1, (dlg->commands[{IDC_ITEM_LIST, CBN_SELCHANGE}]));
    EXPECT_EQ((std::vector<uint16_t>{0x002, 0x004}), Rows());
    // A double click on a row opens the LED editor.
    RECT row;
    dlg->StepList().GetItemRect(1, &row);
    dlg->StepList().SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(row.left + 30, row.top + 10));
    Pump();
    EXPECT_EQ(1, (dlg->commands[{IDC_CONFIG_PATTERN, 0}]));
    EXPECT_TRUE(Shown(dlg->LedPage()));
}

// ---- the skinned scrollbar -------------------------------------------------------------------

TEST_F(DialogTest, ScrollbarFadesInArrowsScrollAndHidingStartsOver) {
    Open({{L"Ten", 3, kTen}, {L"Three", 3, {0x001, 0x002, 0x004}}});
    CPatternListBox& list = dlg->StepList();
    CSkinVerticleScrollbar& bar = list.Scrollbar();
    ASSERT_TRUE(bar.m_hWnd);
    EXPECT_FALSE(Shown(bar)) << "hidden at creation";
    ASSERT_TRUE(list.IsScrollbarNeeded());

    // Hovering shows it; it fades in over 25 ticks and then stops fading.
    list.StartHoverTracking();
    EXPECT_TRUE(Shown(bar));
    ASSERT_NE(0u, bar.m_nFadeTimer);
    for (int i = 0; i < 25; ++i) bar.SendMessage(WM_TIMER, 5);
    EXPECT_EQ(0, bar.m_nTransparency);
    EXPECT_EQ(255, bar.m_blend.SourceConstantAlpha);
    bar.SendMessage(WM_TIMER, 5);
    EXPECT_EQ(0u, bar.m_nFadeTimer);
    EXPECT_EQ(0, bar.m_nTransparency);

    // Arrows: one row a press, the position stops at 6.
    RECT r;
    bar.GetClientRect(&r);
    auto press = [&](int y) {
        bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, y));
        bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(1, y));
    };
    for (int i = 0; i < 3; ++i) press(r.bottom - 1);
    EXPECT_EQ(3, list.GetScrollPosition());
    EXPECT_EQ(3, list.GetTopIndex());
    EXPECT_EQ(67, bar.m_nThumbTop);
    for (int i = 0; i < 5; ++i) press(r.bottom - 1);
    EXPECT_EQ(6, list.GetScrollPosition());
    EXPECT_EQ(109, bar.m_nThumbTop);
    press(1);
    EXPECT_EQ(5, list.GetScrollPosition());
    // Above the thumb: page up to position 0.
    press(40);
    EXPECT_EQ(0, list.GetScrollPosition());
    EXPECT_EQ(25, bar.m_nThumbTop);

    // Hidden halfway through a fade, it starts from invisible again; a list
    // that fits keeps it hidden.
    list.StopHoverTracking();
    list.StartHoverTracking();
    for (int i = 0; i < 3; ++i) bar.SendMessage(WM_TIMER, 5);
    EXPECT_EQ(88, bar.m_nTransparency);
    list.StopHoverTracking();
    EXPECT_FALSE(Shown(bar));
    EXPECT_EQ(100, bar.m_nTransparency);
    EXPECT_EQ(0u, bar.m_nFadeTimer);
    SelectItem(1);
    EXPECT_FALSE(list.IsScrollbarNeeded());
    list.StartHoverTracking();
    EXPECT_FALSE(Shown(bar));
    list.StopHoverTracking();
}

// ---- the drop target, played through the interface OLE calls -------------------------------

TEST_F(DialogTest, DraggedDataScrollsTheListWithItsLine) {
    Open({{L"Ten", 3, kTen}});
    CPatternListBox& list = dlg->StepList();
    IDropTarget* target = list.GetInterface();
    OneFormatData mine(list.GetFormat()), other(CF_TEXT);
    auto screen = [&](int y) {
        POINT p = {40, y};
        ClientToScreen(list.m_hWnd, &p);
        return POINTL{p.x, p.y};
    };
    // A click on a row before: no drag started in the list.
    RECT row;
    list.GetItemRect(2, &row);
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, row.top + 10));
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, row.top + 10));
    EXPECT_EQ(2, list.GetCurSel());
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(S_OK, target->DragEnter(&other, 0, screen(60), &effect));
    EXPECT_EQ(DROPEFFECT_NONE, effect) << "other data";
    target->DragLeave();

    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(S_OK, target->DragEnter(&mine, 0, screen(60), &effect));
    EXPECT_EQ(DROPEFFECT_COPY, effect);
    EXPECT_EQ(1, list.GetDropLineRow());
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(S_OK, target->DragOver(MK_SHIFT, screen(60), &effect));
    EXPECT_EQ(DROPEFFECT_MOVE, effect);

    // Near the bottom edge: one row down at once, line and rows together.
    effect = DROPEFFECT_COPY;
    ASSERT_EQ(S_OK, target->DragOver(0, screen(155), &effect));
    EXPECT_EQ(1, list.GetTopIndex());
    EXPECT_EQ(4, list.GetDropLineRow()) << "the line under the cursor (row 3), then one down";
    EXPECT_EQ(250u, list.GetAutoScrollPeriod());
    // Back in the middle the scrolling stops.
    ASSERT_EQ(S_OK, target->DragOver(0, screen(80), &effect));
    EXPECT_EQ(0u, list.GetAutoScrollPeriod());
    // Near the top edge the rows go back up, and the line with them.
    list.SetTopIndex(4);
    effect = DROPEFFECT_COPY;
    ASSERT_EQ(S_OK, target->DragOver(0, screen(4), &effect));
    EXPECT_EQ(3, list.GetTopIndex());
    EXPECT_EQ(3, list.GetDropLineRow()) << "row 4 was under the cursor";
    ASSERT_EQ(S_OK, target->DragOver(0, screen(80), &effect));

    // The drop takes nothing.
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(S_OK, target->Drop(&mine, 0, screen(80), &effect));
    EXPECT_EQ(DROPEFFECT_NONE, effect);
    EXPECT_EQ(10, list.GetCount());
    EXPECT_FALSE(Enabled(IDC_SAVE));
}

// ---- on the screen --------------------------------------------------------------------------------

TEST_F(DialogTest, PagesShowTheSkinAndLedsTheirColours) {
    // Without the board's picture the ring views show the panel colour.
    DeleteFileW((folder + L"Image\\Config.bmp").c_str());
    Open({{L"Ring", 3, {0x001}}}, true);
    HBITMAP body = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_SKIN_BODY),
                                                   IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(nullptr, body);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, body);
    // Inside the step page (two pages deep), away from its controls: the
    // frame's body strip of the same column.
    HWND page = dlg->StepPage().m_hWnd;
    Settle(dlg->m_hWnd);
    POINT inPage = {300, 160};
    POINT inDialog = inPage;
    MapWindowPoints(page, dlg->m_hWnd, &inDialog, 1);
    EXPECT_EQ(GetPixel(mem, inDialog.x, 0), ScreenAt(page, inPage.x, inPage.y));
    EXPECT_EQ(GetPixel(mem, inDialog.x + 7, 0), ScreenAt(page, inPage.x + 7, inPage.y + 11));
    // Its two frames.
    EXPECT_EQ(C3DGroupBox::kInnerFrame, ScreenAt(page, 1, 95));
    EXPECT_EQ(C3DGroupBox::kOuterFrame, ScreenAt(page, 4, 95));
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(body);

    // The LED editor with the row's one LED lit (bit 0: the top right LED).
    Click(IDC_CONFIG_PATTERN);
    HWND editor = dlg->LedEditor().m_hWnd;
    Settle(editor);
    EXPECT_EQ(kLedLit, LedOnScreen(editor, kEditorLedRects, 3));
    for (int led : {0, 1, 2, 4, 5, 6, 7, 8, 9}) EXPECT_EQ(kLedUnlit, LedOnScreen(editor, kEditorLedRects, led)) << led;
    EXPECT_EQ(kLedFrame, ScreenAt(editor, kEditorLedRects[3].left, kEditorLedRects[3].top));
    EXPECT_EQ(kPanelColour, ScreenAt(editor, 120, 60)) << "no picture: the panel colour";
    test_support::SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\light_dialog_led_editor.bmp");
}

}  // namespace
