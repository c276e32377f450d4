// Vestrel.exe: the application object. Start-up checks the single instance,
// the launch token and the operating system, then runs the calibration
// window until the overclocking tool (or the panel) sends ExitVestrelMsg.
#include <windows.h>
#include <commctrl.h>

#include "calibration_tool/tool_state.h"
#include "calibration_tool/vestrel_dialog.h"
#include "configuration_tool/autorun.h"
#include "fx/fx.h"
#include "panel/launch_token.h"
#include "panel_shared.h"

class CVestrelApp : public CWinApp {
public:
    BOOL InitInstance() override;
    int ExitInstance() override;
};

CVestrelApp theApp;

BOOL CVestrelApp::InitInstance() {
    vestrel::ToolState& tool = vestrel::Tool();
    LaunchToken token;
    if (ParseLaunchToken(HP_MUTEX_VESTREL, &tool.instanceMutex, &token) != LaunchCheck::Ok) return FALSE;
    tool.driver = token.driverHandle;
    // Before the system check: its box (every Windows 7) must end on the
    // panel's exit message too.
    tool.exitMessage = AfxRegisterExitMessage(HP_MSG_EXIT_VESTREL);

    tool.osType = GetOSType();
    if (tool.osType == OS_TYPE_NOT_KNOWN) {
        ::MessageBoxW(nullptr, L"Cannot identify operating system type.", AfxGetAppName(), MB_OK);
        return FALSE;
    }
    if (tool.osType == OS_TYPE_NT4) {
        ::MessageBoxW(nullptr, L"Please runn HaldenPanel2 on win2k or later.", AfxGetAppName(), MB_OK);
        return FALSE;
    }
    // From the program's own file, not from the command-line text.
    tool.toolFolder = token.toolFolder;

    INITCOMMONCONTROLSEX icc = {sizeof(icc), 0xFF};
    ::InitCommonControlsEx(&icc);
    CWinApp::InitInstance();
    tool.volChangeMessage = ::RegisterWindowMessageW(HP_MSG_VOL_CHANGE_NOTIFY);

    CVestrelDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    if (dialog.m_hWnd) dialog.DestroyWindow();
    m_pMainWnd = nullptr;
    return FALSE;
}

int CVestrelApp::ExitInstance() {
    vestrel::ToolState& tool = vestrel::Tool();
    for (HBITMAP* b : {&tool.frameHead, &tool.frameBody, &tool.frameTail}) {
        if (*b) ::DeleteObject(*b);
        *b = nullptr;
    }
    if (tool.instanceMutex) ::CloseHandle(tool.instanceMutex);
    tool.instanceMutex = nullptr;
    return CWinApp::ExitInstance();
}
