// The set-up helper: run once by the installation with the panel's folder as
// its whole command line, it asks whether the panel is to start at log-on
// and switches start with the system on or off: the Run value on systems
// whose type code is below 16, the log-on task on the others.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

class CAutoRunObject;

constexpr wchar_t kBootcueCaption[] = L"Bootcue";
constexpr wchar_t kBootcueQuestion[] = L"Do you want to launch \"Halden Panel Ex\" on startup?";
// How long a task just asked for is waited for, and how often it is looked for.
constexpr DWORD kTaskWaitLimitMs = 5000;
constexpr DWORD kTaskPollMs = 100;

// The install folder from the command line: surrounding blanks and one pair
// of quotes around it removed, a final backslash added when missing. Empty
// when nothing is left.
std::wstring InstallFolderFromArguments(const wchar_t* arguments);

// What the helper does to the system.
class SetupSystem {
public:
    virtual ~SetupSystem() = default;
    // Makes sure the "Schedule" service runs; its answer is the service flag.
    virtual BOOL PrepareScheduler() = 0;
    // The question: true for any answer but Cancel.
    virtual bool AskStartWithSystem() = 0;
    virtual DWORD OsType() = 0;
    virtual std::wstring UserName() = 0;
    virtual int IsTaskThere(const std::wstring& taskName) = 0;
    virtual int CreateTask(const std::wstring& application, const std::wstring& taskName,
                           const std::wstring& account) = 0;
    virtual int DeleteTask(const std::wstring& taskName) = 0;
    virtual void WriteRunValue(const std::wstring& panelFolder) = 0;
    virtual void DeleteRunValue() = 0;
    virtual DWORD Ticks() = 0;
    virtual void Pause(DWORD ms) = 0;
};

// The configuration tool's start-with-the-system library, MessageBoxW,
// GetTickCount and Sleep.
class SystemSetup : public SetupSystem {
public:
    SystemSetup();
    ~SystemSetup() override;
    BOOL PrepareScheduler() override;
    bool AskStartWithSystem() override;
    DWORD OsType() override;
    std::wstring UserName() override;
    int IsTaskThere(const std::wstring& taskName) override;
    int CreateTask(const std::wstring& application, const std::wstring& taskName,
                   const std::wstring& account) override;
    int DeleteTask(const std::wstring& taskName) override;
    void WriteRunValue(const std::wstring& panelFolder) override;
    void DeleteRunValue() override;
    DWORD Ticks() override;
    void Pause(DWORD ms) override;

private:
    std::unique_ptr<CAutoRunObject> m_tasks;
};

// The whole program; returns its exit code, 0 in every case.
int RunBootcue(const wchar_t* arguments, SetupSystem& system);
