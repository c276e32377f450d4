// The loader's configuration reader over sound and damaged files, and its
// wait and start against a scripted clock.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "KRAppLoader/loader.h"

// The largest single allocation while g_tracking is set: a reader that trusts
// the counts of a short file asks for gigabytes here.
static bool g_tracking = false;
// Grows to the largest request seen while tracking is on and is not lowered here, so a test must
// zero it before each read it measures.
static size_t g_largest = 0;

// Replaces the global allocator of the whole test program, so the vectors and strings inside the
// reader are measured too. A request for 0 bytes becomes 1, since malloc(0) may return null and
// would then be reported as bad_alloc. Nothing in here may allocate through new, or it would call
// itself.
void* operator new(size_t size) {
    if (g_tracking && size > g_largest) g_largest = size;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The memory comes from malloc, so both forms of delete have to hand it to free; the compiler may
// call either one.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// Ends in a backslash because fixture names are appended to it directly.
const std::wstring kFixtures = std::wstring(HP_BUILD_DIR) + L"\\assets\\fixtures\\loader\\";
const std::wstring kInstalledConfig = std::wstring(HP_BUILD_DIR) + L"\\assets\\helpers\\krapldrcfg.pif";

// Cuts each unit down to one char, so gtest prints readable text. This suits ASCII only: two
// strings that differ just in the upper bytes would compare equal.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// A folder with blanks of this test's own, holding one configuration file.
class ConfigFolder {
public:
    // The process id and a running number keep folders apart, both between test programs running
    // at once and within one test that holds two, for example "hp loader test 4321.1\" and "hp
    // loader test 4321.2\". The closing backslash is needed because the reader appends the file
    // name directly to the folder.
    ConfigFolder() {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        static int made = 0;
        m_folder = std::wstring(temp) + L"hp loader test " + std::to_wstring(GetCurrentProcessId()) + L"." +
                   std::to_wstring(++made) + L"\\";
        CreateDirectoryW(m_folder.c_str(), nullptr);
    }
    // The order matters: a read-only file cannot be deleted, and a folder that is not empty cannot
    // be removed. A directory under the file's name is not removed by DeleteFileW, so a test that
    // makes one removes it itself.
    ~ConfigFolder() {
        SetFileAttributesW(file().c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(file().c_str());
        RemoveDirectoryW(m_folder.c_str());
    }
    const std::wstring& folder() const { return m_folder; }
    std::wstring file() const { return m_folder + kLoaderConfigName; }
    bool Take(const std::wstring& source) {
        // CopyFileW cannot overwrite a read-only file, and an earlier read leaves it so. On the
        // first call there is no file yet and this failure is ignored.
        SetFileAttributesW(file().c_str(), FILE_ATTRIBUTE_NORMAL);
        return CopyFileW(source.c_str(), file().c_str(), FALSE) != FALSE;
    }
    bool ReadOnly() const {
        DWORD a = GetFileAttributesW(file().c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set, so without the first check a missing file
        // would count as read-only.
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
    }

private:
    std::wstring m_folder;
};

// A failed query leaves the data zeroed and so gives size 0.
uint64_t FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

struct ReadCase {
    const wchar_t* file;  // in the fixtures, or null for the installed one
    ConfigRead result;
    const wchar_t* line;  // the command line after the folder, when Ok
    uint32_t delay;
};

const ReadCase kReadCases[] = {
    {nullptr, ConfigRead::Ok, L"HaldenPanel2.exe -AutoRun,0,0", 5000},
    {L"example.pif", ConfigRead::Ok, L"HaldenPanel2.exe -X,1,2", 5000},
    {L"extra_byte.pif", ConfigRead::Ok, L"HaldenPanel2.exe -X,1,2", 5000},
    {L"signed.pif", ConfigRead::Ok, L"HaldenPanel2.exe -AutoRun,-1,-2147483648", 0},
    {L"empty_word.pif", ConfigRead::Ok, L"HaldenPanel2.exe -,3,4", 0},
    {L"sub_folder.pif", ConfigRead::Ok, L"Sub Folder\\Recorder Copy.exe -AutoRun,5,6", 0},
    {L"missing_program.pif", ConfigRead::Ok, L"NotThere.exe -AutoRun,0,0", 0},
    {L"no_extension.pif", ConfigRead::Ok, L"HaldenPanel2 -AutoRun,7,8", 0},
    {L"empty.pif", ConfigRead::Damaged, nullptr, 0},
    {L"cut_in_n.pif", ConfigRead::Damaged, nullptr, 0},
    {L"cut_after_n.pif", ConfigRead::Damaged, nullptr, 0},
    {L"cut_in_path.pif", ConfigRead::Damaged, nullptr, 0},
    {L"cut_in_numbers.pif", ConfigRead::Damaged, nullptr, 0},
    {L"cut_last_byte.pif", ConfigRead::Damaged, nullptr, 0},
    {L"huge_n.pif", ConfigRead::Damaged, nullptr, 0},
    {L"huge_m.pif", ConfigRead::Damaged, nullptr, 0},
    {L"empty_path.pif", ConfigRead::Damaged, nullptr, 0},
    {L"long_line.pif", ConfigRead::Damaged, nullptr, 0},
};

TEST(LoaderConfig, FixturesReadOrDamagedWithinTheirSizeAndLeftReadOnly) {
    // One folder serves all cases, so each Take also replaces a file that the case before left
    // read-only.
    ConfigFolder dir;
    for (const ReadCase& c : kReadCases) {
        std::wstring source = c.file ? kFixtures + c.file : kInstalledConfig;
        SCOPED_TRACE(Narrow(source));
        ASSERT_TRUE(dir.Take(source));
        // Twice: the second time the file is read-only from the first.
        for (int pass = 0; pass < 2; ++pass) {
            LoaderConfig config;
            // A marker: the reader assigns the caller's config only after the whole record has
            // passed, so a damaged file must leave this word in place.
            config.argumentWord = L"untouched";
            g_largest = 0;
            // Tracking covers the read alone, which keeps the allocations of gtest and of the
            // comparisons below out of the figure.
            g_tracking = true;
            ConfigRead result = ReadLoaderConfig(dir.folder(), &config);
            g_tracking = false;
            EXPECT_EQ(result, c.result) << "pass " << pass;
            // The limit follows the real file size, not the counts stored in it. With 54 bytes and
            // a folder of 60 characters it is 4 * 114 + 256 = 712 bytes, while a count of
            // 0x40000000 units allocated unchecked would ask for 2 GB.
            EXPECT_LE(g_largest, 4 * (FileSize(source) + dir.folder().size()) + 256) << "pass " << pass;
            EXPECT_TRUE(dir.ReadOnly()) << "pass " << pass;
            if (c.line) {
                EXPECT_EQ(Narrow(LoaderCommandLine(config)), Narrow(dir.folder() + c.line));
                EXPECT_EQ(config.delayMs, c.delay);
            } else {
                EXPECT_EQ(Narrow(config.argumentWord), "untouched") << "a damaged file changed the result";
            }
        }
    }
}

TEST(LoaderConfig, MissingOrLockedFileIsNotOpenedAndStaysReadOnly) {
    ConfigFolder dir;
    LoaderConfig config;
    EXPECT_EQ(ReadLoaderConfig(dir.folder(), &config), ConfigRead::NotOpened);

    ASSERT_TRUE(dir.Take(kFixtures + L"example.pif"));
    // The holder shares reading and writing, but the reader opens with share mode 0 and so fails
    // as long as any other handle is open for reading.
    HANDLE holder = CreateFileW(dir.file().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadLoaderConfig(dir.folder(), &config), ConfigRead::NotOpened);
    // The reader's cleanup sets the attribute whenever the file exists, even if opening it failed.
    EXPECT_TRUE(dir.ReadOnly());
    CloseHandle(holder);
    EXPECT_EQ(ReadLoaderConfig(dir.folder(), &config), ConfigRead::Ok);

    // A folder of that name is not opened and not made read-only.
    ConfigFolder other;
    ASSERT_TRUE(CreateDirectoryW(other.file().c_str(), nullptr));
    EXPECT_EQ(ReadLoaderConfig(other.folder(), &config), ConfigRead::NotOpened);
    EXPECT_FALSE(other.ReadOnly());
    // Must go before the destructor runs, which could not remove the outer folder with this one
    // still inside.
    RemoveDirectoryW(other.file().c_str());
}

// A clock that moves only when the loader pauses.
class ScriptedPlatform : public LoaderPlatform {
public:
    DWORD clock = 0;
    int pauses = 0;
    bool startWorks = true;
    int failures = 0;
    std::vector<std::wstring> applications, lines;
    // Start fills the three vectors together, so one index means the same start in each.
    std::vector<DWORD> startTicks;

    DWORD Ticks() override { return clock; }
    // Advancing the clock here is what ends the loader's wait; with a fixed clock a delay above 0
    // would loop forever.
    void Pause(DWORD ms) override {
        ++pauses;
        clock += ms;
    }
    // Records the attempt before answering, so refused starts are counted as well.
    bool Start(const std::wstring& application, const std::wstring& commandLine) override {
        applications.push_back(application);
        lines.push_back(commandLine);
        startTicks.push_back(clock);
        return startWorks;
    }
    void ShowFailure() override { ++failures; }
};

TEST(LoaderLaunch, WaitsTheDelayAcrossATickWrapThenStartsTheNamedProgram) {
    ConfigFolder dir;
    ASSERT_TRUE(dir.Take(kFixtures + L"example.pif"));
    ScriptedPlatform p;
    // The clock begins at 0xFFFFF830 and reaches 0 after 2000 pauses of 1 ms. The start falls at
    // tick 3000, and 3000 - 0xFFFFF830 is 5000 in unsigned arithmetic.
    p.clock = 0xFFFFFFFFu - 1999;  // wraps 2000 ms into the wait
    DWORD start = p.clock;
    EXPECT_TRUE(LaunchConfiguredProgram(dir.folder(), start, p));
    ASSERT_EQ(p.lines.size(), 1u);
    EXPECT_EQ(p.startTicks[0] - start, 5000u);
    EXPECT_EQ(Narrow(p.applications[0]), Narrow(dir.folder() + L"HaldenPanel2.exe"));
    EXPECT_EQ(Narrow(p.lines[0]), Narrow(dir.folder() + L"HaldenPanel2.exe -X,1,2"));
    EXPECT_EQ(p.failures, 0);
}

// The command line keeps the path as the file gives it; the file started is
// the one the system would find for that path at the head of the line.
TEST(LoaderLaunch, ProgramNamedWithoutExtensionStartsItsExeFile) {
    ConfigFolder dir;
    ASSERT_TRUE(dir.Take(kFixtures + L"no_extension.pif"));
    ScriptedPlatform p;
    EXPECT_TRUE(LaunchConfiguredProgram(dir.folder(), p.Ticks(), p));
    ASSERT_EQ(p.applications.size(), 1u);
    EXPECT_EQ(Narrow(p.applications[0]), Narrow(dir.folder() + L"HaldenPanel2.exe"));
    EXPECT_EQ(Narrow(p.lines[0]), Narrow(dir.folder() + L"HaldenPanel2 -AutoRun,7,8"));
}

// Only a dot after the last separator of either kind counts, so the one in "Panel 2.1" does not
// stop ".exe" from being added, while "Halden.Panel" passes as a name with an extension.
TEST(LoaderLaunch, ExtensionAddedOnlyToAFileNameWithoutOne) {
    const struct {
        const wchar_t* path;
        const wchar_t* started;
    } cases[] = {
        {L"C:\\Panel\\HaldenPanel2", L"C:\\Panel\\HaldenPanel2.exe"},
        {L"C:\\Panel\\HaldenPanel2.exe", L"C:\\Panel\\HaldenPanel2.exe"},
        {L"C:\\Panel\\Tool.com", L"C:\\Panel\\Tool.com"},
        {L"C:\\Panel 2.1\\HaldenPanel2", L"C:\\Panel 2.1\\HaldenPanel2.exe"},
        {L"C:\\Panel 2.1/Sub Folder/Recorder Copy", L"C:\\Panel 2.1/Sub Folder/Recorder Copy.exe"},
        {L"C:\\Panel\\Halden.Panel", L"C:\\Panel\\Halden.Panel"},
        {L"HaldenPanel2", L"HaldenPanel2.exe"},
    };
    for (const auto& c : cases) EXPECT_EQ(Narrow(c.started), Narrow(ProgramFileToStart(c.path))) << Narrow(c.path);
}

TEST(LoaderLaunch, DelayZeroStartsAfterOnePause) {
    ConfigFolder dir;
    ASSERT_TRUE(dir.Take(kFixtures + L"signed.pif"));
    ScriptedPlatform p;
    EXPECT_TRUE(LaunchConfiguredProgram(dir.folder(), p.Ticks(), p));
    // The loop pauses before it compares, so even a delay of 0 costs one pause.
    EXPECT_EQ(p.pauses, 1);
    EXPECT_EQ(p.lines.size(), 1u);
}

TEST(LoaderLaunch, DelayCountsFromTheGivenStartNotFromTheRead) {
    ConfigFolder dir;
    ASSERT_TRUE(dir.Take(kFixtures + L"example.pif"));
    ScriptedPlatform p;
    p.clock = 7000;  // the loader started 4000 ms ago
    EXPECT_TRUE(LaunchConfiguredProgram(dir.folder(), 3000, p));
    ASSERT_EQ(p.startTicks.size(), 1u);
    // Of the 5000 ms, 4000 had passed at tick 7000, so 1000 pauses remain and the start comes at
    // 3000 + 5000 = 8000.
    EXPECT_EQ(p.startTicks[0], 8000u);
}

TEST(LoaderLaunch, FailuresShowTheBoxOnceAndStartNothing) {
    struct Case {
        const wchar_t* file;
        bool startWorks;
        // Attempts, not successes: a damaged file fails before Start is called, while a missing
        // program is found out only by the one refused Start.
        size_t starts;
    };
    const Case cases[] = {
        {L"cut_in_path.pif", true, 0},
        {L"long_line.pif", true, 0},
        {L"missing_program.pif", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.file));
        ConfigFolder dir;
        ASSERT_TRUE(dir.Take(kFixtures + c.file));
        ScriptedPlatform p;
        p.startWorks = c.startWorks;
        EXPECT_FALSE(LaunchConfiguredProgram(dir.folder(), 0, p));
        EXPECT_EQ(p.failures, 1);
        EXPECT_EQ(p.lines.size(), c.starts);
    }
}

TEST(LoaderRun, ExitCodes) {
    ConfigFolder dir;
    ScriptedPlatform missing;
    EXPECT_EQ(RunLoader(dir.folder(), missing), 1);
    EXPECT_EQ(missing.failures, 1);
    EXPECT_TRUE(missing.lines.empty());

    ASSERT_TRUE(dir.Take(kFixtures + L"signed.pif"));
    ScriptedPlatform ok;
    EXPECT_EQ(RunLoader(dir.folder(), ok), 0);
    EXPECT_EQ(ok.failures, 0);

    ScriptedPlatform refused;
    refused.startWorks = false;
    // The box is shown where the failure occurs and RunLoader only turns the result into an exit
    // code, so the count stays at one.
    EXPECT_EQ(RunLoader(dir.folder(), refused), 1);
    EXPECT_EQ(refused.failures, 1);

    // A folder of that name is no configuration file.
    ConfigFolder other;
    CreateDirectoryW(other.file().c_str(), nullptr);
    ScriptedPlatform folder;
    EXPECT_EQ(RunLoader(other.folder(), folder), 1);
    EXPECT_EQ(folder.failures, 1);
    RemoveDirectoryW(other.file().c_str());
}

}  // namespace
