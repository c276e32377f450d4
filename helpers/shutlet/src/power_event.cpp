/*
 * Waits for the installer window to close, then turns the argument text into one order and carries
 * it out through the actions interface. RunPowerEvent makes the decisions, and the system class
 * only forwards to Windows, so the sequence can run without touching the machine. Orders that end
 * the session or suspend enable the shutdown privilege first.
 */
#include "shutlet/power_event.h"

PowerOrder ParsePowerOrder(const wchar_t* arguments) {
    // Null is treated as empty text, which matches no order.
    const wchar_t* text = arguments ? arguments : L"";
    if (lstrcmpiW(text, L"-1") == 0) return PowerOrder::Restart;
    if (lstrcmpiW(text, L"-2") == 0) return PowerOrder::PowerOff;
    if (lstrcmpiW(text, L"-3") == 0) return PowerOrder::Suspend;
    if (lstrcmpiW(text, L"-?") == 0 || lstrcmpiW(text, L"-4") == 0) return PowerOrder::Help;
    return PowerOrder::None;
}

void EnableShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // The privilege's LUID is looked up at run time; if that fails, the token stays as it was.
    if (LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid))
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
}

// The null title matches a window of this class whatever its caption.
bool SystemPowerEventActions::InstallerWindowOpen() { return FindWindowW(kInstallerWindowClass, nullptr) != nullptr; }

void SystemPowerEventActions::Pause(DWORD ms) { Sleep(ms); }

// The leading :: selects the free function; without it the method would call itself endlessly.
void SystemPowerEventActions::EnableShutdownPrivilege() { ::EnableShutdownPrivilege(); }

void SystemPowerEventActions::EndSession(UINT flags) { ExitWindowsEx(flags, 0); }

void SystemPowerEventActions::SetPowerState(BOOL suspend, BOOL force) { SetSystemPowerState(suspend, force); }

void SystemPowerEventActions::ShowHelp(const wchar_t* text, const wchar_t* caption) {
    MessageBoxW(nullptr, text, caption, MB_OK);
}

int RunPowerEvent(const wchar_t* arguments, PowerEventActions& actions) {
    // Installers run this at their end: wait until their window is gone.
    do {
        // Pausing before the probe means even help appears after at least 100 ms.
        actions.Pause(100);
    } while (actions.InstallerWindowOpen());

    switch (ParsePowerOrder(arguments)) {
    case PowerOrder::Restart:
        actions.EnableShutdownPrivilege();
        actions.EndSession(EWX_REBOOT);
        break;
    case PowerOrder::PowerOff:
        actions.EnableShutdownPrivilege();
        actions.EndSession(EWX_POWEROFF);
        break;
    case PowerOrder::Suspend:
        actions.EnableShutdownPrivilege();
        actions.SetPowerState(TRUE, TRUE);
        break;
    case PowerOrder::Help:
        actions.ShowHelp(kHelpText, kHelpCaption);
        break;
    case PowerOrder::None:
        break;
    }
    return 0;
}
