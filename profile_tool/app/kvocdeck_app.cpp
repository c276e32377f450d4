// KvOcDeck.exe: the application object. Start-up checks the launch token,
// loads KvIoDll from the panel's folder, checks the panel's SMBus block and
// runs the hidden main window until it is destroyed or ended.
#include <windows.h>
#include <commctrl.h>

#include "fx/fx.h"
#include "kvio_exports.h"
#include "panel/launch_token.h"
#include "panel_shared.h"
#include "profile_tool/deck_dialog.h"
#include "profile_tool/resource.h"
#include "profile_tool/tool_state.h"

class CKvOcDeckApp : public CWinApp {
public:
    BOOL InitInstance() override;
    int ExitInstance() override;
};

CKvOcDeckApp theApp;

namespace {

const wchar_t kCaption[] = L"KvOcDeck";

// The panel's folder: the one above the tool's own, as a full path.
std::wstring PanelFolder(const std::wstring& toolFolder) {
    std::wstring above = toolFolder + L"..\\";
    wchar_t full[MAX_PATH * 2] = {};
    DWORD n = ::GetFullPathNameW(above.c_str(), MAX_PATH * 2, full, nullptr);
    return n > 0 && n < MAX_PATH * 2 ? std::wstring(full) : above;
}

}  // namespace

BOOL CKvOcDeckApp::InitInstance() {
    deck::ToolState& tool = deck::Tool();
    LaunchToken token;
    if (ParseLaunchToken(HP_MUTEX_OCDECK_UTIL, &tool.instanceMutex, &token) != LaunchCheck::Ok) return FALSE;

    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
    CWinApp::InitInstance();

    tool.toolFolder = token.toolFolder;
    tool.driver = token.driverHandle;
    // Before the first report: its box must end on the panel's exit message too.
    tool.exitMessage = AfxRegisterExitMessage(HP_MSG_EXIT_OCDECK);
    if (!tool.driver) {
        AfxMessageBox(L"It is an error that cannot initial driver!", MB_OK);
        return FALSE;
    }

    // By full path: never a copy that the current folder or the search path offers.
    tool.library = ::LoadLibraryW((PanelFolder(tool.toolFolder) + KVIO_DLL_NAME).c_str());
    if (tool.library) {
        HANDLE mapping = ::OpenFileMappingW(FILE_MAP_READ, FALSE, HP_MAP_SMBUS_INFO);
        void* view = mapping ? ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(SmbusInfo)) : nullptr;
        if (!view)
            ::MessageBoxW(nullptr, L"Cannot get any smbus information for initialization, many works will incorrect",
                          kCaption, MB_OK | MB_ICONERROR);
        if (view) ::UnmapViewOfFile(view);
        if (mapping) ::CloseHandle(mapping);
    } else {
        ::MessageBoxW(nullptr, L"Cannot load library of KvIoDll.dll, it works failure.", kCaption,
                      MB_OK | MB_ICONERROR);
    }
    ::SetCurrentDirectoryW(tool.toolFolder.c_str());

    CKvOcDeckDlg* dialog = new CKvOcDeckDlg;
    m_pMainWnd = dialog;
    if (dialog->Create(IDD_KVOCDECK_DIALOG)) {
        dialog->ShowWindow(SW_HIDE);
        dialog->RunModalLoop();
    }
    if (dialog->m_hWnd) dialog->DestroyWindow();
    m_pMainWnd = nullptr;
    delete dialog;
    return FALSE;
}

int CKvOcDeckApp::ExitInstance() {
    deck::ToolState& tool = deck::Tool();
    if (tool.library) {
        auto uninstall = reinterpret_cast<PFN_UninstallDriver>(
            reinterpret_cast<void*>(::GetProcAddress(tool.library, "UninstallDriver")));
        if (uninstall) uninstall();
        ::FreeLibrary(tool.library);
        tool.library = nullptr;
    }
    if (tool.instanceMutex) ::CloseHandle(tool.instanceMutex);
    tool.instanceMutex = nullptr;
    return CWinApp::ExitInstance();
}
