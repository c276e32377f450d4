// A dialog program on the class library, started by fx_test:
//
//   fx_test_app hidden TITLE   main dialog created hidden and titled TITLE, run
//                              by RunModalLoop in InitInstance; the registered
//                              message "FxTestAppExit" destroys it. Exit code:
//                              40, plus 2 when the window was visible then (a
//                              second process showed it), plus 1 when
//                              ExitInstance saw m_pMainWnd cleared.
//   fx_test_app run            InitInstance returns TRUE with a main window;
//                              the library's loop runs until the window is
//                              destroyed (timer); exit code 7 from the WM_QUIT
//                              wParam 0 plus 7 added by ExitInstance.
//   fx_test_app dllbox TEXT    loads fx_test_dll and has it show AfxMessageBox
//                              TEXT; exit code: the box's answer.
//   fx_test_app fail           InitInstance returns FALSE at once; exit 3.
//   fx_test_app exitbox WHERE TITLE
//                              as hidden, but "FxTestAppExit" is the program's
//                              exit message (AfxRegisterExitMessage), and a box
//                              "Box WHERE" is up when it comes: start, before
//                              the main dialog exists; handler, in a handler
//                              of the main dialog; question, asked (Yes/No) by
//                              the main dialog's exit handler. "FxTestAppPing"
//                              appends " pinged" to the main dialog's title.
//                              Exit code: 60 plus the exit messages the main
//                              dialog handled, plus 10 for a Yes.
#include <fx/fx.h>

#include "fx_test_res.h"

namespace {

UINT g_exitMsg = 0;
UINT g_pingMsg = 0;

int ShowBox(HWND owner, const CString& where, UINT type = MB_OK) {
    return ::MessageBoxW(owner, L"Box " + where, AfxGetAppName(), type);
}

class CHiddenMainDlg : public CDialog {
public:
    explicit CHiddenMainDlg(LPCWSTR title, LPCWSTR boxAt = L"") : CDialog(IDD_HIDDEN), m_title(title), m_boxAt(boxAt) {}
    BOOL m_bWasVisible = FALSE;
    int m_exits = 0;
    BOOL m_bYes = FALSE;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetWindowText(m_title);
        return TRUE;
    }
    afx_msg LRESULT OnExitMsg(WPARAM, LPARAM) {
        ++m_exits;
        m_bWasVisible = IsWindowVisible();
        if (m_boxAt == L"question") m_bYes = ShowBox(m_hWnd, m_boxAt, MB_YESNO) == IDYES;
        DestroyWindow();
        return 1;
    }
    afx_msg LRESULT OnPing(WPARAM, LPARAM) {
        SetWindowText(m_title + L" pinged");
        return 0;
    }
    afx_msg LRESULT OnApp(WPARAM, LPARAM) {
        ShowBox(nullptr, m_boxAt);
        return 0;
    }
    CString m_title;
    CString m_boxAt;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHiddenMainDlg, CDialog)
    ON_REGISTERED_MESSAGE(g_exitMsg, &CHiddenMainDlg::OnExitMsg)
    ON_REGISTERED_MESSAGE(g_pingMsg, &CHiddenMainDlg::OnPing)
    ON_MESSAGE(WM_APP, &CHiddenMainDlg::OnApp)
END_MESSAGE_MAP()

class CTimedWnd : public CWnd {
protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs) {
        if (CWnd::OnCreate(cs) == -1) return -1;
        SetTimer(1, 20, nullptr);
        return 0;
    }
    afx_msg void OnTimer(UINT_PTR) {
        KillTimer(1);
        DestroyWindow();
    }
    void PostNcDestroy() override { delete this; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTimedWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_TIMER()
END_MESSAGE_MAP()

class CTestApp : public CWinApp {
public:
    BOOL InitInstance() override {
        CWinApp::InitInstance();
        int argc = 0;
        LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
        CString mode = argc > 1 ? argv[1] : L"";
        CString arg = argc > 2 ? argv[2] : L"";
        CString argv3 = argc > 3 ? argv[3] : L"";
        ::LocalFree(argv);

        if (mode == L"hidden") {
            m_mode = 1;
            g_exitMsg = ::RegisterWindowMessageW(L"FxTestAppExit");
            CHiddenMainDlg dlg(arg);
            m_pMainWnd = &dlg;
            if (!dlg.Create(IDD_HIDDEN)) return FALSE;
            dlg.ShowWindow(SW_HIDE);
            dlg.RunModalLoop();
            m_bWasVisible = dlg.m_bWasVisible;
            m_bMainCleared = m_pMainWnd == nullptr;
            return FALSE;
        }
        if (mode == L"exitbox") {
            m_mode = 5;
            const CString& title = argv3;
            g_exitMsg = AfxRegisterExitMessage(L"FxTestAppExit");
            g_pingMsg = ::RegisterWindowMessageW(L"FxTestAppPing");
            if (arg == L"start") ShowBox(nullptr, arg);
            CHiddenMainDlg dlg(title, arg);
            m_pMainWnd = &dlg;
            if (!dlg.Create(IDD_HIDDEN)) return FALSE;
            dlg.ShowWindow(SW_HIDE);
            if (arg == L"handler") dlg.PostMessage(WM_APP);
            dlg.RunModalLoop();
            m_code = 60 + dlg.m_exits + (dlg.m_bYes ? 10 : 0);
            return FALSE;
        }
        if (mode == L"run") {
            m_mode = 2;
            auto* wnd = new CTimedWnd;
            if (!wnd->CreateEx(0, AfxRegisterWndClass(0), L"FxRun", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr))
                return FALSE;
            m_pMainWnd = wnd;
            return TRUE;
        }
        if (mode == L"dllbox") {
            m_mode = 3;
            HMODULE dll = ::LoadLibraryW(L"fx_test_dll.dll");
            auto box = dll ? reinterpret_cast<int(__cdecl*)(LPCWSTR)>(reinterpret_cast<void*>(::GetProcAddress(dll, "FxDllMessageBox"))) : nullptr;
            m_code = box ? box(arg) : -1;
            if (dll) ::FreeLibrary(dll);
            return FALSE;
        }
        m_mode = 4;
        return FALSE;
    }

    int ExitInstance() override {
        int base = CWinApp::ExitInstance();
        switch (m_mode) {
        case 1: return 40 + (m_bWasVisible ? 2 : 0) + (m_bMainCleared ? 1 : 0);
        case 2: return base + 7;
        case 3:
        case 5: return m_code;
        default: return 3;
        }
    }

private:
    int m_mode = 0;
    int m_code = 0;
    BOOL m_bWasVisible = FALSE;
    BOOL m_bMainCleared = FALSE;
};

CTestApp theApp;

}  // namespace
