// The reference for the monitor tool's working set: a dialog with one line of
// text and nothing else, built and linked like every program of the tree.
// It ends on WM_CLOSE.
#include <windows.h>

#include <cstring>

namespace {

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_CLOSE:
            DestroyWindow(dialog);
            return TRUE;
        case WM_DESTROY:
            PostQuitMessage(0);
            return TRUE;
        default:
            return FALSE;
    }
}

// An in-memory template: DLGTEMPLATE, menu, class, title, then one static item.
struct Template {
    alignas(4) WORD words[128];
    size_t used = 0;

    void Word(WORD w) { words[used++] = w; }
    void Text(const wchar_t* s) {
        do Word(static_cast<WORD>(*s)); while (*s++);
    }
    void Align() {
        if (used % 2) Word(0);
    }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    Template t;
    DLGTEMPLATE head = {};
    head.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    head.cdit = 1;
    head.cx = 200;
    head.cy = 60;
    std::memcpy(t.words, &head, sizeof head);
    t.used = sizeof head / sizeof(WORD);
    t.Word(0);  // no menu
    t.Word(0);  // the dialog class
    t.Text(L"hwmtool_bench dialog");
    t.Align();
    DLGITEMTEMPLATE item = {};
    item.style = WS_CHILD | WS_VISIBLE | SS_LEFT;
    item.x = 10;
    item.y = 10;
    item.cx = 180;
    item.cy = 12;
    item.id = 100;
    std::memcpy(t.words + t.used, &item, sizeof item);
    t.used += sizeof item / sizeof(WORD);
    t.Word(0xFFFF);
    t.Word(0x0082);  // static
    t.Text(L"A trivial dialog.");
    t.Word(0);  // no creation data

    HWND dialog = CreateDialogIndirectParamW(instance, reinterpret_cast<DLGTEMPLATE*>(t.words), nullptr,
                                             DialogProc, 0);
    if (!dialog) return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return 0;
}
