// Overclocking.exe: the application object. Start-up checks the launch
// token, loads kvcpuid and KvIoDll, copies the SMBus data, maps the sensor
// block and the board type, and runs the hidden main dialog until it is
// destroyed; ExitInstance releases all of it.
#include <windows.h>
#include <commctrl.h>

#include "fx/fx.h"
#include "hwm_records.h"
#include "kvcpuid.h"
#include "oc_tool/oc_dialog.h"
#include "oc_tool/resource.h"
#include "oc_tool/tool_state.h"
#include "panel/launch_token.h"
#include "panel_shared.h"

// Fills one shared state object, octool::Tool(), step by step and empties it again in
// ExitInstance. The launch check comes first because it supplies the driver handle and the tool
// folder that the library loads depend on. Libraries and shared views are set up before the dialog
// is created. InitInstance runs the dialog's loop itself and returns FALSE on each path, so no
// further message loop is asked for. Only the launch check and a missing driver handle end the
// start early; the later steps leave a null pointer behind and go on.
class COverclockingApp : public CWinApp {
public:
    BOOL InitInstance() override;
    int ExitInstance() override;

    HMODULE CpuIdLibrary = nullptr;  // kvcpuid

private:
    void LoadCpuIdLibrary();
    void LoadIoLibrary();
    void CopySmbusInfo();
    void MapSensorBlock();
    void MapBoardType();
};

COverclockingApp theApp;

namespace {

template <typename T>
T Export(HMODULE module, const char* name) {
    // A missing export comes back as null, so callers test the result before calling it.
    return reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

BOOL COverclockingApp::InitInstance() {
    octool::ToolState& tool = octool::Tool();
    // The single-instance mutex is created once, by the token check.
    LaunchToken token;
    // The check also fills in the mutex handle, which ExitInstance closes. A refusal ends the
    // start without a message, before any library or mapping exists.
    if (ParseLaunchToken(HP_MUTEX_OC, &tool.instanceMutex, &token) != LaunchCheck::Ok) return FALSE;
    tool.driver = token.driverHandle;
    if (!tool.driver) {
        AfxMessageBox(L"It is an error that cannot initial driver!");
        return FALSE;
    }
    // From the program's own path, never from the command-line text.
    tool.toolFolder = token.toolFolder;

    INITCOMMONCONTROLSEX icc = {sizeof(icc), 0xFF};
    ::InitCommonControlsEx(&icc);
    CWinApp::InitInstance();

    // A registered message has the same number in each process that registers the same string, so
    // another program can post it to this one.
    tool.exitMessage = AfxRegisterExitMessage(HP_MSG_EXIT_OC);
    tool.volChangeMessage = ::RegisterWindowMessageW(HP_MSG_VOL_CHANGE_NOTIFY);
    tool.vestrelExitMessage = ::RegisterWindowMessageW(HP_MSG_EXIT_VESTREL);

    LoadCpuIdLibrary();
    // This moves the current folder to the panel's; the call after it brings it back to the tool's
    // before the dialog is built.
    LoadIoLibrary();
    ::SetCurrentDirectoryW(tool.toolFolder.c_str());
    MapSensorBlock();
    MapBoardType();

    COverclockingDlg* dialog = new COverclockingDlg;
    m_pMainWnd = dialog;
    // Create returns at once, so RunModalLoop is what keeps the start-up code waiting here. A
    // failed Create goes straight to the clean-up below.
    if (dialog->Create(IDD_OVERCLOCKING_DIALOG)) {
        dialog->ShowWindow(SW_HIDE);
        dialog->RunModalLoop(0);
    }
    // The handle is null if the window was already destroyed during the loop.
    if (dialog->m_hWnd) dialog->DestroyWindow();
    // Cleared before the delete, so the application never points to a freed dialog.
    m_pMainWnd = nullptr;
    delete dialog;
    return FALSE;
}

// Beside the tool, by its full path.
void COverclockingApp::LoadCpuIdLibrary() {
    octool::ToolState& tool = octool::Tool();
    // The names are joined without a separator, so toolFolder must end in a backslash.
    CpuIdLibrary = ::LoadLibraryW((tool.toolFolder + KVCPUID_DLL_NAME).c_str());
    if (!CpuIdLibrary) {
        AfxMessageBox(L"CPUID initial fail that will make cpu info incorrect.");
        return;
    }
    auto create = Export<PFN_CreateCpuInfo>(CpuIdLibrary, "CreateCpuInfo");
    // If the export is missing, cpuInfo stays null and the message below covers that case too.
    if (create) tool.cpuInfo = create(tool.driver);
    if (!tool.cpuInfo) AfxMessageBox(L"It is an error that CPUID cannot be ready!");
}

// From the panel's folder, which is also made the current folder for the load.
void COverclockingApp::LoadIoLibrary() {
    octool::ToolState& tool = octool::Tool();
    std::wstring panelFolder = tool.toolFolder + L"..\\";
    ::SetCurrentDirectoryW(panelFolder.c_str());
    tool.IoLibrary = ::LoadLibraryW((panelFolder + L"KvIoDll.dll").c_str());
    if (!tool.IoLibrary) {
        AfxMessageBox(L"It is an error that IO library cannot loaded!");
        return;
    }
    CopySmbusInfo();
}

void COverclockingApp::CopySmbusInfo() {
    octool::ToolState& tool = octool::Tool();
    // With no file behind it, this opens the named section or creates one filled with zeros. The
    // message therefore appears only when neither was possible.
    HANDLE mapping =
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, sizeof(SmbusInfo), HP_MAP_SMBUS_INFO);
    if (!mapping) {
        ::MessageBoxW(nullptr, L"Cannot get any smbus information for initialization, many works will incorrect",
                      HP_TITLE_OC, MB_OK | MB_ICONERROR);
        return;
    }
    if (const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(SmbusInfo))) {
        SmbusInfo info;
        // A one-time copy: later changes to the section are not seen, unlike the sensor and board
        // views, which stay mapped.
        memcpy(&info, view, sizeof info);
        tool.SmbusBase0 = info.base0;
        tool.SmbusBase1 = info.base1;
        tool.SmbusType = info.type;
        ::UnmapViewOfFile(view);
    }
    ::CloseHandle(mapping);
}

void COverclockingApp::MapSensorBlock() {
    octool::ToolState& tool = octool::Tool();
    tool.sensorMapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(HwmShareBlock),
                                              HP_MAP_HWM_INFO);
    if (!tool.sensorMapping) {
        AfxMessageBox(L"Get memory share fail!");
        return;
    }
    tool.SensorBlockView = static_cast<HwmShareBlock*>(
        ::MapViewOfFile(tool.sensorMapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(HwmShareBlock)));
    if (!tool.SensorBlockView) AfxMessageBox(L"Get memory share mapping fail!");
}

// Without the block the board type reads 0: no rails and no clock generator.
void COverclockingApp::MapBoardType() {
    octool::ToolState& tool = octool::Tool();
    tool.boardMapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(BoardTypeBlock),
                                             HP_MAP_BOARD_TYPE);
    if (!tool.boardMapping) return;
    // Volatile because another process can change the value while this one runs.
    tool.BoardTypeView = static_cast<volatile uint32_t*>(
        ::MapViewOfFile(tool.boardMapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(BoardTypeBlock)));
}

int COverclockingApp::ExitInstance() {
    octool::ToolState& tool = octool::Tool();
    // Each step tests for null and then clears its field, so a start that got only part of the way
    // can be released by the same code.
    if (tool.BoardTypeView) ::UnmapViewOfFile(const_cast<uint32_t*>(tool.BoardTypeView));
    tool.BoardTypeView = nullptr;
    if (tool.boardMapping) ::CloseHandle(tool.boardMapping);
    tool.boardMapping = nullptr;
    if (tool.SensorBlockView) ::UnmapViewOfFile(tool.SensorBlockView);
    tool.SensorBlockView = nullptr;
    if (tool.sensorMapping) ::CloseHandle(tool.sensorMapping);
    tool.sensorMapping = nullptr;
    // A clock thread left running still uses them; the process end takes them.
    if (!tool.clockThreadLeftRunning) {
        if (tool.cpuInfo && CpuIdLibrary) {
            // The destroy function lives in the library, so it has to run before FreeLibrary.
            if (auto destroy = Export<PFN_DestroyCpuInfo>(CpuIdLibrary, "DestroyCpuInfo")) destroy(tool.cpuInfo);
        }
        tool.cpuInfo = nullptr;
        if (CpuIdLibrary) ::FreeLibrary(CpuIdLibrary);
        CpuIdLibrary = nullptr;
        if (tool.IoLibrary) ::FreeLibrary(tool.IoLibrary);
        tool.IoLibrary = nullptr;
    }
    // The frame bitmaps belong to the shared state, not to the dialog, and are deleted after it is
    // gone.
    for (HBITMAP* b : {&tool.frameHead, &tool.frameBody, &tool.frameFoot}) {
        if (*b) ::DeleteObject(*b);
        *b = nullptr;
    }
    // Closed last, so the instance mutex stays open while everything above is released.
    if (tool.instanceMutex) ::CloseHandle(tool.instanceMutex);
    tool.instanceMutex = nullptr;
    return CWinApp::ExitInstance();
}
