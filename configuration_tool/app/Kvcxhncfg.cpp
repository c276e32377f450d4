// Kvcxhncfg.exe: the application object. One copy at a time; it takes no
// launch token and runs the configuration window until it is closed or the
// exit message arrives.
#include <windows.h>
#include <commctrl.h>

#include "common_ui/helpers.h"
#include "configuration_tool/config_dialog.h"
#include "configuration_tool/tool_state.h"
#include "fx/fx.h"
#include "panel_shared.h"

class CKvcxhncfgApp : public CWinApp {
public:
    BOOL InitInstance() override;
    int ExitInstance() override;
};

CKvcxhncfgApp theApp;

BOOL CKvcxhncfgApp::InitInstance() {
    cfgtool::ToolState& tool = cfgtool::Tool();
    tool.instanceMutex = ::CreateMutexW(nullptr, FALSE, HP_MUTEX_CONFIG);
    if (tool.instanceMutex && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(tool.instanceMutex);
        tool.instanceMutex = nullptr;
        return FALSE;
    }
    tool.exitMessage = AfxRegisterExitMessage(HP_MSG_EXIT_CONFIG);
    // From the program's own file, not from the command-line text.
    tool.toolFolder = cfgtool::FolderOf(GetFileName());

    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
    CWinApp::InitInstance();

    CKvcxhncfgDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    if (dialog.m_hWnd) dialog.DestroyWindow();
    m_pMainWnd = nullptr;
    return FALSE;
}

int CKvcxhncfgApp::ExitInstance() {
    cfgtool::ToolState& tool = cfgtool::Tool();
    for (HBITMAP* b : {&tool.frameHead, &tool.frameBody, &tool.frameTail}) {
        if (*b) ::DeleteObject(*b);
        *b = nullptr;
    }
    if (tool.instanceMutex) ::CloseHandle(tool.instanceMutex);
    tool.instanceMutex = nullptr;
    return CWinApp::ExitInstance();
}
