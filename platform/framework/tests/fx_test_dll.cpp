// A DLL on the class library: its application object runs from DllMain.
//
// InitInstance fails when the environment variable FX_TEST_DLL_FAIL is "1".
// ExitInstance sets the named event "FxTestDllExit" (no waiting: loader lock).
#include <fx/fx.h>

namespace {

class CTestDllApp : public CWinApp {
public:
    BOOL InitInstance() override {
        CWinApp::InitInstance();
        m_state |= 1;
        if (AfxGetApp() == this) m_state |= 2;
        HMODULE self = nullptr;
        ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCWSTR>(&theAppAddress), &self);
        if (AfxGetInstanceHandle() == self && m_hInstance == self) m_state |= 4;
        wchar_t flag[8] = {};
        if (::GetEnvironmentVariableW(L"FX_TEST_DLL_FAIL", flag, 8) && flag[0] == L'1') return FALSE;
        return TRUE;
    }
    int ExitInstance() override {
        HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, L"FxTestDllExit");
        if (event) {
            ::SetEvent(event);
            ::CloseHandle(event);
        }
        return CWinApp::ExitInstance();
    }
    int m_state = 0;
    static int theAppAddress;
};

int CTestDllApp::theAppAddress = 0;

CTestDllApp theApp;

}  // namespace

// Bits: 1 InitInstance ran, 2 AfxGetApp is this DLL's object, 4 instance
// handle is the DLL's.
extern "C" __declspec(dllexport) int __cdecl FxDllState() { return theApp.m_state; }

// The DLL's own view of the application: its object and the program's name.
extern "C" __declspec(dllexport) const void* __cdecl FxDllApp() { return AfxGetApp(); }
extern "C" __declspec(dllexport) LPCWSTR __cdecl FxDllAppName() { return AfxGetAppName(); }

extern "C" __declspec(dllexport) int __cdecl FxDllMessageBox(LPCWSTR text) { return AfxMessageBox(text, MB_OK); }
