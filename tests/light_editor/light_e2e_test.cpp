// The light pattern editor end to end on boards 1, 2 and 4: a test-only copy
// of the installed layout with the real panel, CorvexLight, KvIoDll and the
// stand-in driver (stubs stand in for the other tools), driven by real mouse
// input (the item list also by keys, mouse and wheel through the X server):
// the panel's third row starts the editor; items, steps, LEDs and the
// speed are edited with clicks; "Program" reaches the board's LED controller;
// the base file is saved, kept or refused; the panel's close reaches the
// editor's save prompt. Screenshots of the three pages stay in the build folder.
#include <board_control.h>
#include <driver_names.h>
#include <panel_shared.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "devices/led_controller.h"
#include "light_editor/led_ring.h"
#include "light_editor/resource.h"
#include "test_support/driver.h"
#include "test_support/files.h"
#include "test_support/input.h"
#include "test_support/light_file.h"
#include "test_support/msgbox.h"
#include "test_support/panel_bar.h"
#include "test_support/process.h"
#include "test_support/x_input.h"

namespace {

const wchar_t kInstalled[] = L"C:\\Program Files\\Korvane\\HaldenPanel2";
const wchar_t kTestRoot[] = L"C:\\hp light e2e";
const wchar_t kPanelKey[] = L"Software\\Korvane\\HaldenPanel2";
const wchar_t* const kStubPaths[] = {
    L"KCHHWM\\kchhwm.exe",  L"KCHOC\\Overclocking.exe", L"CxOcPanel\\CxOcPanel.exe",
    L"Vestrel\\Vestrel.exe", L"OCDeck\\KvOcDeck.exe",    L"Kvcxhncfg\\Kvcxhncfg.exe",
};
const uint32_t kLed = BOARD_SMBUS_ADDR(0, 0x48);
using namespace board;

std::wstring Folder() { return std::wstring(kTestRoot) + L"\\HaldenPanel2\\"; }
std::wstring BasePath() { return Folder() + L"Corvex Light\\krlcebase.pif"; }
std::string Narrow(const std::wstring& w) { return test_support::Narrow(w, '?'); }

template <class Pred>
bool WaitFor(Pred pred, DWORD boundMs = 20000) {
    return test_support::WaitFor(pred, boundMs, false);
}

RECT WindowRect(HWND w) {
    RECT r = {};
    GetWindowRect(w, &r);
    return r;
}

void MoveTo(int x, int y) {
    EXPECT_TRUE(test_support::MoveCursorTo(x, y)) << "the pointer did not reach " << x << "," << y;
}

// A user's click at a screen point.
void ClickAt(POINT p) {
    MoveTo(p.x, p.y);
    EXPECT_TRUE(test_support::xinput::Click());
    Sleep(200);
}

void ClickWindow(HWND w) {
    RECT r = WindowRect(w);
    ClickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

HWND FindDescendant(HWND parent, int id) {
    struct Find {
        int id;
        HWND found;
    } f = {id, nullptr};
    EnumChildWindows(parent, [](HWND w, LPARAM l) -> BOOL {
        auto* f = reinterpret_cast<Find*>(l);
        if (GetDlgCtrlID(w) == f->id && IsWindowVisible(w)) {
            f->found = w;
            return FALSE;
        }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// A dialog of the process other than the editor itself: a message box or
// the name dialog. Its texts joined in `text`.
HWND FindBox(DWORD pid, HWND editor, std::wstring* text = nullptr, std::wstring* caption = nullptr) {
    struct Find {
        DWORD pid;
        HWND editor;
        HWND found;
    } f = {pid, editor, nullptr};
    EnumWindows([](HWND w, LPARAM l) -> BOOL {
        auto* f = reinterpret_cast<Find*>(l);
        DWORD p = 0;
        GetWindowThreadProcessId(w, &p);
        wchar_t cls[32] = {};
        GetClassNameW(w, cls, 32);
        if (p == f->pid && w != f->editor && wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w) &&
            wcslen(cls) && FindWindowExW(w, nullptr, L"Button", nullptr)) {
            f->found = w;
            return FALSE;
        }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&f));
    if (f.found && text) {
        text->clear();
        wchar_t buf[512];
        for (HWND s = FindWindowExW(f.found, nullptr, L"Static", nullptr); s; s = FindWindowExW(f.found, s, L"Static", nullptr)) {
            GetWindowTextW(s, buf, 512);
            *text += buf;
        }
    }
    if (f.found && caption) {
        wchar_t buf[128] = {};
        GetWindowTextW(f.found, buf, 128);
        *caption = buf;
    }
    return f.found;
}

// A base file's items as text, "Ring 2 [0081 0002]; Blink 4 [03FF]", or
// where it ends early.
std::string Describe(const std::vector<uint8_t>& file) {
    size_t at = 0;
    auto take = [&](size_t n, uint32_t* value) {
        if (at + n > file.size()) return false;
        *value = 0;
        for (size_t i = 0; i < n; ++i) *value |= static_cast<uint32_t>(file[at + i]) << (8 * i);
        at += n;
        return true;
    };
    uint32_t sum = 0, count = 0;
    if (!take(4, &sum) || !take(4, &count)) return "<short header>";
    std::string out;
    for (uint32_t item = 0; item < count; ++item) {
        uint32_t length = 0, unit = 0, speed = 0, steps = 0, mask = 0;
        if (!take(4, &length) || length > file.size()) return out + "<short item>";
        std::string name;
        for (uint32_t i = 0; i < length; ++i) {
            if (!take(2, &unit)) return out + "<short name>";
            name += static_cast<char>(unit);
        }
        if (!take(1, &speed) || !take(1, &steps)) return out + "<short item>";
        char text[16];
        out += (item ? "; " : "") + name + " " + std::to_string(speed) + " [";
        for (uint32_t i = 0; i < steps; ++i) {
            if (!take(2, &mask)) return out + "<short steps>";
            snprintf(text, sizeof text, "%s%04X", i ? " " : "", mask);
            out += text;
        }
        out += "]";
    }
    return at == file.size() ? out : out + " <trailing bytes>";
}

std::vector<uint8_t> Bytes(const std::wstring& path) {
    std::string text = test_support::ReadText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

void WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    test_support::WriteText(path, std::string(bytes.begin(), bytes.end()));
}

using ItemSpec = test_support::LightFileItem;

// The checksum stored is the right one plus `off`.
std::vector<uint8_t> BaseFile(const std::vector<ItemSpec>& items, int32_t off = 0) {
    return test_support::LightBaseFile(items, -1, off);
}

class LightE2E : public testing::Test {
protected:
    int board = 0;
    HANDLE panel = nullptr;
    DWORD panelPid = 0;
    HWND bar = nullptr;
    HWND editor = nullptr;
    DWORD editorPid = 0;
    HANDLE editorProcess = nullptr;
    HANDLE device = INVALID_HANDLE_VALUE;
    int screenW = 0;

    void SetUp() override {
        screenW = GetSystemMetrics(SM_CXSCREEN);
        ASSERT_TRUE(test_support::Exists(std::wstring(kInstalled) + L"\\Corvex Light\\CorvexLight.exe"))
            << "the system is not installed";
        drvtest::RemoveService();
    }

    void TearDown() override {
        if (device != INVALID_HANDLE_VALUE) {
            drvtest::BoardOp(device, BOARD_OP_TIME, 0, 0, 0, BOARD_TIME_RUN);
            drvtest::BoardOp(device, BOARD_OP_FAULT_CLEAR);
            CloseHandle(device);
        }
        for (HANDLE* p : {&panel, &editorProcess}) test_support::EndProcess(*p);
        test_support::EndWindowOwners({HP_TITLE_LIGHT, HP_TITLE_HWM, HP_TITLE_OCDECK, HP_TITLE_OC});
        drvtest::RemoveService();
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPanelKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPanelKey);
    }

    // A fresh copy of the installed layout: the real panel and editor, stubs
    // for the other tools, the given base file, a first-run registry.
    void Prepare(int type, const std::vector<uint8_t>& base) {
        board = type;
        ASSERT_TRUE(test_support::CopyInstalledLayout(kInstalled, kTestRoot, Folder()));
        std::wstring stub = std::wstring(HP_BUILD_DIR) + L"\\tests\\panel\\panel_stub_tool.exe";
        for (const wchar_t* p : kStubPaths) {
            std::wstring target = Folder() + p;
            CreateDirectoryW(target.substr(0, target.find_last_of(L'\\')).c_str(), nullptr);
            ASSERT_TRUE(CopyFileW(stub.c_str(), target.c_str(), FALSE)) << Narrow(target);
        }
        WriteBytes(BasePath(), base);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPanelKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kPanelKey);
        ASSERT_TRUE(drvtest::SetBoardTypeValue(static_cast<DWORD>(type)));
        MoveTo(screenW / 3, GetSystemMetrics(SM_CYSCREEN) - 20);
    }

    void StartPanel() {
        panel = test_support::Start(Folder() + L"HaldenPanel2.exe", L"", false);
        ASSERT_NE(nullptr, panel);
        panelPid = GetProcessId(panel);
        ASSERT_TRUE(WaitFor([&] {
            bar = test_support::FindOwnedDialog(panelPid, L"HaldenPanel2Class");
            return (bar && IsWindowVisible(bar)) || test_support::Ended(panel);
        }, 90000)) << "no bar";
        ASSERT_FALSE(test_support::Ended(panel));
        device = drvtest::OpenDevice();
        ASSERT_NE(INVALID_HANDLE_VALUE, device);
        ASSERT_EQ(static_cast<uint32_t>(board), drvtest::Ping(device).boardType);
    }

    // The third row starts the editor, which shows its window at once.
    void StartEditorFromThePanel(bool expectChecksumBox = false, const std::wstring& checksumText = L"") {
        ASSERT_EQ("", test_support::ClickBarRow(bar, 2));
        ASSERT_TRUE(WaitFor([&] { return (editor = FindWindowW(L"#32770", HP_TITLE_LIGHT)) != nullptr; }, 30000))
            << "no editor";
        GetWindowThreadProcessId(editor, &editorPid);
        editorProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, editorPid);
        if (expectChecksumBox) {
            std::wstring text, caption;
            HWND box = nullptr;
            ASSERT_TRUE(WaitFor([&] { return (box = FindBox(editorPid, editor, &text, &caption)) != nullptr; }))
                << "no checksum message";
            EXPECT_EQ(checksumText, text);
            EXPECT_EQ(L"CorvexLight", caption);
            test_support::PressButton(box, IDOK);
        }
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(editor) != FALSE; }, 10000)) << "not shown at once";
        MoveTo(screenW / 3, 20);
        Sleep(300);
    }

    HWND Control(int id) { return FindDescendant(editor, id); }
    HWND StepList() { return Control(IDC_STEP_LIST); }
    int Rows() { return static_cast<int>(SendMessageW(StepList(), LB_GETCOUNT, 0, 0)); }
    void Press(int id) {
        HWND c = Control(id);
        ASSERT_NE(nullptr, c) << "no control " << id;
        ClickWindow(c);
    }

    // "Add Item" with the name left empty: the editor names it.
    void AddItemByName() {
        Press(IDC_ADD_ITEM);
        HWND name = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (name = FindBox(editorPid, editor)) && GetDlgItem(name, IDC_NAME_EDIT); }))
            << "no name dialog";
        ClickWindow(GetDlgItem(name, IDOK));
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(name); }, 10000));
    }

    void ClickRow(int row) {
        RECT r = WindowRect(StepList());
        ClickAt({r.left + 60, r.top + 40 * row + 20});
    }

    // The middle of an LED of the open LED editor on the screen.
    bool LedPoint(int led, POINT* at) {
        HWND leds = nullptr;
        for (HWND c = GetWindow(Control(IDC_CLOSE_CONFIG), GW_HWNDFIRST); c; c = GetWindow(c, GW_HWNDNEXT)) {
            RECT cr = WindowRect(c);
            if (cr.right - cr.left == 250) leds = c;
        }
        if (!leds) return false;
        RECT r = WindowRect(leds);
        const RECT& l = light::kEditorLedRects[led];
        *at = {r.left + (l.left + l.right) / 2, r.top + (l.top + l.bottom) / 2};
        return true;
    }

    void ClickLed(int led) {
        POINT at;
        ASSERT_TRUE(LedPoint(led, &at)) << "no LED editor";
        ClickAt(at);
    }

    // A row's LEDs switched in the LED editor.
    void EditRow(int row, std::vector<int> leds) {
        ClickRow(row);
        Press(IDC_CONFIG_PATTERN);
        ASSERT_TRUE(WaitFor([&] { return Control(IDC_CLOSE_CONFIG) != nullptr; }, 5000)) << "no LED editor page";
        for (int led : leds) ClickLed(led);
    }

    std::wstring Shot(const wchar_t* name) {
        Sleep(400);
        std::wstring path = std::wstring(HP_BUILD_DIR) + L"\\light_e2e_" + name + L".bmp";
        test_support::SaveScreen(path);
        return path;
    }

    uint32_t Led(uint32_t reg) {
        drvtest::Reply r = drvtest::BoardOp(device, BOARD_OP_REG_GET, BOARD_DEV_SMBUS, kLed, reg, 0, 0,
                                            sizeof(BoardControlReply));
        BoardControlReply reply = {};
        if (r.ok && r.returned >= sizeof reply) memcpy(&reply, r.out.data(), sizeof reply);
        return reply.value;
    }

    // A message box of the editor with that text, answered with `button`.
    void AnswerBox(const std::wstring& expected, const std::wstring& caption, int button) {
        std::wstring text, seenCaption;
        HWND box = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (box = FindBox(editorPid, editor, &text, &seenCaption)) != nullptr; }))
            << "no box: " << Narrow(expected);
        EXPECT_EQ(expected, text);
        EXPECT_EQ(caption, seenCaption);
        ASSERT_TRUE(test_support::PressButton(box, button));
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }, 10000));
    }

    bool NoBoxFor(DWORD ms) {
        Sleep(ms);
        return FindBox(editorPid, editor) == nullptr;
    }

    // The panel closes and asks the editor to close too.
    void ClosePanel() { PostMessageW(bar, RegisterWindowMessageW(HP_MSG_EXIT_PANEL), 0, 0); }

    void ExpectEditorEndsReadOnly() {
        ASSERT_TRUE(WaitFor([&] { return WaitForSingleObject(editorProcess, 0) == WAIT_OBJECT_0; }, 30000))
            << "the editor did not end";
        DWORD code = 99;
        GetExitCodeProcess(editorProcess, &code);
        EXPECT_EQ(0u, code);
        EXPECT_TRUE(WaitFor([&] { return test_support::Ended(panel); }, 60000)) << "the panel did not end";
        DWORD attributes = GetFileAttributesW(BasePath().c_str());
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, attributes);
        EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY) << "the base file is left read-only";
    }
};

TEST_F(LightE2E, Board1EditProgramAndSaveOnClose) {
    ASSERT_NO_FATAL_FAILURE(Prepare(1, BaseFile({{L"Ring", 3, {0x001}}})));
    ASSERT_NO_FATAL_FAILURE(StartPanel());
    ASSERT_NO_FATAL_FAILURE(StartEditorFromThePanel());

    // A new item with three steps, their LEDs set with the LED editor.
    ASSERT_NO_FATAL_FAILURE(AddItemByName());
    for (int i = 0; i < 3; ++i) Press(IDC_ADD_PATTERN);
    ASSERT_EQ(3, Rows());
    ASSERT_NO_FATAL_FAILURE(EditRow(0, {3, 0}));  // bits 0 and 7
    Press(IDC_CLOSE_CONFIG);
    ASSERT_NO_FATAL_FAILURE(EditRow(1, {2}));  // bit 9
    Press(IDC_CLOSE_CONFIG);
    ASSERT_NO_FATAL_FAILURE(EditRow(2, {5}));  // bit 1
    Shot(L"led_editor");
    Press(IDC_CLOSE_CONFIG);
    // One step faster.
    HWND right = nullptr;
    EnumChildWindows(editor, [](HWND w, LPARAM l) -> BOOL {
        wchar_t text[32] = {};
        GetWindowTextW(w, text, 32);
        if (wcscmp(text, L"RightButton") == 0) {
            *reinterpret_cast<HWND*>(l) = w;
            return FALSE;
        }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&right));
    ASSERT_NE(nullptr, right);
    ClickWindow(right);
    Shot(L"steps");
    Press(IDC_SIMULATION);
    Shot(L"simulation");
    Press(IDC_RETURN);

    // Program: the controller holds the speed and the complemented bytes.
    ASSERT_EQ(0u, Led(LED_REG_PROGRAMS));
    Press(IDC_PROGRAM);
    ASSERT_TRUE(WaitFor([&] { return Led(LED_REG_PROGRAMS) == 1; }, 10000)) << "nothing programmed";
    EXPECT_TRUE(NoBoxFor(500));
    EXPECT_EQ(2u, Led(LED_REG_SPEED));
    EXPECT_EQ(6u, Led(LED_REG_BYTES));
    const uint32_t wire[6] = {0x7E, 0xFF, 0xFF, 0xFD, 0xFD, 0xFF};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(wire[i], Led(LED_REG_DATA + i)) << "byte " << i;
    // Its LEDs follow the steps as board time goes on, 47 ms a step.
    const uint32_t masks[3] = {0x081, 0x200, 0x002};
    ASSERT_TRUE(drvtest::BoardOp(device, BOARD_OP_TIME, 0, 0, 0, BOARD_TIME_FREEZE).ok);
    uint32_t step = Led(LED_REG_STEP_NOW);
    ASSERT_LT(step, 3u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(masks[step], Led(LED_REG_LIT)) << "step " << step;
        ASSERT_TRUE(drvtest::BoardOp(device, BOARD_OP_TIME, 0, 0, 0, BOARD_TIME_ADVANCE, 47).ok);
        step = (step + 1) % 3;
        EXPECT_EQ(step, Led(LED_REG_STEP_NOW));
    }
    ASSERT_TRUE(drvtest::BoardOp(device, BOARD_OP_TIME, 0, 0, 0, BOARD_TIME_RUN).ok);

    // A slave that refuses: the write fails and the user is told.
    ASSERT_TRUE(drvtest::BoardOp(device, BOARD_OP_FAULT_SET, BOARD_DEV_SMBUS, kLed, 0, BOARD_FAULT_REFUSE).ok);
    Press(IDC_PROGRAM);
    ASSERT_NO_FATAL_FAILURE(AnswerBox(L"SMBus protocol fail", L"CorvexLight", IDOK));
    ASSERT_TRUE(drvtest::BoardOp(device, BOARD_OP_FAULT_CLEAR).ok);
    EXPECT_EQ(1u, Led(LED_REG_PROGRAMS));

    // One more step, then the panel closes: Yes saves it all.
    Press(IDC_ADD_PATTERN);
    ClosePanel();
    ASSERT_NO_FATAL_FAILURE(
        AnswerBox(L"The file has changed.\nDo you want to save the changes?", L"CORVEX LIGHT", IDYES));
    ExpectEditorEndsReadOnly();
    EXPECT_EQ(BaseFile({{L"Ring", 3, {0x001}}, {L"NewItem1", 2, {0x081, 0x200, 0x002, 0x000}}}), Bytes(BasePath()));
}

TEST_F(LightE2E, Board2DamagedFileSaveAsAndNoOnClose) {
    std::vector<uint8_t> damaged = BaseFile({{L"A", 3, {0x0081}}}, 1);
    ASSERT_NO_FATAL_FAILURE(Prepare(2, damaged));
    ASSERT_NO_FATAL_FAILURE(StartPanel());
    // The checksum box, then the editor goes on with nothing loaded.
    ASSERT_NO_FATAL_FAILURE(StartEditorFromThePanel(true, L"Checksum error! ([krlcebase] 0x000000C8:0x000000C9)"));
    EXPECT_EQ(0, SendMessageW(Control(IDC_ITEM_LIST), CB_GETCOUNT, 0, 0));
    EXPECT_EQ(0u, Led(LED_REG_PROGRAMS));

    ASSERT_NO_FATAL_FAILURE(AddItemByName());
    Press(IDC_ADD_PATTERN);
    ASSERT_NO_FATAL_FAILURE(EditRow(0, {4, 9}));  // bits 6 and 2
    Press(IDC_CLOSE_CONFIG);
    Press(IDC_PROGRAM);
    ASSERT_TRUE(WaitFor([&] { return Led(LED_REG_PROGRAMS) == 1; }, 10000)) << "nothing programmed";
    EXPECT_EQ(3u, Led(LED_REG_SPEED));
    EXPECT_EQ(0x044u, Led(LED_REG_MASK));
    // "SaveAs" writes the items over the damaged file.
    Press(IDC_SAVE);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowEnabled(Control(IDC_SAVE)); }, 5000)) << "still offered for saving";

    // A change, then the panel closes: No leaves the file as saved.
    Press(IDC_ADD_PATTERN);
    ClosePanel();
    ASSERT_NO_FATAL_FAILURE(AnswerBox(L"The file has changed.\nDo you want to save the changes?", L"CORVEX LIGHT", IDNO));
    ExpectEditorEndsReadOnly();
    EXPECT_EQ(BaseFile({{L"NewItem1", 3, {0x044}}}), Bytes(BasePath()));
}

// "Ring" and "Ring" with a soft hyphen compare equal: one item per name, the
// second renamed. Choosing the second shows its own steps, Delete removes it
// (not the first), and Yes saves exactly the item that is left.
TEST_F(LightE2E, Board1NamesThatCompareEqualLoadAsTwoItems) {
    ASSERT_NO_FATAL_FAILURE(
        Prepare(1, BaseFile({{L"Ring", 3, {0x001}}, {L"Ring\x00AD", 4, {0x3FF, 0x002, 0x081}}})));
    ASSERT_NO_FATAL_FAILURE(StartPanel());
    ASSERT_NO_FATAL_FAILURE(StartEditorFromThePanel());
    HWND items = Control(IDC_ITEM_LIST);
    ASSERT_NE(nullptr, items);
    ASSERT_EQ(2, SendMessageW(items, CB_GETCOUNT, 0, 0));
    ASSERT_EQ(0, SendMessageW(items, CB_GETCURSEL, 0, 0));
    EXPECT_EQ(1, Rows()) << "the first item's one step";
    RECT stepsRect = WindowRect(StepList());
    std::vector<DWORD> firstSteps = test_support::CaptureScreen(
        stepsRect.left, stepsRect.top, stepsRect.right - stepsRect.left, stepsRect.bottom - stepsRect.top);

    // The second entry, chosen from the dropped list.
    ClickWindow(items);
    HWND dropped = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        dropped = nullptr;
        for (HWND w = FindWindowW(L"ComboLBox", nullptr); w; w = FindWindowExW(nullptr, w, L"ComboLBox", nullptr)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == editorPid && IsWindowVisible(w)) dropped = w;
        }
        return dropped != nullptr;
    }, 10000)) << "the item list did not drop";
    RECT entry = {};
    ASSERT_NE(LB_ERR, SendMessageW(dropped, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&entry)));
    RECT list = WindowRect(dropped);
    ClickAt({list.left + (entry.left + entry.right) / 2, list.top + (entry.top + entry.bottom) / 2});
    ASSERT_TRUE(WaitFor([&] { return SendMessageW(items, CB_GETCURSEL, 0, 0) == 1 && Rows() == 3; }, 10000))
        << "the second item's own three steps are not shown";
    ASSERT_TRUE(WaitFor([&] {
        return test_support::CaptureScreen(stepsRect.left, stepsRect.top, stepsRect.right - stepsRect.left,
                                           stepsRect.bottom - stepsRect.top) != firstSteps;
    }, 10000)) << "the step list on the screen still shows the first item";
    Shot(L"equal_names_second");

    Press(IDC_DELETE_ITEM);
    ASSERT_TRUE(WaitFor([&] { return SendMessageW(items, CB_GETCOUNT, 0, 0) == 1; }, 10000)) << "nothing deleted";
    EXPECT_TRUE(WaitFor([&] { return Rows() == 1; }, 10000)) << "the item left is not the first one";
    ClosePanel();
    ASSERT_NO_FATAL_FAILURE(
        AnswerBox(L"The file has changed.\nDo you want to save the changes?", L"CORVEX LIGHT", IDYES));
    ExpectEditorEndsReadOnly();
    EXPECT_EQ(BaseFile({{L"Ring", 3, {0x001}}}), Bytes(BasePath()));
}

TEST_F(LightE2E, Board4HasNoControllerToProgram) {
    std::vector<uint8_t> base = BaseFile({{L"Blink", 4, {0x3FF, 0x000}}});
    ASSERT_NO_FATAL_FAILURE(Prepare(4, base));
    ASSERT_NO_FATAL_FAILURE(StartPanel());
    ASSERT_NO_FATAL_FAILURE(StartEditorFromThePanel());
    drvtest::ReadLog(device, true);
    Press(IDC_PROGRAM);
    ASSERT_NO_FATAL_FAILURE(AnswerBox(L"SMBus protocol fail", L"CorvexLight", IDOK));
    for (const BoardLogEntry& e : drvtest::ReadLog(device, false))
        EXPECT_NE(static_cast<uint32_t>(IOCMD_SMBUS_WRITE), e.kind) << "a write reached the board at " << e.address;
    // Programming alone changes nothing to save: the close asks nothing.
    ClosePanel();
    ExpectEditorEndsReadOnly();
    EXPECT_EQ(base, Bytes(BasePath()));
}

// The item list with real input through the X server. Esc in the opened
// list after pointing at another entry keeps the item shown selected; then
// "Config", an LED, "SaveAs" and "Program" change and send that item only.
// Keys and the wheel move the selection and what is shown together.
TEST_F(LightE2E, ItemListEscKeysAndWheelKeepShownAndSelectedInStep) {
    const std::vector<ItemSpec> items = {{L"Ring", 2, {0x001, 0x002, 0x004}}, {L"Blink", 4, {0x3FF, 0x000}}};
    ASSERT_NO_FATAL_FAILURE(Prepare(1, BaseFile(items)));
    ASSERT_NO_FATAL_FAILURE(StartPanel());
    ASSERT_NO_FATAL_FAILURE(StartEditorFromThePanel());
    HWND list = Control(IDC_ITEM_LIST);
    ASSERT_NE(nullptr, list);
    auto selected = [&] { return static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0)); };
    auto dropped = [&] { return SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0) != 0; };
    auto centre = [](const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
    auto press = [&](int id) {
        HWND c = Control(id);
        POINT p = centre(WindowRect(c));
        return c && test_support::xinput::ClickAt(p.x, p.y);
    };
    // What the screen shows of a window once its paint has arrived.
    auto pixels = [](HWND w) {
        RECT r = WindowRect(w);
        test_support::WaitUntilStill(r, 10000, false);
        return test_support::CaptureScreen(r.left, r.top, r.right - r.left, r.bottom - r.top);
    };
    // Both the selection and the step list show `entry` (Ring: 3 rows).
    auto showing = [&](int entry) {
        return WaitFor([&] { return selected() == entry && Rows() == (entry == 0 ? 3 : 2); }, 10000);
    };
    ASSERT_TRUE(showing(0));
    const std::vector<DWORD> ringFace = pixels(list), ringSteps = pixels(StepList());
    const POINT face = centre(WindowRect(list));

    ASSERT_TRUE(test_support::xinput::ClickAt(face.x, face.y));
    ASSERT_TRUE(WaitFor(dropped, 10000)) << "the list did not open";
    // The drop-down list's window; entry 1 lies one entry height below the
    // top of its client area.
    HWND drop = nullptr;
    for (HWND w = FindWindowExW(nullptr, nullptr, L"ComboLBox", nullptr); w && !drop;
         w = FindWindowExW(nullptr, w, L"ComboLBox", nullptr)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == editorPid && IsWindowVisible(w)) drop = w;
    }
    ASSERT_NE(nullptr, drop) << "no drop-down list on the screen";
    const int entryHeight = static_cast<int>(SendMessageW(list, CB_GETITEMHEIGHT, 1, 0));
    ASSERT_GT(entryHeight, 0);
    POINT blink = {0, entryHeight + entryHeight / 2};
    ClientToScreen(drop, &blink);
    RECT dropRect = WindowRect(drop);
    blink.x = (dropRect.left + dropRect.right) / 2;
    ASSERT_TRUE(test_support::xinput::MoveTo(blink.x, blink.y));
    // The open list marks the entry under the pointer.
    ASSERT_TRUE(WaitFor([&] { return selected() == 1; }, 10000)) << "the pointer's entry is not marked";
    Shot(L"item_list_open");
    ASSERT_TRUE(test_support::xinput::Key("Escape"));
    ASSERT_TRUE(WaitFor([&] { return !dropped(); }, 10000)) << "Esc did not close the list";
    EXPECT_TRUE(showing(0)) << "selected " << selected() << ", " << Rows() << " rows shown";
    EXPECT_TRUE(pixels(list) == ringFace) << "the list's face shows another item";
    EXPECT_TRUE(pixels(StepList()) == ringSteps) << "the steps on the screen changed";
    Shot(L"item_list_after_esc");

    // Config, LED 0 (mask bit 7), SaveAs: Ring's first step only.
    POINT row = centre(WindowRect(StepList()));
    row.y = WindowRect(StepList()).top + 20;
    ASSERT_TRUE(test_support::xinput::ClickAt(row.x, row.y));
    ASSERT_TRUE(press(IDC_CONFIG_PATTERN));
    ASSERT_TRUE(WaitFor([&] { return Control(IDC_CLOSE_CONFIG) != nullptr; }, 10000)) << "no LED editor page";
    POINT led;
    ASSERT_TRUE(LedPoint(0, &led));
    ASSERT_TRUE(test_support::xinput::ClickAt(led.x, led.y));
    ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(Control(IDC_SAVE)) != FALSE; }, 10000)) << "the LED did not change";
    ASSERT_TRUE(press(IDC_SAVE));
    ASSERT_TRUE(WaitFor([&] { return !IsWindowEnabled(Control(IDC_SAVE)); }, 10000)) << "not saved";

    // Program sends Ring with its own speed.
    ASSERT_EQ(0u, Led(LED_REG_PROGRAMS));
    ASSERT_TRUE(press(IDC_PROGRAM));
    ASSERT_TRUE(WaitFor([&] { return Led(LED_REG_PROGRAMS) == 1; }, 10000)) << "nothing programmed";
    EXPECT_EQ(2u, Led(LED_REG_SPEED));
    const uint32_t wire[6] = {0x7E, 0xFF, 0xFD, 0xFF, 0xFB, 0xFF};
    EXPECT_EQ(6u, Led(LED_REG_BYTES));
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(wire[i], Led(LED_REG_DATA + i)) << "byte " << i;

    // The keyboard's focus back in the list: opened and closed again.
    ASSERT_TRUE(test_support::xinput::ClickAt(face.x, face.y));
    ASSERT_TRUE(WaitFor(dropped, 10000)) << "the list did not open";
    ASSERT_TRUE(test_support::xinput::Key("Escape"));
    ASSERT_TRUE(WaitFor([&] { return !dropped(); }, 10000));
    ASSERT_TRUE(showing(0));
    ASSERT_TRUE(test_support::xinput::Key("Down"));
    EXPECT_TRUE(showing(1)) << "Down: selected " << selected() << ", " << Rows() << " rows shown";
    ASSERT_TRUE(test_support::xinput::Key("Up"));
    EXPECT_TRUE(showing(0)) << "Up: selected " << selected() << ", " << Rows() << " rows shown";
    ASSERT_TRUE(test_support::xinput::Wheel(face.x, face.y, -1));
    EXPECT_TRUE(showing(1)) << "wheel down: selected " << selected() << ", " << Rows() << " rows shown";
    ASSERT_TRUE(test_support::xinput::Wheel(face.x, face.y, 1));
    EXPECT_TRUE(showing(0)) << "wheel up: selected " << selected() << ", " << Rows() << " rows shown";

    // Nothing is left to save: the panel's close ends the editor without a
    // question. The file holds what "SaveAs" wrote.
    ClosePanel();
    ExpectEditorEndsReadOnly();
    EXPECT_EQ("Ring 2 [0081 0002 0004]; Blink 4 [03FF 0000]", Describe(Bytes(BasePath())));
}

}  // namespace
