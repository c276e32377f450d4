/*
 * Creates a dialog with a title and no controls from a template built in memory, and runs a plain
 * message loop that ends on WM_QUIT or on an error.
 */
#include "test_support/stub_window.h"

#include <vector>

namespace test_support {

HWND CreateTitledDialog(const wchar_t* title, DLGPROC proc, LPARAM param, DWORD style, short cx, short cy) {
    // The 18 bytes of DLGTEMPLATE take 9 words; menu, class and title must follow directly. d may
    // dangle after the first push_back, so the header is filled before it.
    std::vector<WORD> t(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* d = reinterpret_cast<DLGTEMPLATE*>(t.data());
    d->style = style;
    d->cx = cx;
    d->cy = cy;
    t.push_back(0);  // no menu
    t.push_back(0);  // the dialog class
    for (const wchar_t* p = title; *p; ++p) t.push_back(static_cast<WORD>(*p));
    t.push_back(0);
    return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<DLGTEMPLATE*>(t.data()), nullptr,
                                      proc, param);
}

void RunMessageLoop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace test_support
