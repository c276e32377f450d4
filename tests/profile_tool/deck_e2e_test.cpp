// The profile store tool end to end on simulated board 2: the real panel,
// KvOcDeck, KvIoDll and the stand-in driver in a test-only copy of the
// installed layout, the flash slots filled with board.exe, driven as a user
// drives it: real mouse and keyboard input (some of it through the X server
// with xdotool), the real file dialogs, the screen, the board's access log
// and flash, and the EC's slot firmware made slow or silent.
#include <board_control.h>
#include <driver_names.h>
#include <panel_shared.h>

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cwchar>
#include <string>
#include <vector>

#include "test_support/driver.h"
#include "test_support/filedialog.h"
#include "test_support/files.h"
#include "test_support/input.h"
#include "test_support/msgbox.h"
#include "test_support/panel_bar.h"
#include "test_support/process.h"

namespace {

const wchar_t kInstalled[] = L"C:\\Program Files\\Korvane\\HaldenPanel2";
const wchar_t kTestRoot[] = L"C:\\hp deck e2e";
const wchar_t kPanelKey[] = L"Software\\Korvane\\HaldenPanel2";
const COLORREF kGreen = 0x1D800A;
const int kDeckRow = 4;

std::wstring Folder() { return std::wstring(kTestRoot) + L"\\HaldenPanel2\\"; }
std::wstring Fixture(const wchar_t* name) {
    return std::wstring(HP_BUILD_DIR) + L"\\assets\\fixtures\\profiles\\" + name;
}
std::string Narrow(const std::wstring& w) { return test_support::Narrow(w, '?'); }

template <class Pred>
bool WaitFor(Pred pred, DWORD boundMs = 30000) {
    return test_support::WaitFor(pred, boundMs, true);
}

std::string FileBytes(const std::wstring& path) {
    std::string out;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return out;
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got) out.append(buffer, got);
    CloseHandle(f);
    return out;
}

RECT WindowRect(HWND w) {
    RECT r = {};
    GetWindowRect(w, &r);
    return r;
}

POINT Centre(HWND w) {
    RECT r = WindowRect(w);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void MoveTo(POINT p) { test_support::MoveCursorTo(p.x, p.y); }

void ClickAt(POINT p) {
    MoveTo(p);
    Sleep(80);
    test_support::SendClick();
    Sleep(200);
}

void Key(WORD vk) {
    test_support::SendKeys({vk});
}

bool Checked(HWND button) { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }
bool Green(HWND button) { return test_support::CountColour(WindowRect(button), kGreen) >= 8; }

bool IsEcTraffic(const BoardLogEntry& e) {
    return e.kind == IOCMD_EC_READ || e.kind == IOCMD_EC_WRITE || e.kind == IOCMD_EC_FLASH;
}

// Mouse input through the X server, as a person's reaches Wine: xdotool,
// which Wine starts as a Unix program. Wine gives no handle to wait on for
// one, so sh runs it and leaves its exit status in a file. Empty when it
// ran, else what went wrong.
std::string Xdo(const std::wstring& args) {
    static int runs = 0;
    const std::wstring done = L"/tmp/hp-deck-xdo-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++runs);
    std::wstring seen = L"Z:" + done;
    for (wchar_t& c : seen)
        if (c == L'/') c = L'\\';
    DeleteFileW(seen.c_str());
    std::wstring line = L"sh -c \"xdotool " + args + L"; echo $? > " + done + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(L"Z:\\bin\\sh", &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return "sh did not start: " + std::to_string(GetLastError());
    if (pi.hThread) CloseHandle(pi.hThread);
    if (pi.hProcess) CloseHandle(pi.hProcess);
    std::string status;
    bool ended = WaitFor([&] {
        status = FileBytes(seen);
        return !status.empty() && status.back() == '\n';
    }, 20000);
    DeleteFileW(seen.c_str());
    if (!ended) return "xdotool " + Narrow(args) + ": no end";
    return status == "0\n" ? "" : "xdotool " + Narrow(args) + ": exit status " + status;
}

// A list view of another process, read through memory of that process.
class RemoteList {
public:
    explicit RemoteList(HWND list) : list_(list) {
        DWORD pid = 0;
        GetWindowThreadProcessId(list, &pid);
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process_) memory_ = VirtualAllocEx(process_, nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
    }
    ~RemoteList() {
        if (memory_) VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
        if (process_) CloseHandle(process_);
    }
    RemoteList(const RemoteList&) = delete;
    RemoteList& operator=(const RemoteList&) = delete;

    int Count() const { return int(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)); }
    std::wstring Text(int item) {
        LVITEMW lv = {};
        lv.iSubItem = 0;
        lv.cchTextMax = 260;
        lv.pszText = reinterpret_cast<LPWSTR>(static_cast<BYTE*>(memory_) + 1024);
        wchar_t text[260] = {};
        if (!Put(&lv, sizeof lv) ||
            SendMessageW(list_, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(memory_)) <= 0 ||
            !ReadProcessMemory(process_, lv.pszText, text, sizeof text - sizeof(wchar_t), nullptr))
            return L"";
        return text;
    }
    // The item's label on the screen.
    bool LabelRect(int item, RECT* screen) {
        RECT r = {};
        r.left = LVIR_LABEL;
        if (!Put(&r, sizeof r) || !SendMessageW(list_, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(memory_)) ||
            !ReadProcessMemory(process_, memory_, &r, sizeof r, nullptr))
            return false;
        MapWindowPoints(list_, nullptr, reinterpret_cast<POINT*>(&r), 2);
        *screen = r;
        return true;
    }

private:
    bool Put(const void* data, size_t size) {
        return memory_ && WriteProcessMemory(process_, memory_, data, size, nullptr);
    }

    HWND list_;
    HANDLE process_ = nullptr;
    void* memory_ = nullptr;
};

HWND FindDescendant(HWND parent, const wchar_t* cls) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t name[64] = {};
        GetClassNameW(c, name, 64);
        if (wcscmp(name, cls) == 0) return c;
        if (HWND found = FindDescendant(c, cls)) return found;
    }
    return nullptr;
}

class DeckE2E : public testing::Test {
protected:
    HANDLE panel = nullptr;
    DWORD panelPid = 0;
    HWND bar = nullptr;
    HWND deck = nullptr;
    DWORD deckPid = 0;
    HANDLE device = INVALID_HANDLE_VALUE;
    std::string described, index12;

    void SetUp() override {
        ASSERT_TRUE(test_support::Exists(std::wstring(kInstalled) + L"\\OCDeck\\KvOcDeck.exe")) << "not installed";
        drvtest::RemoveService();
        described = FileBytes(Fixture(L"described.ocd"));
        index12 = FileBytes(Fixture(L"index12.ocd"));
        ASSERT_EQ(256u, described.size());
    }

    void TearDown() override {
        if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
        test_support::EndProcess(panel);
        test_support::EndWindowOwners({HP_TITLE_HWM, HP_TITLE_OC, HP_TITLE_OCDECK});
        drvtest::RemoveService();
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPanelKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPanelKey);
    }

    // --- board.exe and the log --------------------------------------------------------

    test_support::Captured Board(const std::wstring& args) {
        return test_support::RunCaptured(std::wstring(HP_BUILD_DIR) + L"\\tools\\boardctl\\board.exe", args);
    }
    void BoardOk(const std::wstring& args) {
        test_support::Captured r = Board(args);
        ASSERT_EQ(0u, r.exitCode) << Narrow(args) << "\n" << r.output;
    }
    std::string Slot(int n) {
        std::wstring out = std::wstring(kTestRoot) + L"\\board slot.ocd";
        DeleteFileW(out.c_str());
        test_support::Captured r = Board(L"flash get " + std::to_wstring(n) + L" \"" + out + L"\"");
        EXPECT_EQ(0u, r.exitCode) << r.output;
        return FileBytes(out);
    }
    std::vector<BoardLogEntry> EcLog(bool clear) {
        std::vector<BoardLogEntry> ec;
        for (const BoardLogEntry& e : drvtest::ReadLog(device, clear))
            if (IsEcTraffic(e)) ec.push_back(e);
        return ec;
    }

    // --- the system -----------------------------------------------------------------

    // A fresh copy of the installed layout and slots 1, 3, 4 and 5 filled
    // through a driver started for the purpose; the flash keeps them for the
    // panel's driver.
    void Prepare() {
        ASSERT_TRUE(test_support::CopyInstalledLayout(kInstalled, kTestRoot, Folder()));
        // The hardware monitor starts the overclocking tool: a stand-in keeps it quiet.
        std::wstring stub = std::wstring(HP_BUILD_DIR) + L"\\tests\\monitor_tool\\hwmtool_stub_tool.exe";
        CreateDirectoryW((Folder() + L"KCHOC").c_str(), nullptr);
        ASSERT_TRUE(CopyFileW(stub.c_str(), (Folder() + L"KCHOC\\Overclocking.exe").c_str(), FALSE));
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPanelKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPanelKey);
        ASSERT_TRUE(drvtest::SetBoardTypeValue(2));

        ASSERT_EQ(0u, drvtest::InstallAndStart(drvtest::DriverPath()));
        BoardOk(L"flash erase");
        BoardOk(L"flash set 1 \"" + Fixture(L"undescribed.ocd") + L"\"");
        BoardOk(L"flash set 3 \"" + Fixture(L"index12.ocd") + L"\"");
        BoardOk(L"flash set 4 \"" + Fixture(L"described.ocd") + L"\"");
        BoardOk(L"flash set 5 \"" + Fixture(L"described.ocd") + L"\"");
        drvtest::RemoveService();
        MoveTo({GetSystemMetrics(SM_CXSCREEN) / 3, GetSystemMetrics(SM_CYSCREEN) - 20});
    }

    // Starts the panel; it starts the profile store tool hidden.
    void StartPanel() {
        panel = test_support::Start(Folder() + L"HaldenPanel2.exe");
        ASSERT_NE(panel, nullptr);
        panelPid = GetProcessId(panel);
        ASSERT_TRUE(WaitFor([&] { return FindDeck() || test_support::Ended(panel); }, 120000)) << "no deck window";
        ASSERT_FALSE(test_support::Ended(panel));
        EXPECT_NE(deckPid, panelPid);
        EXPECT_FALSE(IsWindowVisible(deck)) << "started hidden";
        ASSERT_TRUE(WaitFor([&] {
            bar = test_support::FindOwnedDialog(panelPid, L"HaldenPanel2Class");
            return bar && IsWindowVisible(bar);
        }, 60000)) << "no bar";
        if (device == INVALID_HANDLE_VALUE) device = drvtest::OpenDevice();
        ASSERT_NE(INVALID_HANDLE_VALUE, device);
        EXPECT_EQ(2u, drvtest::Ping(device).boardType);
    }

    bool FindDeck() {
        deck = FindWindowW(L"#32770", HP_TITLE_OCDECK);
        deckPid = 0;
        if (deck) GetWindowThreadProcessId(deck, &deckPid);
        return deck != nullptr;
    }

    // A click on the bar's fifth row once it shows as hovered: shows the
    // tool, or starts it when it is not running.
    void ClickDeckRow() {
        ASSERT_EQ("", test_support::ClickBarRow(bar, kDeckRow));
        Sleep(200);
        MoveTo({GetSystemMetrics(SM_CXSCREEN) / 3, GetSystemMetrics(SM_CYSCREEN) - 20});
    }

    void ShowDeck() {
        ASSERT_NO_FATAL_FAILURE(ClickDeckRow());
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(deck) != FALSE; }, 10000)) << "not shown";
        SetForegroundWindow(deck);
        Sleep(600);
    }

    // --- the tool's window, as another process sees it ---------------------------------

    // Page 0 (Save) or 1 (Store): the page dialog inside the tab control.
    HWND PageWindow(int page) {
        HWND tab = FindWindowExW(deck, nullptr, L"SysTabControl32", nullptr);
        for (HWND p = FindWindowExW(tab, nullptr, L"#32770", nullptr); p; p = FindWindowExW(tab, p, L"#32770", nullptr))
            if (GetDlgItem(p, page == 0 ? 1281 : 1282)) return p;
        return nullptr;
    }
    HWND Process(int page) { return GetDlgItem(PageWindow(page), page == 0 ? 1281 : 1282); }
    HWND ListButton(int page, const wchar_t* title, int i) {
        HWND box = FindWindowExW(PageWindow(page), nullptr, L"Static", title);
        HWND b = FindWindowExW(box, nullptr, L"Button", nullptr);
        for (int k = 0; k < i && b; ++k) b = FindWindowExW(box, b, L"Button", nullptr);
        return b;
    }
    HWND SlotButton(int page, int i) { return ListButton(page, L"Current Storage Deck", i); }
    HWND DescriptionButton(int page, int i) { return ListButton(page, L"Current Storage Deck Name", i); }

    void ShowPage(int page) {
        RECT w = WindowRect(deck);
        ClickAt({w.left + (page == 0 ? 45 : 125), w.top + 147});
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(PageWindow(page)) != FALSE; }, 5000)) << "page " << page;
        Settle();
    }

    // What the tool painted is on the screen.
    void Settle() { test_support::WaitUntilStill(WindowRect(deck), 3000, true); }

    int CheckedSlot(int page) {
        for (int i = 0; i < 9; ++i)
            if (Checked(SlotButton(page, i))) return i;
        return -1;
    }

    // Slot-list buttons 1-8 whose labels are green on the page shown.
    std::vector<int> GreenSlots(int page) {
        std::vector<int> v;
        for (int i = 1; i <= 8; ++i)
            if (Green(SlotButton(page, i))) v.push_back(i);
        return v;
    }

    HWND ProgressDialog() {
        HWND w = nullptr;
        while ((w = FindWindowExW(nullptr, w, L"#32770", nullptr))) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == deckPid && FindWindowExW(w, nullptr, L"msctls_progress32", nullptr)) return w;
        }
        return nullptr;
    }

    // The Process button of a page, the real file dialog answered with path.
    void RunProcess(int page, const std::wstring& path) {
        ClickAt(Centre(Process(page)));
        HWND files = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (files = test_support::FindFileDialog(deckPid)) != nullptr; }, 20000))
            << "no file dialog";
        ASSERT_TRUE(test_support::TypePathAndConfirm(files, path));
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(files); }, 10000));
    }

    // The message box the operation shows, with its caption; empty when the
    // progress dialog closes without one.
    std::wstring AwaitMessage(std::wstring* caption = nullptr, UINT press = IDOK) {
        std::wstring text;
        HWND box = nullptr;
        WaitFor([&] {
            box = test_support::FindMessageBox(deckPid, &text);
            return box != nullptr || !ProgressDialog();
        }, 20000);
        if (!box) return L"";
        if (caption) {
            wchar_t c[64] = {};
            GetWindowTextW(box, c, 64);
            *caption = c;
        }
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, press)));
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); }, 5000));
        return text;
    }

    void AwaitProgressClosed() {
        ASSERT_TRUE(WaitFor([&] { return !ProgressDialog(); }, 20000)) << "the progress dialog stays";
        Sleep(200);
    }

    void ChooseStoreSlot(int n) {
        ASSERT_NO_FATAL_FAILURE(ShowPage(1));
        ClickAt(Centre(SlotButton(1, n)));
        ASSERT_TRUE(Checked(SlotButton(0, n))) << "mirrored on the Save page";
    }

    // --- the steps ----------------------------------------------------------------------

    // Used slots have green labels on both pages; a screenshot of each.
    void BothPagesShowTheUsedSlots() {
        ASSERT_NO_FATAL_FAILURE(ShowDeck());
        RECT w = WindowRect(deck);
        EXPECT_EQ(700, w.right - w.left);
        EXPECT_EQ(500, w.bottom - w.top);
        for (int page : {0, 1}) {
            ASSERT_NO_FATAL_FAILURE(ShowPage(page));
            EXPECT_EQ((std::vector<int>{1, 3, 4, 5}), GreenSlots(page)) << "page " << page;
            EXPECT_EQ(0, CheckedSlot(page));
            EXPECT_FALSE(IsWindowEnabled(Process(page)));
            test_support::SaveScreen(std::wstring(HP_BUILD_DIR) + (page ? L"\\deck_e2e_store_page.bmp"
                                                                       : L"\\deck_e2e_save_page.bmp"));
        }
    }

    // Slot 3 saved through the real save dialog gives its 256 bytes.
    void SaveSlot3() {
        ASSERT_NO_FATAL_FAILURE(ShowPage(0));
        ClickAt(Centre(SlotButton(0, 3)));
        ASSERT_TRUE(IsWindowEnabled(Process(0)));
        std::wstring target = std::wstring(kTestRoot) + L"\\saved slot 3.ocd";
        ASSERT_NO_FATAL_FAILURE(RunProcess(0, target));
        EXPECT_EQ(L"", AwaitMessage());
        ASSERT_NO_FATAL_FAILURE(AwaitProgressClosed());
        EXPECT_EQ(index12, FileBytes(target));
    }

    // A fixture stored into slot 8: the board's slot equals it, the log
    // shows the store and its read-back, the label turns green.
    void StoreIntoSlot8() {
        ASSERT_NO_FATAL_FAILURE(ChooseStoreSlot(8));
        EcLog(true);
        ASSERT_NO_FATAL_FAILURE(RunProcess(1, Fixture(L"described.ocd")));
        EXPECT_EQ(L"", AwaitMessage());
        ASSERT_NO_FATAL_FAILURE(AwaitProgressClosed());

        EXPECT_EQ(described, Slot(8));
        std::vector<BoardLogEntry> log = EcLog(true);
        ASSERT_GE(log.size(), 2u + 256 + 1 + 1 + 2 + 256);
        size_t i = 0;
        EXPECT_EQ(uint32_t(IOCMD_EC_FLASH), log[i].kind);
        EXPECT_EQ(1u, log[i].address);
        EXPECT_EQ(0x78000u, log[i].reg);
        for (int b = 0; b < 256; ++b) {
            ++i;
            ASSERT_EQ(uint32_t(IOCMD_EC_WRITE), log[i].kind) << b;
            EXPECT_EQ(0x200u + b, log[i].address);
            EXPECT_EQ(uint8_t(described[b]), log[i].value) << b;
        }
        ++i;
        EXPECT_EQ(uint32_t(IOCMD_EC_FLASH), log[i].kind);
        EXPECT_EQ(2u, log[i].address);
        EXPECT_EQ(0x78000u, log[i].reg);
        ++i;
        EXPECT_EQ(uint32_t(IOCMD_EC_READ), log[i].kind) << "bit 5 looked at before the read-back";
        EXPECT_EQ(0xCF0u, log[i].address);
        EXPECT_EQ(0x4Cu, log[i].value) << "no bit left set";
        ++i;
        EXPECT_EQ(uint32_t(IOCMD_EC_FLASH), log[i].kind) << "the read-back";
        EXPECT_EQ(3u, log[i].address);
        EXPECT_EQ(0x78000u, log[i].reg);
        // The status polls until bit 5, one write clearing it, the window read in order.
        while (++i < log.size() && log[i].kind == IOCMD_EC_READ && log[i].address == 0xCF0 && !(log[i].value & 0x20)) {
        }
        ASSERT_LT(i + 257, log.size() + 1);
        EXPECT_EQ(0xCF0u, log[i].address);
        EXPECT_EQ(0x6Cu, log[i].value);
        ++i;
        EXPECT_EQ(uint32_t(IOCMD_EC_WRITE), log[i].kind);
        EXPECT_EQ(0xCF0u, log[i].address);
        EXPECT_EQ(0x4Cu, log[i].value) << "bit 5 cleared, the fixed bits kept";
        for (int b = 0; b < 256; ++b) {
            ++i;
            ASSERT_EQ(uint32_t(IOCMD_EC_READ), log[i].kind) << b;
            EXPECT_EQ(0x200u + b, log[i].address);
        }
        EXPECT_EQ(log.size(), i + 1) << "nothing after the read-back";

        for (int page : {1, 0}) {
            ASSERT_NO_FATAL_FAILURE(ShowPage(page));
            EXPECT_TRUE(Green(SlotButton(page, 8))) << "page " << page;
            EXPECT_TRUE(Checked(DescriptionButton(page, 7))) << "page " << page;
            EXPECT_TRUE(Green(DescriptionButton(page, 7))) << "page " << page;
        }
    }

    // A name typed without an extension is saved with the filter's ".ocd";
    // the Store page's open dialog, filtered on it, lists that file (and
    // hides what is not a profile) and stores it on a double-click there.
    void SaveWithoutExtensionThenStoreIt() {
        const std::wstring folder = std::wstring(kTestRoot) + L"\\typed";
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        test_support::WriteText(folder + L"\\notes.txt", "not a profile");
        ASSERT_NO_FATAL_FAILURE(ShowPage(0));
        ClickAt(Centre(SlotButton(0, 3)));
        ASSERT_TRUE(IsWindowEnabled(Process(0)));
        ASSERT_NO_FATAL_FAILURE(RunProcess(0, folder + L"\\slot3"));
        EXPECT_EQ(L"", AwaitMessage());
        ASSERT_NO_FATAL_FAILURE(AwaitProgressClosed());
        EXPECT_EQ(index12, FileBytes(folder + L"\\slot3.ocd")) << "not saved with the filter's extension";
        EXPECT_FALSE(test_support::Exists(folder + L"\\slot3"));

        ASSERT_NO_FATAL_FAILURE(ChooseStoreSlot(2));
        ClickAt(Centre(Process(1)));
        HWND files = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (files = test_support::FindFileDialog(deckPid)) != nullptr; }, 20000))
            << "no file dialog";
        ASSERT_TRUE(test_support::TypePathAndConfirm(files, folder)) << "into the folder";
        HWND list = nullptr;
        bool listed = WaitFor([&] {
            list = FindDescendant(files, L"SysListView32");
            if (!list) return false;
            RemoteList shown(list);
            return shown.Count() == 1 && shown.Text(0) == L"slot3.ocd";
        }, 15000);
        test_support::SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\deck_e2e_open_listed.bmp");
        ASSERT_TRUE(listed) << "the saved file is not listed, or not alone";
        RECT item = {};
        ASSERT_TRUE(RemoteList(list).LabelRect(0, &item));
        POINT at = {(item.left + item.right) / 2, (item.top + item.bottom) / 2};
        ASSERT_EQ("", Xdo(L"mousemove " + std::to_wstring(at.x) + L" " + std::to_wstring(at.y)));
        ASSERT_EQ("", Xdo(L"click --repeat 2 --delay 80 1"));
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(files); }, 10000)) << "the double-click did not open it";
        EXPECT_EQ(L"", AwaitMessage());
        ASSERT_NO_FATAL_FAILURE(AwaitProgressClosed());
        EXPECT_EQ(index12, Slot(2));
        Settle();
        EXPECT_TRUE(Green(SlotButton(1, 2)));
    }

    // Files of the wrong size: the size message, no EC traffic, the file free.
    void RefuseBadFiles() {
        ASSERT_NO_FATAL_FAILURE(ChooseStoreSlot(7));
        for (const wchar_t* name : {L"empty.ocd", L"short.ocd", L"long.ocd"}) {
            std::wstring copy = std::wstring(kTestRoot) + L"\\" + name;
            ASSERT_TRUE(CopyFileW(Fixture(name).c_str(), copy.c_str(), FALSE));
            EcLog(true);
            ASSERT_NO_FATAL_FAILURE(RunProcess(1, copy));
            std::wstring caption;
            EXPECT_EQ(L"The file size is not equal, please check and try again.", AwaitMessage(&caption, IDYES))
                << Narrow(name);
            EXPECT_EQ(L"Korvane OC Deck", caption);
            ASSERT_NO_FATAL_FAILURE(AwaitProgressClosed());
            EXPECT_TRUE(EcLog(true).empty()) << Narrow(name) << ": EC traffic";
            EXPECT_TRUE(DeleteFileW(copy.c_str())) << Narrow(name) << " is still held: " << GetLastError();
        }
        Settle();
        EXPECT_FALSE(Green(SlotButton(1, 7)));
    }

    // A dropped commit and a refused EC write: the failure box, no green
    // label, the slot unchanged. While the dropped store waits for a slow
    // commit, Esc and close requests leave the progress dialog up.
    void FailedStores() {
        struct Case {
            int slot;
            const wchar_t* fault;
            const wchar_t* clear;
            bool slowCommit;
        } cases[] = {
            {7, L"flash fault drop 7", L"flash fault none", true},
            {6, L"fault set ec 0x280 refuse", L"fault clear", false},
        };
        for (const Case& c : cases) {
            ASSERT_NO_FATAL_FAILURE(ChooseStoreSlot(c.slot));
            BoardOk(c.fault);
            if (c.slowCommit) BoardOk(L"flash delay commit 1500");
            EcLog(true);
            ASSERT_NO_FATAL_FAILURE(RunProcess(1, Fixture(L"described.ocd")));
            if (c.slowCommit) {
                HWND progress = ProgressDialog();
                ASSERT_NE(nullptr, progress);
                SetForegroundWindow(progress);
                Sleep(200);
                Key(VK_ESCAPE);
                PostMessageW(progress, WM_SYSCOMMAND, SC_CLOSE, 0);
                PostMessageW(progress, WM_CLOSE, 0, 0);
                Sleep(400);
                EXPECT_TRUE(IsWindow(progress) && IsWindowVisible(progress)) << "Esc or close ended the progress dialog";
                test_support::SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\deck_e2e_storing.bmp");
            }
            std::wstring caption;
            EXPECT_EQ(L"The profile could not be stored into Slot " + std::to_wstring(c.slot) + L".", AwaitMessage(&caption))
                << Narrow(c.fault);
            EXPECT_EQ(L"Korvane OC Deck", caption);
            ASSERT_NO_FATAL_FAILURE(AwaitProgressClosed());
            BoardOk(c.clear);
            if (c.slowCommit) BoardOk(L"flash delay commit 40");
            Settle();
            EXPECT_FALSE(Green(SlotButton(1, c.slot))) << Narrow(c.fault);
            EXPECT_EQ(std::string(256, '\xFF'), Slot(c.slot)) << Narrow(c.fault);
            if (!c.slowCommit) {
                for (const BoardLogEntry& e : EcLog(true))
                    EXPECT_FALSE(e.kind == IOCMD_EC_FLASH && e.address == 2) << "a failed write is never committed";
            }
        }
    }

    // Stores whose read-back does not come: bit 5 never rises on slot 4, and
    // slot 5's commit outlasts the tool's wait (the board's time held until
    // the tool has given up). Either slot may have changed:
    // the box says so, the slot shows as one never read (no green label, and
    // Save has no record to write), while the flash holds the new record.
    void StoresWithoutReadBack() {
        struct Case {
            int slot;
            const wchar_t* fixture;
            const wchar_t* set;
            const wchar_t* clear;
        } cases[] = {
            {4, L"undescribed.ocd", L"flash fault flag 4", L"flash fault none"},
            {5, L"index12.ocd", L"time freeze", L"time run"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(Narrow(c.set));
            ASSERT_NO_FATAL_FAILURE(ChooseStoreSlot(c.slot));
            Settle();
            ASSERT_TRUE(Green(SlotButton(1, c.slot))) << "used before";
            BoardOk(c.set);
            ASSERT_NO_FATAL_FAILURE(RunProcess(1, Fixture(c.fixture)));
            std::wstring caption;
            EXPECT_EQ(L"Slot " + std::to_wstring(c.slot) +
                          L" could not be read back after the store: it may have changed. It is shown empty until "
                          L"the tool is started again.",
                      AwaitMessage(&caption));
            EXPECT_EQ(L"Korvane OC Deck", caption);
            ASSERT_NO_FATAL_FAILURE(AwaitProgressClosed());
            BoardOk(c.clear);
            const std::string stored = FileBytes(Fixture(c.fixture));
            EXPECT_TRUE(WaitFor([&] { return Slot(c.slot) == stored; }, 20000)) << "the flash lacks the new record";
            for (int page : {1, 0}) {
                ASSERT_NO_FATAL_FAILURE(ShowPage(page));
                EXPECT_FALSE(Green(SlotButton(page, c.slot))) << "page " << page;
                EXPECT_EQ(c.slot, CheckedSlot(page)) << "page " << page;
            }
            ClickAt(Centre(SlotButton(0, c.slot)));
            EXPECT_FALSE(IsWindowEnabled(Process(0))) << "Save would write a record the slot may no longer hold";
            Settle();
            test_support::SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\deck_e2e_slot" + std::to_wstring(c.slot) +
                                     L"_unknown.bmp");
        }
    }

    // "Close" hides; the row shows the window again with the same choice.
    void CloseHidesAndKeepsTheChoice() {
        ASSERT_NO_FATAL_FAILURE(ChooseStoreSlot(6));
        RECT w = WindowRect(deck);
        ClickAt({w.left + 535 + 55, w.top + 460 + 15});
        ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(deck); }, 5000)) << "Close did not hide";
        ASSERT_NO_FATAL_FAILURE(ShowDeck());
        EXPECT_EQ(deck, FindWindowW(L"#32770", HP_TITLE_OCDECK)) << "the same window";
        EXPECT_TRUE(IsWindowVisible(PageWindow(1))) << "the same page";
        EXPECT_EQ(6, CheckedSlot(0));
        EXPECT_EQ(6, CheckedSlot(1));
    }

    // A press on the title bar drags the window; one on the banner does not.
    void TitleBarDrags() {
        struct Case {
            int x, y;
            bool moves;
        } cases[] = {{300, 60, false}, {120, 12, true}};
        for (const Case& c : cases) {
            RECT before = WindowRect(deck);
            POINT from = {before.left + c.x, before.top + c.y};
            MoveTo(from);
            Sleep(100);
            test_support::SendLeftDown();
            Sleep(200);
            for (int step = 1; step <= 4; ++step) {
                MoveTo({from.x + 10 * step, from.y + 8 * step});
                Sleep(80);
            }
            test_support::SendLeftUp();
            Sleep(400);
            RECT after = WindowRect(deck);
            if (c.moves) {
                EXPECT_EQ(before.left + 40, after.left);
                EXPECT_EQ(before.top + 32, after.top);
            } else {
                EXPECT_EQ(before.left, after.left) << "the banner does not drag";
                EXPECT_EQ(before.top, after.top);
            }
        }
    }

    // The main window dragged by its title bar through the X server: the
    // progress dialog opens over its middle, as the screen shows. A commit
    // slower than the tool's pauses keeps it up; the read-back waits for the
    // commit, so the store is reported done and its description shows.
    void ProgressOverTheMovedWindowAndASlowCommit() {
        ASSERT_NO_FATAL_FAILURE(ChooseStoreSlot(1));
        RECT before = WindowRect(deck);
        const POINT grab = {before.left + 120, before.top + 12}, to = {30 + 120, 20 + 12};
        ASSERT_EQ("", Xdo(L"mousemove " + std::to_wstring(grab.x) + L" " + std::to_wstring(grab.y)));
        ASSERT_EQ("", Xdo(L"mousedown 1"));
        for (int step = 1; step <= 5; ++step) {
            int x = grab.x + (to.x - grab.x) * step / 5, y = grab.y + (to.y - grab.y) * step / 5;
            ASSERT_EQ("", Xdo(L"mousemove " + std::to_wstring(x) + L" " + std::to_wstring(y)));
        }
        ASSERT_EQ("", Xdo(L"mouseup 1"));
        ASSERT_TRUE(WaitFor([&] {
            RECT r = WindowRect(deck);
            return r.left == 30 && r.top == 20;
        }, 5000)) << "not dragged";
        Settle();

        BoardOk(L"flash delay commit 1500");
        ASSERT_NO_FATAL_FAILURE(RunProcess(1, Fixture(L"described.ocd")));
        HWND progress = ProgressDialog();
        ASSERT_NE(nullptr, progress) << "the store ended before it could be seen";
        RECT main = WindowRect(deck), shown = WindowRect(progress);
        EXPECT_NEAR((main.left + main.right) / 2, (shown.left + shown.right) / 2, 1);
        EXPECT_NEAR((main.top + main.bottom) / 2, (shown.top + shown.bottom) / 2, 1);
        // The screen there shows the dialog's gradient, blue towards the bottom.
        int height = shown.bottom - shown.top, width = shown.right - shown.left, blue = 0;
        for (DWORD p : test_support::CaptureScreen(shown.left, shown.top + height * 3 / 4, width, height / 4)) {
            int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, b = p & 0xFF;
            if (b > 150 && red < 40 && green < 40) ++blue;
        }
        test_support::SaveScreen(std::wstring(HP_BUILD_DIR) + L"\\deck_e2e_progress_moved.bmp");
        EXPECT_GT(blue, width * (height / 4) / 3) << "the dialog is not on the screen where its window is";
        EXPECT_EQ(L"", AwaitMessage());
        ASSERT_NO_FATAL_FAILURE(AwaitProgressClosed());
        BoardOk(L"flash delay commit 40");
        EXPECT_EQ(described, Slot(1));
        for (int page : {1, 0}) {
            ASSERT_NO_FATAL_FAILURE(ShowPage(page));
            EXPECT_TRUE(Green(SlotButton(page, 1))) << "page " << page;
            EXPECT_TRUE(Checked(DescriptionButton(page, 7))) << "page " << page;
            EXPECT_TRUE(Green(DescriptionButton(page, 7))) << "page " << page;
        }
    }

    // The exit message ends the tool while it is hidden.
    void ExitWhileHidden() {
        PostMessageW(deck, WM_COMMAND, IDOK, 0);  // Enter's command: hide
        ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(deck); }, 5000));
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, deckPid);
        ASSERT_NE(process, nullptr);
        PostMessageW(deck, RegisterWindowMessageW(HP_MSG_EXIT_OCDECK), 0, 0);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 10000)) << "the tool did not end";
        DWORD code = 99;
        GetExitCodeProcess(process, &code);
        CloseHandle(process);
        EXPECT_EQ(0u, code);
        EXPECT_FALSE(FindDeck());
    }

    // Started again with bit 5 never rising on slot 5: the slot shows empty,
    // not the window's bytes left by slot 4.
    void FlagNeverSet() {
        BoardOk(L"flash fault flag 5");
        ASSERT_NO_FATAL_FAILURE(ClickDeckRow());
        // Its window shows once all eight slots are read, slot 5 only after
        // the tool has given up on it: thousands of requests on a busy machine.
        ASSERT_TRUE(WaitFor([&] { return FindDeck(); }, 120000)) << "not started again";
        EXPECT_FALSE(IsWindowVisible(deck)) << "started hidden";
        ASSERT_NO_FATAL_FAILURE(ShowDeck());
        ASSERT_NO_FATAL_FAILURE(ShowPage(0));
        EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 8}), GreenSlots(0));
        BoardOk(L"flash fault none");
    }

    void ClosePanel() {
        PostMessageW(bar, RegisterWindowMessageW(HP_MSG_EXIT_PANEL), 0, 0);
        ASSERT_TRUE(WaitFor([&] { return test_support::Ended(panel); }, 60000)) << "the panel did not end";
        CloseHandle(panel);
        panel = nullptr;
        EXPECT_TRUE(WaitFor([&] { return !FindDeck(); }, 10000)) << "the tool outlived the panel";
        if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
        device = INVALID_HANDLE_VALUE;
    }
};

}  // namespace

TEST_F(DeckE2E, SlotsThroughThePanelOnBoard2) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    ASSERT_NO_FATAL_FAILURE(StartPanel());
    ASSERT_NO_FATAL_FAILURE(BothPagesShowTheUsedSlots());
    ASSERT_NO_FATAL_FAILURE(SaveSlot3());
    ASSERT_NO_FATAL_FAILURE(StoreIntoSlot8());
    ASSERT_NO_FATAL_FAILURE(SaveWithoutExtensionThenStoreIt());
    ASSERT_NO_FATAL_FAILURE(RefuseBadFiles());
    ASSERT_NO_FATAL_FAILURE(FailedStores());
    ASSERT_NO_FATAL_FAILURE(StoresWithoutReadBack());
    ASSERT_NO_FATAL_FAILURE(CloseHidesAndKeepsTheChoice());
    ASSERT_NO_FATAL_FAILURE(TitleBarDrags());
    ASSERT_NO_FATAL_FAILURE(ProgressOverTheMovedWindowAndASlowCommit());
    ASSERT_NO_FATAL_FAILURE(ExitWhileHidden());
    ASSERT_NO_FATAL_FAILURE(FlagNeverSet());

    // A restart of the panel restarts the driver: the stored slots are still
    // used, those whose read-back failed included.
    ASSERT_NO_FATAL_FAILURE(ClosePanel());
    ASSERT_NO_FATAL_FAILURE(StartPanel());
    ASSERT_NO_FATAL_FAILURE(ShowDeck());
    ASSERT_NO_FATAL_FAILURE(ShowPage(1));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 8}), GreenSlots(1));
    ASSERT_NO_FATAL_FAILURE(ClosePanel());
}
