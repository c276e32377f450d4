// kchhmw.dll: the application object that prepares the library when the tool
// loads it, and the C exports.
#include <windows.h>

#include <string>

#include "fx/fx.h"
#include "kvio_exports.h"
#include "monitor_library/hwm_library.h"

namespace {

// Shared by the application object, which loads and frees the KvIoDll module in it, and by the
// library state, which is built on it. Objects in one source file are constructed in order and
// destroyed in reverse, so it must stay above g_libraryState.
hwm::KvIoAccess g_io;
hwm::HwmLibrary g_libraryState(g_io);
// InitInstance, ExitInstance and the exports all reach the library through this pointer, so they
// work on the same state.
hwm::HwmLibrary* g_library = &g_libraryState;

// A null module asks for the path of the running program, not of this DLL. If the call fails, the
// zeroed buffer gives an empty string.
std::wstring ProgramPath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Returns the part before the last backslash, without it: "C:\Panel\Tool\a.exe" gives
// "C:\Panel\Tool". A path without a backslash gives an empty string.
std::wstring FolderOf(const std::wstring& path) {
    size_t cut = path.rfind(L'\\');
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

}  // namespace

class CKvcxhnHwmDLLApp : public CWinApp {
public:
    BOOL InitInstance() override;
    int ExitInstance() override;
};

CKvcxhnHwmDLLApp theApp;

// The current folder is the panel's while the board type view is opened and KvIoDll is loaded, and
// becomes the tool's at the end. If the path could not be split, the current folder is left alone.
BOOL CKvcxhnHwmDLLApp::InitInstance() {
    CWinApp::InitInstance();
    hwm::HwmLibrary& library = *g_library;

    // The tool lies in a subfolder of the panel's folder, KvIoDll in the
    // panel's folder. The program's own path says where (not the current
    // folder, not the command line's text).
    std::wstring program = ProgramPath();
    hwm::ProgramFolders folders = hwm::SplitProgramPath(program);
    if (folders.found) SetCurrentDirectoryW(folders.panelFolder.c_str());

    library.OpenBoardTypeView();

    // A module that is already set is kept, so it is not loaded a second time.
    if (!g_io.Module()) {
        // Without a recognized folder layout, KvIoDll is looked for beside the program itself.
        // Either way the load gets a path built from the program's location.
        std::wstring folder = folders.found ? folders.panelFolder : FolderOf(program);
        std::wstring path = folder + L"\\" + KVIO_DLL_NAME;
        g_io.SetModule(LoadLibraryW(path.c_str()));
        // KvIoDll is required: without it the start reports failure.
        if (!g_io.Module()) return FALSE;
    }

    if (folders.found) SetCurrentDirectoryW(folders.toolFolder.c_str());
    return TRUE;
}

// Under the loader lock: releases what is left and waits for no thread.
int CKvcxhnHwmDLLApp::ExitInstance() {
    // Comes before the module is freed, because the library was built on g_io and may still need
    // it to finish.
    g_library->End();
    if (g_io.Module()) {
        FreeLibrary(g_io.Module());
        // Clears the handle so that g_io does not keep pointing at a freed module.
        g_io.SetModule(nullptr);
    }
    return CWinApp::ExitInstance();
}

// ---- exports ----

namespace {
// The exports below go through this one function and pass their arguments on; apart from the
// narrowing in StartBeep, they neither check nor change them.
hwm::HwmLibrary& Lib() { return *g_library; }
}  // namespace

extern "C" {

__declspec(dllexport) int __cdecl InitialHWM(CWnd* host, HANDLE driver) { return Lib().InitialHWM(host, driver); }
__declspec(dllexport) int __cdecl InitHWMModel(HwmInfo* info, int configIndexAddr, int vidOffset, int didOffset) {
    return Lib().InitHWMModel(info, configIndexAddr, vidOffset, didOffset);
}
__declspec(dllexport) int __cdecl GetHWMInfo(HwmInfo* info) { return Lib().GetHWMInfo(info); }
// The result is a fixed 0, so it tells the caller nothing about success.
__declspec(dllexport) int __cdecl FreeHWMModel() {
    Lib().FreeHWMModel();
    return 0;
}

__declspec(dllexport) float __cdecl GetVolHighLimit(int index) { return Lib().GetVolHighLimit(index); }
__declspec(dllexport) int __cdecl SetVolHighLimit(int index, float volts) { return Lib().SetVolHighLimit(index, volts); }
__declspec(dllexport) float __cdecl GetVolLowLimit(int index) { return Lib().GetVolLowLimit(index); }
__declspec(dllexport) int __cdecl SetVolLowLimit(int index, float volts) { return Lib().SetVolLowLimit(index, volts); }
__declspec(dllexport) int __cdecl GetVolAlarmState(int index) { return Lib().GetVolAlarmState(index); }
__declspec(dllexport) int __cdecl SetVolAlarmState(int index, int state) { return Lib().SetVolAlarmState(index, state); }
__declspec(dllexport) float __cdecl GetR1(int index) { return Lib().GetR1(index); }
__declspec(dllexport) float __cdecl GetR2(int index) { return Lib().GetR2(index); }
__declspec(dllexport) int __cdecl GetFanHighLimit(int index) { return Lib().GetFanHighLimit(index); }
__declspec(dllexport) int __cdecl SetFanHighLimit(int index, int rpm) { return Lib().SetFanHighLimit(index, rpm); }
__declspec(dllexport) int __cdecl GetFanLowLimit(int index) { return Lib().GetFanLowLimit(index); }
__declspec(dllexport) int __cdecl SetFanLowLimit(int index, int rpm) { return Lib().SetFanLowLimit(index, rpm); }
__declspec(dllexport) int __cdecl GetFanAlarmState(int index) { return Lib().GetFanAlarmState(index); }
__declspec(dllexport) int __cdecl SetFanAlarmState(int index, int state) { return Lib().SetFanAlarmState(index, state); }
__declspec(dllexport) int __cdecl GetTempHighLimit(int index) { return Lib().GetTempHighLimit(index); }
__declspec(dllexport) int __cdecl SetTempHighLimit(int index, int degrees) {
    return Lib().SetTempHighLimit(index, degrees);
}
__declspec(dllexport) int __cdecl GetTempLowLimit(int index) { return Lib().GetTempLowLimit(index); }
__declspec(dllexport) int __cdecl SetTempLowLimit(int index, int degrees) {
    return Lib().SetTempLowLimit(index, degrees);
}
__declspec(dllexport) int __cdecl GetTempAlarmState(int index) { return Lib().GetTempAlarmState(index); }
__declspec(dllexport) int __cdecl SetTempAlarmState(int index, int state) {
    return Lib().SetTempAlarmState(index, state);
}
__declspec(dllexport) int __cdecl GetSmartFanMode(int fan) { return Lib().GetSmartFanMode(fan); }
__declspec(dllexport) int __cdecl SetSmartFanMode(int fan, int mode) { return Lib().SetSmartFanMode(fan, mode); }
__declspec(dllexport) int __cdecl GetSmartFanPWM(int fan) { return Lib().GetSmartFanPWM(fan); }
__declspec(dllexport) int __cdecl SetSmartFanPWM(int fan, int percent) { return Lib().SetSmartFanPWM(fan, percent); }
// The C interface takes two ints, but the library takes bytes, so only the low eight bits of each
// get through: 0x1FF arrives as 0xFF.
__declspec(dllexport) int __cdecl StartBeep(int high, int low) {
    return Lib().StartBeep(static_cast<BYTE>(high), static_cast<BYTE>(low));
}
__declspec(dllexport) int __cdecl StopBeep() { return Lib().StopBeep(); }

}  // extern "C"
