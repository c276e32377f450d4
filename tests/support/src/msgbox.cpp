/*
 * Finds dialogs of another process by walking the top-level windows, and answers them with posted
 * button commands. Both searches pass a Search through EnumWindows to a callback, which stores the
 * first match and stops the walk; no match leaves the handle null. Posting lets the caller go on
 * without waiting for the box to act, so its closing has to be awaited separately.
 */
#include "test_support/msgbox.h"

#include <common_ui/tool_window.h>

#include <cwchar>

namespace test_support {

namespace {

// MatchOwned reads only ownerClass and MatchBox only caption, so each search leaves the other
// field null. A null caption accepts any title.
struct Search {
    DWORD pid;
    HWND found;
    const wchar_t* ownerClass;
    const wchar_t* caption;
};

BOOL CALLBACK MatchOwned(HWND w, LPARAM l) {
    auto* f = reinterpret_cast<Search*>(l);
    DWORD p = 0;
    GetWindowThreadProcessId(w, &p);
    wchar_t cls[64] = {}, ownerCls[64] = {};
    GetClassNameW(w, cls, 64);
    // A window without an owner keeps an empty owner class and so fails against any real class
    // name. Visibility is not tested here, unlike in MatchBox.
    HWND owner = GetWindow(w, GW_OWNER);
    if (owner) GetClassNameW(owner, ownerCls, 64);
    if (p == f->pid && wcscmp(cls, L"#32770") == 0 && wcscmp(ownerCls, f->ownerClass) == 0) {
        f->found = w;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK MatchBox(HWND w, LPARAM l) {
    auto* f = reinterpret_cast<Search*>(l);
    DWORD p = 0;
    GetWindowThreadProcessId(w, &p);
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    // By shape: a file dialog being built, or a tool's own dialog, has texts
    // too and is no message box.
    if (p == f->pid && wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w) && IsMessageBoxWindow(w) &&
        (!f->caption || BoxCaption(w) == f->caption)) {
        f->found = w;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND FindOwnedDialog(DWORD pid, const wchar_t* ownerClass) {
    Search f = {pid, nullptr, ownerClass, nullptr};
    EnumWindows(MatchOwned, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

HWND FindMessageBox(DWORD pid, std::wstring* text, const wchar_t* caption) {
    Search f = {pid, nullptr, nullptr, caption};
    EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&f));
    if (f.found && text) {
        // The texts of all static children are joined in window order with nothing between them.
        // When no box is found, the caller's string stays as it was.
        text->clear();
        for (HWND s = FindWindowExW(f.found, nullptr, L"Static", nullptr); s;
             s = FindWindowExW(f.found, s, L"Static", nullptr)) {
            wchar_t buf[1024] = {};
            GetWindowTextW(s, buf, 1024);
            *text += buf;
        }
    }
    return f.found;
}

void PressButton(HWND box) {
    // The first button child is pressed, whatever its id. With no button at all, IDOK is posted
    // with a null control handle.
    HWND button = FindWindowExW(box, nullptr, L"Button", nullptr);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button ? GetDlgCtrlID(button) : IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

bool PressButton(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    if (!button) return false;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return true;
}

std::wstring BoxCaption(HWND box) {
    wchar_t caption[256] = {};
    GetWindowTextW(box, caption, 256);
    return caption;
}

}  // namespace test_support
