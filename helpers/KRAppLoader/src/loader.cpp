#include "KRAppLoader/loader.h"

#include <cwchar>
#include <vector>

#include "common_ui/helpers.h"

namespace {

// The file's handle and attributes for the time of one read.
class OpenConfig {
public:
    explicit OpenConfig(const std::wstring& path) : m_path(path) {
        // A folder of that name keeps its attributes (and is not opened).
        DWORD attributes = GetFileAttributesW(m_path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
        m_isFile = true;
        SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
        m_file = CreateFileW(m_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        LARGE_INTEGER size = {};
        if (m_file != INVALID_HANDLE_VALUE && GetFileSizeEx(m_file, &size)) m_left = static_cast<uint64_t>(size.QuadPart);
    }
    ~OpenConfig() {
        if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
        if (m_isFile) SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    OpenConfig(const OpenConfig&) = delete;
    OpenConfig& operator=(const OpenConfig&) = delete;

    bool opened() const { return m_file != INVALID_HANDLE_VALUE; }
    // Bytes not read yet, by the size the file had when it was opened.
    uint64_t left() const { return m_left; }

    bool Read(void* out, size_t bytes) {
        if (bytes > m_left) return false;
        auto* p = static_cast<BYTE*>(out);
        while (bytes) {
            DWORD chunk = bytes > 0x10000 ? 0x10000 : static_cast<DWORD>(bytes);
            DWORD got = 0;
            if (!ReadFile(m_file, p, chunk, &got, nullptr) || got == 0) return false;
            p += got;
            bytes -= got;
            m_left -= got;
        }
        return true;
    }

    template <class T>
    bool ReadValue(T* value) { return Read(value, sizeof *value); }

    // count UTF-16 units appended to text.
    bool ReadUnits(uint32_t count, std::wstring* text) {
        std::vector<wchar_t> units(count);
        if (count && !Read(units.data(), count * sizeof(wchar_t))) return false;
        text->append(units.begin(), units.end());
        return true;
    }

private:
    std::wstring m_path;
    bool m_isFile = false;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    uint64_t m_left = 0;
};

// The fewest characters the line adds to path and word: " -" and ",0,0".
constexpr size_t kCommandLineLeast = 6;

}  // namespace

ConfigRead ReadLoaderConfig(const std::wstring& folder, LoaderConfig* config) {
    OpenConfig file(folder + kLoaderConfigName);
    if (!file.opened()) return ConfigRead::NotOpened;

    uint32_t pathUnits = 0;
    if (!file.ReadValue(&pathUnits) || pathUnits == 0) return ConfigRead::Damaged;
    // The path, then m: both must be in the file, and the line they make
    // must fit CreateProcessW, before the path is allocated.
    if (file.left() < static_cast<uint64_t>(pathUnits) * 2 + 4) return ConfigRead::Damaged;
    if (folder.size() + pathUnits + kCommandLineLeast >= kMaxLoaderCommandLine) return ConfigRead::Damaged;
    LoaderConfig read;
    read.programPath = folder;
    if (!file.ReadUnits(pathUnits, &read.programPath)) return ConfigRead::Damaged;

    uint32_t wordUnits = 0;
    if (!file.ReadValue(&wordUnits)) return ConfigRead::Damaged;
    if (file.left() < static_cast<uint64_t>(wordUnits) * 2 + 12) return ConfigRead::Damaged;
    if (read.programPath.size() + wordUnits + kCommandLineLeast >= kMaxLoaderCommandLine) return ConfigRead::Damaged;
    if (!file.ReadUnits(wordUnits, &read.argumentWord)) return ConfigRead::Damaged;

    if (!file.ReadValue(&read.firstNumber) || !file.ReadValue(&read.delayMs) || !file.ReadValue(&read.secondNumber))
        return ConfigRead::Damaged;
    if (LoaderCommandLine(read).size() >= kMaxLoaderCommandLine) return ConfigRead::Damaged;
    *config = std::move(read);
    return ConfigRead::Ok;
}

std::wstring LoaderCommandLine(const LoaderConfig& config) {
    wchar_t numbers[32];
    swprintf(numbers, 32, L",%d,%d", static_cast<int>(config.firstNumber), static_cast<int>(config.secondNumber));
    return config.programPath + L" -" + config.argumentWord + numbers;
}

std::wstring ProgramFileToStart(const std::wstring& programPath) {
    const size_t separator = programPath.find_last_of(L"\\/");
    const size_t name = separator == std::wstring::npos ? 0 : separator + 1;
    if (programPath.find(L'.', name) != std::wstring::npos) return programPath;
    return programPath + L".exe";
}

std::wstring LoaderFolder() {
    // The module path, not the command line: whatever started the loader
    // may spell its name in any case or leave the folder out.
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return L"";
        if (n < path.size()) {
            std::wstring file(path.data(), n);
            size_t slash = file.find_last_of(L'\\');
            return slash == std::wstring::npos ? L"" : file.substr(0, slash + 1);
        }
        path.resize(path.size() * 2);
    }
}

DWORD SystemLoaderPlatform::Ticks() { return GetTickCount(); }

void SystemLoaderPlatform::Pause(DWORD ms) { Sleep(ms); }

bool SystemLoaderPlatform::Start(const std::wstring& application, const std::wstring& commandLine) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    SECURITY_ATTRIBUTES processAttributes = {sizeof processAttributes, nullptr, TRUE};
    SECURITY_ATTRIBUTES threadAttributes = {sizeof threadAttributes, nullptr, TRUE};
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    PROCESS_INFORMATION process = {};
    // The application name is given, so that a path with blanks cannot be
    // taken for a shorter program ("C:\Program.exe").
    if (!CreateProcessW(application.c_str(), line.data(), &processAttributes, &threadAttributes, TRUE,
                        CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void SystemLoaderPlatform::ShowFailure() { MessageBoxW(nullptr, kLoaderFailureText, kLoaderCaption, MB_OK | MB_ICONERROR); }

bool LaunchConfiguredProgram(const std::wstring& folder, DWORD startTick, LoaderPlatform& platform) {
    LoaderConfig config;
    if (ReadLoaderConfig(folder, &config) != ConfigRead::Ok) {
        platform.ShowFailure();
        return false;
    }
    std::wstring commandLine = LoaderCommandLine(config);
    // Unsigned difference: a wrap of the tick counter is harmless.
    do {
        platform.Pause(1);
    } while (platform.Ticks() - startTick < config.delayMs);
    if (!platform.Start(ProgramFileToStart(config.programPath), commandLine)) {
        platform.ShowFailure();
        return false;
    }
    return true;
}

int RunLoader(const std::wstring& folder, LoaderPlatform& platform) {
    if (GetFileDosDateTime(folder + kLoaderConfigName) == -1) {
        platform.ShowFailure();
        return 1;
    }
    DWORD start = platform.Ticks();
    return LaunchConfiguredProgram(folder, start, platform) ? 0 : 1;
}
