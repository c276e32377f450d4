// The power event tool: after any installer window of the class
// "InstallShield_Win" has gone, restarts, powers off or suspends the machine
// on its command-line order, or shows its help.
#pragma once

#include <windows.h>

constexpr wchar_t kInstallerWindowClass[] = L"InstallShield_Win";
constexpr wchar_t kHelpCaption[] = L"PowerEvent Help";
constexpr wchar_t kHelpText[] =
    L"Welcom to Use Power Event Utility.\n\nFormat Define:\nC:\\shutlet.exe -X\n\n"
    L"-1: Power Reboot\t\t-2: Power Shutdown\n-3: Power Suspend\t\t-4: Help";

enum class PowerOrder { None, Restart, PowerOff, Suspend, Help };

// The whole argument text, compared without regard to case: "-1", "-2",
// "-3", and "-?" or "-4" (the help names "-4"); anything else is no order.
PowerOrder ParsePowerOrder(const wchar_t* arguments);

// Enables the process's shutdown privilege; results are not checked.
void EnableShutdownPrivilege();

// What the tool does to the system.
class PowerEventActions {
public:
    virtual ~PowerEventActions() = default;
    virtual bool InstallerWindowOpen() = 0;
    virtual void Pause(DWORD ms) = 0;
    virtual void EnableShutdownPrivilege() = 0;
    virtual void EndSession(UINT flags) = 0;
    virtual void SetPowerState(BOOL suspend, BOOL force) = 0;
    virtual void ShowHelp(const wchar_t* text, const wchar_t* caption) = 0;
};

// FindWindowW, Sleep, the token, ExitWindowsEx, SetSystemPowerState and
// MessageBoxW.
class SystemPowerEventActions : public PowerEventActions {
public:
    bool InstallerWindowOpen() override;
    void Pause(DWORD ms) override;
    void EnableShutdownPrivilege() override;
    void EndSession(UINT flags) override;
    void SetPowerState(BOOL suspend, BOOL force) override;
    void ShowHelp(const wchar_t* text, const wchar_t* caption) override;
};

// The whole program: waits for the installer window to go (however long it
// stays), then carries out the order. Returns the exit code, 0.
int RunPowerEvent(const wchar_t* arguments, PowerEventActions& actions);
