// KvIoDll with the real stand-in driver: the service is installed from the
// driver file beside the program or above it, replaces a stale entry, serves
// the requests, is inherited by a child, and is removed again.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "board_control.h"
#include "driver_names.h"
#include "io_request.h"
#include "kvio_exports.h"
#include "smbus_types.h"
#include "test_support/files.h"
#include "test_support/process.h"

namespace {

// Build outputs as Windows paths (drive Z: is the root of the build machine).
std::wstring FromUnix(const char* path) {
    // Turns "/out/a.dll" into "Z:\out\a.dll". The path has to be absolute, and since each byte is
    // widened by itself, only ASCII paths come through intact.
    std::wstring w = L"Z:";
    for (const char* p = path; *p; ++p) w += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return w;
}

const std::wstring kDll = FromUnix(KVIO_TEST_DLL);
const std::wstring kClient = FromUnix(KVIO_TEST_CLIENT);
const std::wstring kDriver = FromUnix(KVIO_TEST_DRIVER);
const wchar_t kDriverFile[] = HP_DRIVER_FILE_64;
const wchar_t kService[] = HP_DRIVER_GUID;

using test_support::Narrow;

struct ClientRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::vector<std::string> lines;
    // Compares whole lines, so "handle=0" does not match a line such as "handle=052".
    bool Has(const std::string& line) const {
        for (const auto& l : lines)
            if (l == line) return true;
        return false;
    }
    std::string Text() const {
        std::string t;
        for (const auto& l : lines) t += l + "\n";
        return t;
    }
};

// Runs the client with its output on a pipe; returns every line it printed.
ClientRun RunClient(const std::wstring& exe, const std::wstring& args) {
    ClientRun run;
    // The limit of 180 seconds is longer than the 60 seconds the client may spend waiting for its
    // own child.
    test_support::Captured got = test_support::RunCaptured(exe, args, L"", 180000);
    run.exitCode = got.exitCode;
    const std::string& out = got.output;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        // A last line without a newline still counts; start then moves past the end and the loop
        // stops.
        if (end == std::string::npos) end = out.size();
        std::string l = out.substr(start, end - start);
        // The client's text-mode output ends lines with CR LF, and a CR left in place would defeat
        // the exact comparisons.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        run.lines.push_back(l);
        start = end + 1;
    }
    return run;
}

// Lines b follow a in the output (not necessarily next to each other).
bool InOrder(const ClientRun& run, const std::vector<std::string>& expected) {
    // at is the index of the next line still wanted, and it moves on only at a match. With a, b
    // expected, the output a, x, b passes and b, a stops at 1. A line listed twice in expected
    // must also be printed twice.
    size_t at = 0;
    for (const auto& l : run.lines)
        if (at < expected.size() && l == expected[at]) ++at;
    return at == expected.size();
}

// Looks at the service from outside the library under test. Each method opens its own service
// handle and closes it before returning, because a service marked for deletion stays registered as
// long as any handle to it is open.
class Scm {
public:
    Scm() : manager_(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {}
    ~Scm() {
        if (manager_) CloseServiceHandle(manager_);
    }
    SC_HANDLE manager() const { return manager_; }

    // Current state, or 0 when no such service is registered.
    DWORD State() const {
        SC_HANDLE s = OpenServiceW(manager_, kService, SERVICE_QUERY_STATUS);
        // 0 can stand for "not registered" because the real service states start at 1.
        if (!s) return 0;
        SERVICE_STATUS st = {};
        QueryServiceStatus(s, &st);
        CloseServiceHandle(s);
        return st.dwCurrentState;
    }
    std::wstring ImagePath() const {
        SC_HANDLE s = OpenServiceW(manager_, kService, SERVICE_QUERY_CONFIG);
        if (!s) return L"";
        DWORD need = 0;
        // The first call has no buffer and fails on purpose, only to report the size needed. The
        // strings lie in the same buffer behind the structure, so the path is copied out before
        // buf goes away.
        QueryServiceConfigW(s, nullptr, 0, &need);
        std::vector<BYTE> buf(need + 16);
        auto* cfg = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buf.data());
        std::wstring path;
        if (QueryServiceConfigW(s, cfg, static_cast<DWORD>(buf.size()), &need)) path = cfg->lpBinaryPathName;
        CloseServiceHandle(s);
        return path;
    }
    // Stops and deletes the service and waits until it is gone.
    void Remove() const {
        SC_HANDLE s = OpenServiceW(manager_, kService, SERVICE_ALL_ACCESS);
        if (!s) return;
        SERVICE_STATUS st = {};
        // The result is ignored: stopping fails for a service that is not running, and such a
        // service still has to be deleted.
        ControlService(s, SERVICE_CONTROL_STOP, &st);
        // This only marks the service. It disappears once it has stopped and its last handle is
        // closed, hence the close before the wait.
        DeleteService(s);
        CloseServiceHandle(s);
        // Waits at most 200 times 50 ms, about 10 seconds, and reports nothing on a timeout;
        // callers check State() themselves.
        for (int i = 0; i < 200 && State() != 0; ++i) Sleep(50);
    }

private:
    SC_HANDLE manager_;
};

// Compares only the end, since a driver's registered image path may carry a prefix before the
// drive letter. The size check comes first because the subtraction below would wrap for a text
// shorter than the tail.
bool EndsWithNoCase(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() &&
           CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, text.c_str() + text.size() - tail.size(),
                          static_cast<int>(tail.size()), tail.c_str(), static_cast<int>(tail.size())) == CSTR_EQUAL;
}

// Folders under the prefix's temp folder holding copies of the client, the
// library and the driver file; removed afterwards.
class TempTree {
public:
    TempTree() {
        wchar_t tmp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, tmp);
        // The process id separates test programs running at the same time, the counter separates
        // the trees within one process.
        root_ = std::wstring(tmp) + L"kvio_e2e_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                std::to_wstring(counter_++);
        CreateDirectoryW(root_.c_str(), nullptr);
    }
    ~TempTree() { test_support::RemoveTree(root_); }
    std::wstring Folder(const std::wstring& rel) { return test_support::MakeFolders(root_, rel); }
    // Copies the client and the library into folder; returns the client's path.
    std::wstring Program(const std::wstring& folder) {
        // The library goes into the same folder because the client loads it from there. The driver
        // file is left out, so each test decides where, or whether, it is to be found.
        std::wstring exe = folder + L"\\kvio_client.exe";
        EXPECT_TRUE(CopyFileW(kClient.c_str(), exe.c_str(), FALSE)) << Narrow(kClient);
        EXPECT_TRUE(CopyFileW(kDll.c_str(), (folder + L"\\" + KVIO_DLL_NAME).c_str(), FALSE)) << Narrow(kDll);
        return exe;
    }
    // The returned path is also the line the tests expect in the output when the library finds
    // this file.
    std::wstring Driver(const std::wstring& folder) {
        std::wstring sys = folder + L"\\" + kDriverFile;
        EXPECT_TRUE(CopyFileW(kDriver.c_str(), sys.c_str(), FALSE)) << Narrow(kDriver);
        return sys;
    }

private:
    static inline int counter_ = 0;
    std::wstring root_;
};

// The model the stand-in builds: the simulator's registry choice or its default.
const BoardModel* ExpectedModel() {
    DWORD type = 0, size = sizeof type;
    // The default applies in two cases: the registry value cannot be read, or it names a type
    // without a model. The second test runs only after a successful read.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, HP_BOARD_SIM_KEY, HP_BOARD_SIM_VALUE, RRF_RT_REG_DWORD, nullptr, &type,
                     &size) != ERROR_SUCCESS ||
        !FindBoardModel(type))
        type = kBoardDefaultType;
    return FindBoardModel(type);
}

// Order matters at the end: TearDown removes the service while the driver file still exists, and
// only afterwards does the destructor of tree_ delete the folders.
class DriverService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(scm_.manager(), nullptr);
        // Clears what an earlier, interrupted run may have left; the assertion after it stops the
        // test if the name is still taken.
        scm_.Remove();
        ASSERT_EQ(scm_.State(), 0u) << "a service of the driver's name is left from elsewhere";
    }
    void TearDown() override { scm_.Remove(); }

    Scm scm_;
    TempTree tree_;
};

TEST_F(DriverService, InstallsFromBesideTheProgramAndRemovesItAtExit) {
    std::wstring folder = tree_.Folder(L"Panel");
    std::wstring exe = tree_.Program(folder);
    std::wstring sys = tree_.Driver(folder);

    // Commands run from left to right, so uninstall has to come last, after everything that needs
    // the driver.
    ClientRun run = RunClient(exe, L"init handle smbus bios uninstall");
    SCOPED_TRACE(run.Text());
    EXPECT_EQ(run.exitCode, 0u);
    // The first open must fail, as SetUp made sure no service exists. The library then names the
    // file it found, starts the service and opens the device again.
    EXPECT_TRUE(InOrder(run, {"Open driver failure!", Narrow(sys), "Start driver service successful!",
                              "Open driver service successful!", "InitialDriver=1"}));
    EXPECT_FALSE(run.Has("handle=0"));
    char smbus[64];
    // Uses the same format as the client's smbus command, four lower-case hex digits for each
    // base; the two must be changed together.
    snprintf(smbus, sizeof smbus, "smbus=%04x,%04x,%u", unsigned(BOARD_SMBUS0_BASE), unsigned(BOARD_SMBUS1_BASE),
             unsigned(SMBUS_TYPE_INTEL));
    EXPECT_TRUE(run.Has(smbus));
    EXPECT_TRUE(run.Has(std::string("bios=1,") + ExpectedModel()->biosId));
    EXPECT_TRUE(run.Has("UninstallDriver=1"));
    EXPECT_EQ(scm_.State(), 0u) << "the service is stopped and deleted";
}

TEST_F(DriverService, FindsTheDriverTwoFoldersAbove) {
    std::wstring sys = tree_.Driver(tree_.Folder(L"Top"));
    std::wstring exe = tree_.Program(tree_.Folder(L"Top\\Mid\\Panel"));

    // Without uninstall the service outlives the client, and the two later runs depend on finding
    // it running.
    ClientRun first = RunClient(exe, L"init");
    SCOPED_TRACE(first.Text());
    EXPECT_TRUE(InOrder(first, {"Open driver failure!", Narrow(sys), "Start driver service successful!",
                                "Open driver service successful!", "InitialDriver=1"}));
    EXPECT_EQ(scm_.State(), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_TRUE(EndsWithNoCase(scm_.ImagePath(), sys)) << Narrow(scm_.ImagePath());

    // A tool never called InitialDriver: its UninstallDriver touches nothing.
    ClientRun tool = RunClient(exe, L"uninstall");
    SCOPED_TRACE(tool.Text());
    EXPECT_TRUE(tool.Has("UninstallDriver=0"));
    EXPECT_EQ(scm_.State(), static_cast<DWORD>(SERVICE_RUNNING));

    // The running driver opens at once and is removed at exit all the same.
    ClientRun again = RunClient(exe, L"init uninstall");
    SCOPED_TRACE(again.Text());
    EXPECT_TRUE(InOrder(again, {"Open driver successful!", "InitialDriver=1", "UninstallDriver=1"}));
    // Together with the successful open this shows that the library used the running service and
    // did not install it again.
    EXPECT_FALSE(again.Has("Open driver failure!"));
    EXPECT_EQ(scm_.State(), 0u);
}

TEST_F(DriverService, NoDriverFileAnywhere) {
    std::wstring exe = tree_.Program(tree_.Folder(L"Lonely\\Panel"));
    ClientRun run = RunClient(exe, L"init handle uninstall");
    SCOPED_TRACE(run.Text());
    // UninstallDriver answers 1 here although InitialDriver failed; it is 0 in a process that
    // never called InitialDriver.
    EXPECT_TRUE(InOrder(run, {"Open driver failure!", "Cannot find specified driver file!", "InitialDriver=0",
                              "UninstallDriver=1"}));
    EXPECT_EQ(scm_.State(), 0u);
}

TEST_F(DriverService, StaleServiceIsReplaced) {
    // Registers the name with a path outside the test's folders and never starts it, so the entry
    // exists but there is no device to open.
    SC_HANDLE stale = CreateServiceW(scm_.manager(), kService, kService, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                     SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, L"C:\\Stale\\KvCxHnDrvr64.sys",
                                     nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(stale, nullptr);
    // With this handle open, a deletion by the library would stay pending and the name could not
    // be registered again.
    CloseServiceHandle(stale);

    std::wstring folder = tree_.Folder(L"Fresh");
    std::wstring exe = tree_.Program(folder);
    std::wstring sys = tree_.Driver(folder);
    ClientRun run = RunClient(exe, L"init");
    SCOPED_TRACE(run.Text());
    EXPECT_TRUE(InOrder(run, {"Start driver service successful!", "InitialDriver=1"}));
    EXPECT_EQ(scm_.State(), static_cast<DWORD>(SERVICE_RUNNING));
    // The running state alone would not show which file is in use; the image path proves that the
    // stale entry was replaced.
    EXPECT_TRUE(EndsWithNoCase(scm_.ImagePath(), sys)) << Narrow(scm_.ImagePath());
}

TEST_F(DriverService, ChildUsesTheHandleValueItWasGiven) {
    std::wstring folder = tree_.Folder(L"Panel");
    std::wstring exe = tree_.Program(folder);
    tree_.Driver(folder);
    // The client passes its own driver handle to a second copy of itself, whose output arrives on
    // the same pipe.
    ClientRun run = RunClient(exe, L"init child uninstall");
    SCOPED_TRACE(run.Text());
    EXPECT_TRUE(run.Has("InitialDriver=1"));
    // The child read the Intel SMBus function's identification through it.
    bool used = false;
    for (const auto& l : run.lines)
        if (l.rfind("use=", 0) == 0) used = l.size() == 14 && l.substr(8) == "8086,1";
    // A matching line has 14 characters: "use=" (4), eight hex digits and ",1". Skipping 8 drops
    // "use=" and the upper four digits, which leaves the vendor id 8086 and the success flag.
    EXPECT_TRUE(used);
    EXPECT_TRUE(run.Has("child=0"));
    EXPECT_TRUE(run.Has("UninstallDriver=1"));
}

// Requests straight from this process through the library's exports, with
// the board's access log as witness.
TEST_F(DriverService, SmbusReadFromAnAbsentSlaveFails) {
    std::wstring folder = tree_.Folder(L"Panel");
    std::wstring exe = tree_.Program(folder);
    tree_.Driver(folder);
    // The client serves only to install and start the driver. It exits without uninstall, so this
    // process can open the device itself.
    ClientRun run = RunClient(exe, L"init");
    ASSERT_TRUE(run.Has("InitialDriver=1")) << run.Text();

    HMODULE lib = LoadLibraryW(kDll.c_str());
    ASSERT_NE(lib, nullptr);
    auto smbus = reinterpret_cast<PFN_SMBusProtocol>(reinterpret_cast<void*>(GetProcAddress(lib, "SMBusProtocol")));
    ASSERT_NE(smbus, nullptr);
    HANDLE device = CreateFileW(L"\\\\.\\" HP_DRIVER_GUID, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);

    // Empties the log after the client's run, so that the count checked below covers only the two
    // reads made here.
    BoardControlRequest clear = {BOARD_OP_LOG_CLEAR, 0, 0, 0, 0, 0};
    DWORD got = 0;
    ASSERT_TRUE(DeviceIoControl(device, IOCTL_BOARD_CONTROL, &clear, sizeof clear, nullptr, 0, &got, nullptr));

    const BYTE kAbsent = 0x3E;
    BYTE value = 0x5A;
    EXPECT_EQ(smbus(device, 1, SMBUS_PROTOCOL_BYTE_DATA, SMBUS_TYPE_INTEL, BOARD_SMBUS0_BASE, kAbsent, 0, 0x00, 1,
                    &value),
              FALSE);

    // The same read from the first memory module's SPD is served.
    const BYTE kSpd = 0xA0;
    EXPECT_NE(smbus(device, 1, SMBUS_PROTOCOL_BYTE_DATA, SMBUS_TYPE_INTEL, BOARD_SMBUS0_BASE, kSpd, 0, 0x00, 1, &value),
              FALSE);

    // Room for the header and 64 entries, far more than the two expected.
    std::vector<BYTE> log(sizeof(BoardLogHeader) + 64 * sizeof(BoardLogEntry));
    BoardControlRequest read = {BOARD_OP_LOG_READ, 0, 0, 0, 1, 0};
    ASSERT_TRUE(DeviceIoControl(device, IOCTL_BOARD_CONTROL, &read, sizeof read, log.data(),
                                static_cast<DWORD>(log.size()), &got, nullptr));
    // Checked before the buffer is interpreted: at least the header and one entry must have been
    // returned.
    ASSERT_GE(got, sizeof(BoardLogHeader) + sizeof(BoardLogEntry));
    const auto* header = reinterpret_cast<const BoardLogHeader*>(log.data());
    // Exactly two entries means that neither read was repeated, and it has to hold before entry[1]
    // is looked at.
    ASSERT_EQ(header->count, 2u);
    const auto* entry = reinterpret_cast<const BoardLogEntry*>(log.data() + sizeof(BoardLogHeader));
    // Entries are in the order of the calls: first the read without an acknowledge, then the one
    // that was served.
    EXPECT_EQ(entry[0].kind, static_cast<uint32_t>(IOCMD_SMBUS_READ));
    EXPECT_EQ(entry[0].address, BOARD_SMBUS_ADDR(0, kAbsent));
    EXPECT_EQ(entry[0].result, static_cast<uint32_t>(BOARD_RESULT_NO_ACK));
    EXPECT_EQ(entry[1].address, BOARD_SMBUS_ADDR(0, kSpd));
    EXPECT_EQ(entry[1].result, static_cast<uint32_t>(BOARD_RESULT_OK));

    // Closed before TearDown, because an open device handle would keep the driver from unloading
    // and the service from going away.
    CloseHandle(device);
    FreeLibrary(lib);
}

}  // namespace
