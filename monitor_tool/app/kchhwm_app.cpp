// kchhwm.exe: the application object. Start-up checks the launch token,
// loads kchhmw, maps KVCXHNHWMINFO and runs the hidden main dialog until it
// is destroyed.
#include <windows.h>
#include <commctrl.h>

#include "fx/fx.h"
#include "monitor_tool/hwm_dialog.h"
#include "monitor_tool/resource.h"
#include "monitor_tool/tool_state.h"
#include "panel/launch_token.h"
#include "panel_shared.h"

class CKvcxhnHWMonitorApp : public CWinApp {
public:
    BOOL InitInstance() override;
    int ExitInstance() override;
};

CKvcxhnHWMonitorApp theApp;

BOOL CKvcxhnHWMonitorApp::InitInstance() {
    hwmtool::ToolState& tool = hwmtool::Tool();
    LaunchToken token;
    if (ParseLaunchToken(HP_MUTEX_HWM, &tool.instanceMutex, &token) != LaunchCheck::Ok) return FALSE;
    tool.driver = token.driverHandle;
    if (!tool.driver) {
        AfxMessageBox(L"It is an error that cannot initial driver!");
        return FALSE;
    }
    tool.toolFolder = token.toolFolder;

    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
    CWinApp::InitInstance();
    tool.exitMessage = AfxRegisterExitMessage(HP_MSG_EXIT_HWM);
    AfxEnableControlContainer();

    // Beside the tool, from the program's own folder.
    tool.library = ::LoadLibraryW((tool.toolFolder + L"kchhmw.dll").c_str());
    if (!tool.library) {
        AfxMessageBox(L"Cannot initial hardware monitor dll file");
        return FALSE;
    }

    tool.mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(HwmShareBlock),
                                        HP_MAP_HWM_INFO);
    if (!tool.mapping) AfxMessageBox(L"Share Memory Fail!");
    void* view = tool.mapping ? ::MapViewOfFile(tool.mapping, FILE_MAP_WRITE, 0, 0, sizeof(HwmShareBlock)) : nullptr;
    if (!view) {
        AfxMessageBox(L"Share Memory Mapping Fail!");
        return FALSE;
    }
    tool.block = static_cast<HwmShareBlock*>(view);
    tool.block->chipCount = 0;

    // On the heap: should the polling thread not end, the dialog (and the
    // store inside it) is left for the process's end instead of freed under it.
    CKvcxhnHWMonitorDlg* dialog = new CKvcxhnHWMonitorDlg;
    m_pMainWnd = dialog;
    if (dialog->Create(IDD_KCHHWM_DIALOG)) {
        dialog->ShowWindow(SW_HIDE);
        dialog->RunModalLoop();
    }
    // Every way out of the loop takes the same teardown.
    if (dialog->m_hWnd) dialog->DestroyWindow();
    m_pMainWnd = nullptr;
    if (!tool.pollerStuck) delete dialog;
    return FALSE;
}

int CKvcxhnHWMonitorApp::ExitInstance() {
    hwmtool::ToolState& tool = hwmtool::Tool();
    // A stuck polling thread may still write the block and call the library.
    if (tool.block && !tool.pollerStuck) ::UnmapViewOfFile(tool.block);
    tool.block = nullptr;
    if (tool.mapping) ::CloseHandle(tool.mapping);
    tool.mapping = nullptr;
    if (tool.library && !tool.pollerStuck) ::FreeLibrary(tool.library);
    tool.library = nullptr;
    for (HBITMAP* b : {&tool.frameHead, &tool.frameBody, &tool.frameTail}) {
        if (*b) ::DeleteObject(*b);
        *b = nullptr;
    }
    if (tool.instanceMutex) ::CloseHandle(tool.instanceMutex);
    tool.instanceMutex = nullptr;
    return CWinApp::ExitInstance();
}
