// Helpers of the class library's tests: message pumping, the process's GDI
// object count, and reading message boxes the way a user sees them.
#pragma once
#include <fx/fx.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace fxtest {

// Dispatches this thread's messages until done() or the time-out (ms).
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);

// GDI objects that exist in this process, as the system counts them:
// GetGuiResources where it works; under Wine (where it answers 0) the live
// entries of the GDI handle table that the PEB points to.
long GdiObjectCount();

// A message box (class "#32770") of process pid, as seen on the screen.
struct SeenBox {
    HWND hwnd = nullptr;
    std::wstring caption;
    std::wstring text;
    HWND owner = nullptr;
};

// The visible message box of process pid whose text contains `contains` (or
// whose caption is `contains`), as seen now; hwnd null when there is none.
enum class BoxMatch { kText, kCaption };
SeenBox FindBox(DWORD pid, const std::wstring& contains, BoxMatch match = BoxMatch::kText);

// Waits for a visible message box of process pid whose text contains
// `contains` (or whose caption is `contains`), reads it, and presses OK.
// Runs on its own thread; Join() gives what it saw.
class BoxReader {
public:
    using Match = BoxMatch;
    static constexpr Match kText = BoxMatch::kText;
    static constexpr Match kCaption = BoxMatch::kCaption;
    BoxReader(DWORD pid, std::wstring contains, DWORD timeoutMs = 10000, Match match = kText);
    ~BoxReader();
    SeenBox Join();

private:
    std::thread thread_;
    SeenBox seen_;
};

// Starts a test program (beside this one) with the arguments.
HANDLE StartApp(const std::wstring& args, DWORD* pid = nullptr, const wchar_t* program = L"fx_test_app.exe");

std::wstring ProgramFolder();

}  // namespace fxtest
