// CxOcPanel.exe: the application object. Start-up checks the launch token,
// opens the published board type and the shared sensor block and runs the
// hidden main window until the exit message.
#include <windows.h>
#include <commctrl.h>

#include "front_panel/panel_dialog.h"
#include "front_panel/resource.h"
#include "front_panel/tool_state.h"
#include "fx/fx.h"
#include "panel/launch_token.h"
#include "panel_shared.h"

// Runs the tool's whole life inside InitInstance, which fills the shared ToolState, builds the
// dialog and blocks in its modal loop. InitInstance then returns FALSE even after a normal run, so
// the framework starts no message loop of its own. ExitInstance releases what ToolState holds; it
// tests each handle first, so it also copes with a start that stopped early.
class CCxOcPanelApp : public CWinApp {
public:
    BOOL InitInstance() override;
    int ExitInstance() override;
};

CCxOcPanelApp theApp;

BOOL CCxOcPanelApp::InitInstance() {
    fpanel::ToolState& tool = fpanel::Tool();
    LaunchToken token;
    if (ParseLaunchToken(HP_MUTEX_CXOCPANEL, &tool.instanceMutex, &token) != LaunchCheck::Ok) return FALSE;
    // The driver handle is not used here.
    tool.toolFolder = token.toolFolder;

    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_USEREX_CLASSES |
                                                 ICC_COOL_CLASSES | ICC_INTERNET_CLASSES | ICC_PAGESCROLLER_CLASS |
                                                 ICC_NATIVEFNTCTL_CLASS | ICC_STANDARD_CLASSES | ICC_LINK_CLASS};
    ::InitCommonControlsEx(&icc);
    CWinApp::InitInstance();
    tool.exitMessage = AfxRegisterExitMessage(HP_MSG_EXIT_CXOCPANEL);
    AfxEnableControlContainer();

    // Only the panel publishes the board type: opened, never created (a
    // read-only section made here would keep the panel from writing it).
    tool.boardMapping = ::OpenFileMappingW(FILE_MAP_READ, FALSE, HP_MAP_BOARD_TYPE);
    // A missing board type is no error here: the view is simply not set and start-up goes on
    // without a message.
    if (tool.boardMapping)
        tool.BoardTypeView = static_cast<const BoardTypeBlock*>(
            ::MapViewOfFile(tool.boardMapping, FILE_MAP_READ, 0, 0, sizeof(BoardTypeBlock)));

    // If the section already exists, this call returns a handle to it, so start order does not
    // matter. The section is made writable for other processes, while this tool maps a read-only
    // view.
    tool.sensorMapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(HwmShareBlock),
                                              HP_MAP_HWM_INFO);
    if (!tool.sensorMapping) {
        AfxMessageBox(L"Share Memory Fail!");
    } else {
        tool.SensorBlockView = static_cast<const HwmShareBlock*>(
            ::MapViewOfFile(tool.sensorMapping, FILE_MAP_READ, 0, 0, sizeof(HwmShareBlock)));
        if (!tool.SensorBlockView) AfxMessageBox(L"Share Memory Mapping Fail!");
    }

    CCxOcPanelDlg* dialog = new CCxOcPanelDlg;
    m_pMainWnd = dialog;
    // Created modeless and then looped, so the window can be hidden first; RunModalLoop without
    // MLF_SHOWONIDLE does not show it again.
    if (dialog->Create(IDD_CXOCPANEL_DIALOG)) {
        dialog->ShowWindow(SW_HIDE);
        dialog->RunModalLoop();
    }
    // The loop may end with the window already destroyed, hence the handle test. The window goes
    // before its C++ object, and m_pMainWnd is cleared so that it never dangles.
    if (dialog->m_hWnd) dialog->DestroyWindow();
    m_pMainWnd = nullptr;
    delete dialog;
    return FALSE;
}

int CCxOcPanelApp::ExitInstance() {
    fpanel::ToolState& tool = fpanel::Tool();
    if (tool.SensorBlockView) ::UnmapViewOfFile(tool.SensorBlockView);
    tool.SensorBlockView = nullptr;
    if (tool.sensorMapping) ::CloseHandle(tool.sensorMapping);
    tool.sensorMapping = nullptr;
    if (tool.BoardTypeView) ::UnmapViewOfFile(tool.BoardTypeView);
    tool.BoardTypeView = nullptr;
    if (tool.boardMapping) ::CloseHandle(tool.boardMapping);
    tool.boardMapping = nullptr;
    // By now InitInstance has deleted the dialog, so its painting can no longer use these bitmaps.
    for (HBITMAP* b : {&tool.frameHead, &tool.frameBody, &tool.frameTail}) {
        if (*b) ::DeleteObject(*b);
        *b = nullptr;
    }
    if (tool.instanceMutex) ::CloseHandle(tool.instanceMutex);
    tool.instanceMutex = nullptr;
    return CWinApp::ExitInstance();
}
