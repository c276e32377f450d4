// CorvexLight.exe: the application object. Start-up checks the launch token,
// loads KvIoDll from the panel's folder with the SMBus data the panel
// published, maps the board type and runs the editor's dialog, shown at once.
#include <windows.h>
#include <commctrl.h>

#include "fx/fx.h"
#include "fx/ole.h"
#include "light_editor/editor_dialog.h"
#include "light_editor/tool_state.h"
#include "panel/launch_token.h"
#include "panel_shared.h"

class CKorLightConfigEditorApp : public CWinApp {
public:
    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    BOOL m_bOle = FALSE;
};

CKorLightConfigEditorApp theApp;

BOOL CKorLightConfigEditorApp::InitInstance() {
    light::ToolState& tool = light::Tool();
    LaunchToken token;
    if (ParseLaunchToken(HP_MUTEX_KORLIGHT, &tool.instanceMutex, &token) != LaunchCheck::Ok) return FALSE;

    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
    CWinApp::InitInstance();
    tool.exitMessage = AfxRegisterExitMessage(HP_MSG_EXIT_LIGHT);
    AfxEnableControlContainer();
    // The step list is a drop target.
    m_bOle = AfxOleInit();

    tool.driver = token.driverHandle;
    if (!tool.driver) {
        AfxMessageBox(L"It is an error that cannot initial driver!");
        return FALSE;
    }
    tool.toolFolder = token.toolFolder;

    if (!light::LoadIoLibrary(tool))
        ::MessageBoxW(nullptr, L"Cannot get any smbus information for initialization, many works will incorrect",
                      L"Overclocking", MB_OK | MB_ICONERROR);
    ::SetCurrentDirectoryW(tool.toolFolder.c_str());
    light::MapBoardType(tool);

    CKorLightConfigEditorDlg* dialog = new CKorLightConfigEditorDlg(tool.toolFolder, nullptr);
    m_pMainWnd = dialog;
    dialog->DoModal();
    m_pMainWnd = nullptr;
    light::ReleaseTool(tool);
    // Closes the base file and leaves it read-only.
    delete dialog;
    return FALSE;
}

int CKorLightConfigEditorApp::ExitInstance() {
    light::ToolState& tool = light::Tool();
    if (tool.instanceMutex) ::CloseHandle(tool.instanceMutex);
    tool.instanceMutex = nullptr;
    if (m_bOle) AfxOleTerm();
    m_bOle = FALSE;
    return CWinApp::ExitInstance();
}
