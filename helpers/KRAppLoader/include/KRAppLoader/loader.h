// The application loader: started at log-on, it reads krapldrcfg.pif beside
// itself, waits until the configured delay has passed since its own start and
// starts the program the file names (the panel). Its only output is one
// error box.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr wchar_t kLoaderConfigName[] = L"krapldrcfg.pif";
constexpr wchar_t kLoaderCaption[] = L"KRAppLoader";
constexpr wchar_t kLoaderFailureText[] = L"The specified file cannot be executed due to \nintialization fail.";

// CreateProcessW takes at most this many characters of command line,
// terminator included.
constexpr size_t kMaxLoaderCommandLine = 32767;

struct LoaderConfig {
    std::wstring programPath;  // the loader's folder followed by the file's path
    std::wstring argumentWord;
    int32_t firstNumber = 0;
    uint32_t delayMs = 0;
    int32_t secondNumber = 0;
};

enum class ConfigRead {
    Ok,
    NotOpened,
    // Shorter than its counts say, an empty program path, or a command line
    // CreateProcessW cannot take.
    Damaged,
};

// Reads folder + krapldrcfg.pif (folder ends with a backslash or is empty).
// The file is made normal to be opened and read-only again on every way out.
// Counts are checked against the file's size before anything is allocated;
// bytes after the second number are ignored.
ConfigRead ReadLoaderConfig(const std::wstring& folder, LoaderConfig* config);

// "<programPath> -<word>,<first>,<second>", the path unquoted.
std::wstring LoaderCommandLine(const LoaderConfig& config);

// The file CreateProcessW is told to start for a program path: the path with
// ".exe" appended when its file name has no extension, as the system's search
// would have done for the path at the head of the command line.
std::wstring ProgramFileToStart(const std::wstring& programPath);

// The folder of the running program's file, with its final backslash.
std::wstring LoaderFolder();

// What the loader does to the system, apart from reading its file.
class LoaderPlatform {
public:
    virtual ~LoaderPlatform() = default;
    virtual DWORD Ticks() = 0;
    virtual void Pause(DWORD ms) = 0;
    // Starts application with commandLine (inheriting handles, new console);
    // false when it could not be started.
    virtual bool Start(const std::wstring& application, const std::wstring& commandLine) = 0;
    virtual void ShowFailure() = 0;
};

// GetTickCount, Sleep, CreateProcessW and MessageBoxW.
class SystemLoaderPlatform : public LoaderPlatform {
public:
    DWORD Ticks() override;
    void Pause(DWORD ms) override;
    bool Start(const std::wstring& application, const std::wstring& commandLine) override;
    void ShowFailure() override;
};

// Reads the configuration of folder, waits until its delay has passed since
// startTick and starts the program. False (after the box) when the file
// cannot be read, is damaged, or the program does not start.
bool LaunchConfiguredProgram(const std::wstring& folder, DWORD startTick, LoaderPlatform& platform);

// The whole program for a folder: the box and 1 when its configuration file
// is missing, otherwise 0 when the program was started and 1 when not.
int RunLoader(const std::wstring& folder, LoaderPlatform& platform);
