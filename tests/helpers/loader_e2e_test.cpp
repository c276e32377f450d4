// The installed application loader end to end: copies of its layout in
// folders with blanks, a recorder standing in for the configured program.
#include <gtest/gtest.h>
#include <test_support/files.h>
#include <test_support/msgbox.h>
#include <test_support/process.h>

#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

const std::wstring kInstalled = L"C:\\Program Files\\Korvane\\HaldenPanel2\\";
// The blanks are deliberate: they put every unquoted command line below to the test.
const std::wstring kRoot = L"C:\\hp loader e2e";
const std::wstring kRecorder = std::wstring(HP_BUILD_DIR) + L"\\tests\\helpers\\helpers_recorder.exe";
const std::wstring kFixtures = std::wstring(HP_BUILD_DIR) + L"\\assets\\fixtures\\loader\\";
// Compared character by character with the box, so the spelling and the line break both count.
const char kFailureText[] = "The specified file cannot be executed due to \nintialization fail.";

// 100 ns units of FILETIME.
constexpr long long kMs = 10000;
// GetTickCount's whole milliseconds against the exact creation times.
constexpr long long kClockSlack = 20 * kMs;

using test_support::Narrow;

// The time is in FILETIME units, directly comparable with CreatedAt.
struct Record {
    long long created = 0;
    std::string cmd;
};

// The recorder's lines: "created=<FILETIME> cmd=<command line>".
std::vector<Record> Records(const std::wstring& log) {
    std::vector<Record> out;
    std::istringstream in(test_support::ReadText(log));
    std::string line;
    while (std::getline(in, line)) {
        Record r;
        size_t cmd = line.find(" cmd=");
        // Lines without both marks are skipped, such as one read while only its start was written.
        if (line.compare(0, 8, "created=") != 0 || cmd == std::string::npos) continue;
        // For "created=123 cmd=a b" the mark is found at 11: the number is the 3 characters from
        // 8, and the command line starts at 16. The first mark counts, so a later " cmd=" stays
        // part of the command line.
        r.created = std::stoll(line.substr(8, cmd - 8));
        r.cmd = line.substr(cmd + 5);
        out.push_back(r);
    }
    return out;
}

long long CreatedAt(HANDLE process) {
    FILETIME created = {}, ended = {}, kernel = {}, user = {};
    GetProcessTimes(process, &created, &ended, &kernel, &user);
    return static_cast<long long>((static_cast<unsigned long long>(created.dwHighDateTime) << 32) |
                                  created.dwLowDateTime);
}

// Starts application with exactly this command line, in cwd.
HANDLE StartLine(const std::wstring& application, const std::wstring& line, const std::wstring& cwd) {
    // A writable copy, because CreateProcessW may change the command line in place.
    std::vector<wchar_t> text(line.begin(), line.end());
    text.push_back(0);
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(application.c_str(), text.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(), &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// The loader does not wait for what it starts: the recorder's lines come a
// little later.
std::vector<Record> RecordsAtLeast(const std::wstring& log, size_t count) {
    std::vector<Record> records;
    // After 20 s the last reading is returned even if it is too short, and it may hold more than
    // count lines. Callers therefore check the size themselves.
    test_support::WaitFor([&] { return (records = Records(log)).size() >= count; }, 20000, false);
    return records;
}

DWORD ExitCodeAfterEnd(HANDLE process) {
    DWORD code = 0xFFFFFFFF;
    if (WaitForSingleObject(process, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
    return code;
}

bool ReadOnly(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    // A missing file gives INVALID_FILE_ATTRIBUTES, which has all bits set and would otherwise
    // pass as read-only.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

// The fixture owns what the tests create: Layout notes each folder and Loader each process handle,
// and TearDown deals with both. Tests must not close a handle they got from Loader.
class LoaderE2E : public testing::Test {
protected:
    std::vector<std::wstring> layouts;
    std::vector<HANDLE> processes;

    void SetUp() override {
        ASSERT_TRUE(test_support::Exists(kInstalled + L"KRAppLoader.exe")) << "the system is not installed";
        // Removes what an interrupted run may have left, before the root is made anew.
        Clean();
        CreateDirectoryW(kRoot.c_str(), nullptr);
    }

    void TearDown() override {
        // Processes go first, since the file of a running program cannot be deleted.
        for (HANDLE& p : processes) test_support::EndProcess(p);
        Clean();
    }

    // The tests expect a configuration to be read-only after a run, and Windows refuses to delete
    // such a file, so the attribute is reset first. For a folder without a configuration, or one
    // already removed, that call just fails. Folders stay in the list, so this can be called
    // repeatedly.
    void Clean() {
        for (const std::wstring& folder : layouts)
            SetFileAttributesW((folder + L"krapldrcfg.pif").c_str(), FILE_ATTRIBUTE_NORMAL);
        test_support::RemoveTree(kRoot);
    }

    // kRoot\<name>\ with the installed loader, the configuration (none when
    // empty) and the recorder as HaldenPanel2.exe.
    std::wstring Layout(const std::wstring& name, const std::wstring& config) {
        // The path ends in a backslash, so callers append file names directly. The root must
        // exist, as only one level is created.
        std::wstring folder = kRoot + L"\\" + name + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        layouts.push_back(folder);
        EXPECT_TRUE(CopyFileW((kInstalled + L"KRAppLoader.exe").c_str(), (folder + L"KRAppLoader.exe").c_str(), FALSE));
        if (!config.empty()) {
            EXPECT_TRUE(CopyFileW(config.c_str(), (folder + L"krapldrcfg.pif").c_str(), FALSE)) << Narrow(config);
        }
        EXPECT_TRUE(CopyFileW(kRecorder.c_str(), (folder + L"HaldenPanel2.exe").c_str(), FALSE));
        return folder;
    }

    // A failed start is reported here and gives null, which the caller must still check before
    // using the handle.
    HANDLE Loader(const std::wstring& folder, const std::wstring& line, const std::wstring& cwd) {
        HANDLE p = StartLine(folder + L"KRAppLoader.exe", line, cwd);
        EXPECT_NE(p, nullptr) << Narrow(line);
        if (p) processes.push_back(p);
        return p;
    }

    // The loader of folder started from the task's command line and ended
    // with 0: what the program it started recorded in log (one line).
    std::vector<Record> OneStartByTheTask(const std::wstring& folder, const std::wstring& log) {
        HANDLE loader = Loader(folder, L"\"" + folder + L"KRAppLoader.exe\" -AutoRun", folder);
        if (!loader) return {};
        EXPECT_EQ(ExitCodeAfterEnd(loader), 0u);
        // Waits for one line, then requires exactly one, which also catches a second start already
        // recorded.
        std::vector<Record> records = RecordsAtLeast(log, 1);
        EXPECT_EQ(records.size(), 1u);
        // The loader has ended, but its creation time can still be read because the fixture holds
        // its handle open.
        for (Record& r : records) EXPECT_GE(r.created, CreatedAt(loader));
        return records;
    }
};

TEST_F(LoaderE2E, InstalledConfigurationStartsTheProgramAfterFiveSecondsHoweverTheLoaderIsCalled) {
    struct Case {
        const wchar_t* name;
        std::wstring line;  // after the folder
        std::wstring cwd;
    };
    // The Run value's quoted form, the task's unquoted one, and a name in
    // another case from another current folder.
    std::vector<Case> cases = {
        {L"Halden Panel A", L"KRAppLoader.exe\" \"-AutoRun 5000\"", L""},
        {L"Halden Panel B", L"KRAppLoader.exe -AutoRun", L""},
        {L"Halden Panel C", L"krapploader.exe -AutoRun", kRoot},
    };
    const std::wstring config = std::wstring(HP_BUILD_DIR) + L"\\assets\\helpers\\krapldrcfg.pif";
    std::vector<std::wstring> folders;
    std::vector<HANDLE> loaders;
    // All three wait at once.
    for (const Case& c : cases) {
        std::wstring folder = Layout(c.name, config);
        // A rest that ends in a quote needs the opening quote before the folder. Case A becomes
        // "C:\hp loader e2e\Halden Panel A\KRAppLoader.exe" "-AutoRun 5000", while B and C stay
        // unquoted although their paths contain blanks.
        std::wstring line = (c.line.back() == L'"' ? L"\"" : L"") + folder + c.line;
        folders.push_back(folder);
        // A null from a failed start is stored too, so the index stays in step with cases and
        // folders.
        loaders.push_back(Loader(folder, line, c.cwd.empty() ? folder : c.cwd));
    }
    // Checking one after the other loses nothing: the times compared are creation times, whenever
    // they are read.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(Narrow(cases[i].name));
        ASSERT_NE(loaders[i], nullptr);
        EXPECT_EQ(ExitCodeAfterEnd(loaders[i]), 0u);
        std::vector<Record> records = RecordsAtLeast(folders[i] + L"HaldenPanel2.log", 1);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].cmd, Narrow(folders[i] + L"HaldenPanel2.exe -AutoRun,0,0"));
        // 5000 ms is 50,000,000 units and the slack 200,000, so a gap from 49,800,000 units, or
        // 4.98 s, is accepted.
        EXPECT_GE(records[0].created - CreatedAt(loaders[i]), 5000 * kMs - kClockSlack);
        EXPECT_TRUE(ReadOnly(folders[i] + L"krapldrcfg.pif"));
    }
}

TEST_F(LoaderE2E, DelayZeroSignedNumbersAndAReadOnlyFileReadAgain) {
    std::wstring folder = Layout(L"Halden Panel", kFixtures + L"signed.pif");
    // The second run has to read the file that the first left read-only. The recorder appends to
    // the same log, so run 2 expects two lines and looks at the last.
    for (size_t run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        HANDLE loader = Loader(folder, L"\"" + folder + L"KRAppLoader.exe\"", folder);
        ASSERT_NE(loader, nullptr);
        EXPECT_EQ(ExitCodeAfterEnd(loader), 0u);
        EXPECT_TRUE(ReadOnly(folder + L"krapldrcfg.pif"));
        std::vector<Record> records = RecordsAtLeast(folder + L"HaldenPanel2.log", run);
        ASSERT_EQ(records.size(), run);
        // These values show that the sign survives: -1 handled as unsigned would appear as
        // 4294967295, and -2147483648 is the lowest 32-bit integer.
        EXPECT_EQ(records.back().cmd, Narrow(folder + L"HaldenPanel2.exe -AutoRun,-1,-2147483648"));
        // Only the order is checked here, with no upper limit on the delay.
        EXPECT_GE(records.back().created, CreatedAt(loader));
    }
}

// The command line stays unquoted; the program is still the named one, not
// a shorter path cut at a blank.
TEST_F(LoaderE2E, PathWithBlanksStartsTheNamedProgramNotAShorterOne) {
    std::wstring folder = Layout(L"Halden Panel", kFixtures + L"sub_folder.pif");
    CreateDirectoryW((folder + L"Sub Folder").c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(kRecorder.c_str(), (folder + L"Sub Folder\\Recorder Copy.exe").c_str(), FALSE));
    // The decoy. When an unquoted path is all CreateProcessW gets, it tries the part before each
    // blank, and "C:\hp loader e2e\Halden" plus .exe comes before the full path.
    ASSERT_TRUE(CopyFileW(kRecorder.c_str(), (kRoot + L"\\Halden.exe").c_str(), FALSE));
    std::vector<Record> records = OneStartByTheTask(folder, folder + L"Sub Folder\\Recorder Copy.log");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].cmd, Narrow(folder + L"Sub Folder\\Recorder Copy.exe -AutoRun,5,6"));
    // The recorder names its log after its own file, so a started decoy would have left Halden.log
    // beside itself.
    EXPECT_FALSE(test_support::Exists(kRoot + L"\\Halden.log"));
}

// A program named without its extension (in a folder whose name has a dot)
// starts as its .exe file; its command line keeps the name as configured.
TEST_F(LoaderE2E, ProgramNamedWithoutExtensionStarts) {
    // The dot in the folder name matters: a search for a dot through the whole path would take
    // ".1\HaldenPanel2" for an extension.
    std::wstring folder = Layout(L"Halden Panel 2.1", kFixtures + L"no_extension.pif");
    // The log is still HaldenPanel2.log, because the recorder derives it from its module path and
    // not from the command line.
    std::vector<Record> records = OneStartByTheTask(folder, folder + L"HaldenPanel2.log");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].cmd, Narrow(folder + L"HaldenPanel2 -AutoRun,7,8"));
}

TEST_F(LoaderE2E, MissingOrDamagedConfigurationOrProgramShowTheBoxAndEndWithOne) {
    const wchar_t* const configs[] = {nullptr, L"cut_in_path.pif", L"huge_n.pif", L"long_line.pif",
                                      L"missing_program.pif"};
    for (const wchar_t* config : configs) {
        SCOPED_TRACE(config ? Narrow(config) : "no configuration");
        // The null entry becomes an empty text, for which Layout copies no configuration.
        std::wstring folder = Layout(L"Halden Panel", config ? kFixtures + config : L"");
        HANDLE loader = Loader(folder, L"\"" + folder + L"KRAppLoader.exe\" \"-AutoRun 5000\"", folder);
        ASSERT_NE(loader, nullptr);
        std::wstring text;
        HWND box = nullptr;
        // The box is looked for by process id, so one from another program is not mistaken for it.
        ASSERT_TRUE(test_support::WaitFor(
            [&] { return (box = test_support::FindMessageBox(GetProcessId(loader), &text)) != nullptr; }, 30000,
            false));
        EXPECT_EQ(Narrow(test_support::BoxCaption(box)), "KRAppLoader");
        EXPECT_EQ(Narrow(text), kFailureText);
        // The loader waits in its box, so the exit code can be read only after this press.
        test_support::PressButton(box, IDOK);
        EXPECT_EQ(ExitCodeAfterEnd(loader), 1u);
        EXPECT_TRUE(Records(folder + L"HaldenPanel2.log").empty());
        // Even a damaged configuration is expected to be read-only afterwards; without one there
        // is nothing to check.
        if (config) {
            EXPECT_TRUE(ReadOnly(folder + L"krapldrcfg.pif"));
        }
        // Each pass uses the same folder name. A read-only configuration left here would make the
        // next copy fail, since CopyFileW does not overwrite such a file.
        Clean();
        // Clean removed the root as well, and the next Layout needs it.
        CreateDirectoryW(kRoot.c_str(), nullptr);
    }
}

}  // namespace
