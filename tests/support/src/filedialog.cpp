#include "test_support/filedialog.h"

#include <cwchar>

namespace test_support {

namespace {

// The file name box: the edit inside the explorer dialog's combo box (one
// or two levels down), or the plain edit of the old style.
HWND FindEdit(HWND w) {
    if (HWND edit = FindWindowExW(w, nullptr, L"Edit", nullptr)) return edit;
    for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (HWND edit = FindEdit(c)) return edit;
    return nullptr;
}

HWND NameBox(HWND dialog) {
    if (HWND combo = GetDlgItem(dialog, 0x47C)) return FindEdit(combo);
    return GetDlgItem(dialog, 0x480);
}

struct Search {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK Match(HWND w, LPARAM l) {
    auto* s = reinterpret_cast<Search*>(l);
    DWORD p = 0;
    GetWindowThreadProcessId(w, &p);
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    if (p == s->pid && wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w) && NameBox(w)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND FindFileDialog(DWORD pid) {
    Search s = {pid, nullptr};
    EnumWindows(Match, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

bool TypePathAndConfirm(HWND dialog, const std::wstring& path) {
    HWND box = NameBox(dialog);
    if (!box) return false;
    // The whole path at once, as pasted: typed key by key, each key would
    // start the dialog's completion over the folder.
    SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    HWND ok = GetDlgItem(dialog, IDOK);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    return true;
}

void CancelFileDialog(HWND dialog) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
}

}  // namespace test_support
