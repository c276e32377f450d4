// The driver wizard in a build with few, short retries and a device name of
// its own: names, the upward search for the driver file, release of the
// names, the process's current wizard and the service steps that fail.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "driver_names.h"
#include "driver_wizard.h"
#include "test_support/files.h"

namespace {
// Drives CDriverWizard and the kvio functions around it against real files, the NUL device and the
// service control manager. Names are checked from setting to release, where RecordReleasedName
// notes in g_released what a buffer held when it was given up. The CurrentWizard tests follow the
// ownership of the wizard pointer through InitialDriver and UninstallDriver. ServiceSteps
// registers a real service entry whose image is no driver, so its start fails; it removes the
// entry before and after each test.
std::vector<std::wstring> g_released;
}

// Takes over the buffer: it copies the text first and then frees it. It stands outside the unnamed
// namespaces, which gives it external linkage so that other source files can call it.
void RecordReleasedName(wchar_t* name) {
    g_released.push_back(name);
    delete[] name;
}

namespace {

// Doubles as the name that InitialDriver is expected to use in this build and as the service that
// ServiceSteps registers.
const wchar_t kTestService[] = L"{0D1E5A7C-3B2F-4A6E-9C81-7F20B4E6D915}";

// Wiping is expected to overwrite with the character 0, not with terminators, so the length of the
// old name can still be checked.
std::wstring Zeros(size_t n) { return std::wstring(n, L'0'); }

// The query fails for a closed handle. Windows may reuse handle values, so it says something only
// right after the close.
bool IsLiveHandle(HANDLE h) {
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) != FALSE;
}

// A folder tree under the prefix's temp folder, removed afterwards.
class TempTree {
public:
    TempTree() {
        wchar_t tmp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, tmp);
        // GetTempPathW ends its result with a backslash, so none is added. The process ID keeps
        // parallel runs apart, but two trees alive at once in one process would share this folder.
        root_ = std::wstring(tmp) + L"kvio_wizard_" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(root_.c_str(), nullptr);
    }
    ~TempTree() { test_support::RemoveTree(root_); }
    const std::wstring& root() const { return root_; }
    std::wstring Folder(const std::wstring& rel) { return test_support::MakeFolders(root_, rel); }
    void File(const std::wstring& path) {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
    }

private:
    std::wstring root_;
};

TEST(DriverWizardNames, ServiceNameIsTheTailOfTheDeviceName) {
    // The service name is what follows the last backslash, or the whole text when there is none.
    struct Case {
        const wchar_t* deviceName;
        const wchar_t* service;
    } cases[] = {
        {HP_DRIVER_DEVICE_NAME, HP_DRIVER_GUID},
        {L"\\Device\\Sub\\Name", L"Name"},
        {L"NoBackslash", L"NoBackslash"},
    };
    for (const Case& c : cases) {
        CDriverWizard w;
        ASSERT_TRUE(w.SetServiceName(c.deviceName));
        EXPECT_STREQ(w.ServiceName(), c.service);
        wchar_t out[260] = {};
        EXPECT_TRUE(w.GetServiceName(out, 260));
        EXPECT_STREQ(out, c.service);
    }
}

TEST(DriverWizardNames, EmptyOrMissingServiceNameIsRefused) {
    // Starts as x so that the empty string below shows that a refused call clears the buffer.
    wchar_t out[260] = L"x";
    CDriverWizard fresh;
    EXPECT_FALSE(fresh.GetServiceName(out, 260));
    EXPECT_STREQ(out, L"");

    CDriverWizard trailing;
    // Setting a name that ends in a backslash succeeds; the empty tail is refused only when it is
    // asked for.
    ASSERT_TRUE(trailing.SetServiceName(L"\\Device\\"));
    EXPECT_FALSE(trailing.GetServiceName(out, 260));

    CDriverWizard tooLong;
    ASSERT_TRUE(tooLong.SetServiceName(L"\\Device\\ABCDEFGH"));
    // Eight characters need nine places with the terminator, one more than the buffer is said to
    // have.
    EXPECT_FALSE(tooLong.GetServiceName(out, 8));
}

TEST(DriverWizardNames, DriverFileFollowsTheProcessKind) {
    // A 64-bit process runs on 64-bit Windows by definition.
    const wchar_t* plain = sizeof(void*) == 8 ? L"KvCxHnDrvr64.sys" : L"KvCxHnDrvr32.sys";
    EXPECT_STREQ(kvio::DriverFileNameFor(FALSE), plain);
    // The driver has to match the kernel, not the process: a 32-bit process under WOW64 runs on
    // 64-bit Windows and needs the 64-bit file.
    EXPECT_STREQ(kvio::DriverFileNameFor(TRUE), L"KvCxHnDrvr64.sys");
#ifdef _WIN64
    EXPECT_EQ(kvio::QueryWow64(), FALSE);
#endif
}

TEST(DriverWizardRelease, DestructorLeavesRunsOfZeros) {
    g_released.clear();
    {
        // The inner block makes the destructor run before the checks.
        CDriverWizard w;
        ASSERT_TRUE(w.SetServiceName(L"\\Device\\{ABC}"));
        ASSERT_TRUE(w.SetDevicePath(L"\\\\.\\{ABC}"));
        ASSERT_TRUE(w.SetDriverFileName(L"KvCxHnDrvr64.sys"));
    }
    ASSERT_EQ(g_released.size(), 3u);
    // Released in the order service name, device path, file name, with 5, 9 and 16 characters.
    EXPECT_EQ(g_released[0], Zeros(5));
    EXPECT_EQ(g_released[1], Zeros(9));
    EXPECT_EQ(g_released[2], Zeros(16));
}

TEST(DriverWizardRelease, ReplacedNameIsWipedToo) {
    g_released.clear();
    CDriverWizard w;
    ASSERT_TRUE(w.SetDevicePath(L"first"));
    ASSERT_TRUE(w.SetDevicePath(L"second!"));
    // Just the replaced name so far; the second is still held by the wizard.
    ASSERT_EQ(g_released.size(), 1u);
    EXPECT_EQ(g_released[0], Zeros(5));
    EXPECT_STREQ(w.DevicePath(), L"second!");
}

TEST(DriverWizardSearch, UpwardsFromTheProgramFolder) {
    // The first row puts the file in two places, and the one nearest to the program must win. The
    // third has a folder with the driver's name beside the program, which the search has to skip.
    struct Case {
        const char* name;
        std::vector<std::wstring> files;    // relative to the tree's root
        std::vector<std::wstring> folders;  // also relative; folders named like the driver
        std::wstring expected;              // relative; empty: not found
    } cases[] = {
        {"beside the program", {L"a\\b\\probe.sys", L"probe.sys"}, {}, L"a\\b\\probe.sys"},
        {"two folders above", {L"probe.sys"}, {}, L"probe.sys"},
        {"a folder of that name is passed over", {L"a\\probe.sys"}, {L"a\\b\\probe.sys"}, L"a\\probe.sys"},
        {"nowhere", {}, {L"a\\b\\probe.sys"}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        // The program file itself is not created; the search gets only its path as a starting
        // point.
        std::wstring program = tree.Folder(L"a\\b") + L"\\prog.exe";
        for (const auto& f : c.folders) tree.Folder(f);
        for (const auto& f : c.files) tree.File(tree.root() + L"\\" + f);

        CDriverWizard w;
        // Unique name: nothing above the temp folder holds it.
        ASSERT_TRUE(w.SetDriverFileName(L"probe.sys"));
        wchar_t found[MAX_PATH] = {};
        bool ok = w.SearchDriverFile(program.c_str(), found, MAX_PATH);
        if (c.expected.empty()) {
            EXPECT_FALSE(ok);
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(std::wstring(found), tree.root() + L"\\" + c.expected);
        }
    }
}

TEST(DriverWizardOpen, OpensExistingDevicesInheritably) {
    CDriverWizard w;
    // NUL exists on every Windows system, so opening can be tested without a driver.
    ASSERT_TRUE(w.SetDevicePath(L"\\\\.\\NUL"));
    for (bool slow : {false, true}) {
        ASSERT_TRUE(w.OpenDriverDevice(slow));
        HANDLE h = w.DeviceHandle();
        DWORD flags = 0;
        ASSERT_TRUE(GetHandleInformation(h, &flags));
        // The handle has to be inheritable, so that child processes can be given it.
        EXPECT_TRUE(flags & HANDLE_FLAG_INHERIT);
        w.CloseDevice();
        EXPECT_EQ(w.DeviceHandle(), nullptr);
        EXPECT_FALSE(IsLiveHandle(h));
    }
}

TEST(DriverWizardOpen, AbsentDeviceFailsInBothModes) {
    CDriverWizard w;
    ASSERT_TRUE(w.SetDevicePath((std::wstring(L"\\\\.\\") + kTestService).c_str()));
    EXPECT_FALSE(w.OpenDriverDevice(false));
    // A failed open leaves INVALID_HANDLE_VALUE, whereas CloseDevice leaves null.
    EXPECT_EQ(w.DeviceHandle(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(w.OpenDriverDevice(true));
    EXPECT_EQ(w.DeviceHandle(), INVALID_HANDLE_VALUE);
}

TEST(CurrentWizard, InitialDriverWithoutDriverFileKeepsAFailedWizard) {
    for (BOOL wow64 : {FALSE, TRUE}) {
        CDriverWizard* current = nullptr;
        // Returns 0 for failure and still leaves a wizard behind, which stays allocated until
        // UninstallDriver or the next InitialDriver.
        EXPECT_EQ(kvio::InitialDriver(current, wow64), 0);
        ASSERT_NE(current, nullptr);
        EXPECT_STREQ(current->ServiceName(), kTestService);
        EXPECT_EQ(std::wstring(current->DevicePath()), std::wstring(L"\\\\.\\") + kTestService);
        EXPECT_STREQ(current->DriverFileName(), kvio::DriverFileNameFor(wow64));
        EXPECT_EQ(kvio::GetDriverHandle(current), INVALID_HANDLE_VALUE);
        // Nonzero although no device was open: the result tells that there was a wizard to remove.
        EXPECT_NE(kvio::UninstallDriver(current), 0);
        EXPECT_EQ(current, nullptr);
    }
}

TEST(CurrentWizard, SecondInitialDriverReleasesTheFirst) {
    // On the heap, because InitialDriver takes over the old wizard and deletes it.
    CDriverWizard* current = new CDriverWizard;
    ASSERT_TRUE(current->SetServiceName(L"\\Device\\earlier"));
    ASSERT_TRUE(current->SetDevicePath(L"\\\\.\\NUL"));
    ASSERT_TRUE(current->OpenDriverDevice(false));
    HANDLE earlier = current->DeviceHandle();
    ASSERT_TRUE(IsLiveHandle(earlier));

    g_released.clear();
    EXPECT_EQ(kvio::InitialDriver(current, FALSE), 0);
    EXPECT_FALSE(IsLiveHandle(earlier));
    // The earlier wizard's two names were wiped and freed.
    ASSERT_GE(g_released.size(), 2u);
    // "earlier" and the NUL path both have 7 characters. The count above is a minimum, so further
    // releases after these two do no harm.
    EXPECT_EQ(g_released[0], Zeros(7));
    EXPECT_EQ(g_released[1], Zeros(7));
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(current->ServiceName(), kTestService);
    // Frees the wizard that the failed InitialDriver left in current.
    kvio::UninstallDriver(current);
}

TEST(CurrentWizard, UninstallDriverWithoutWizardReturnsZero) {
    CDriverWizard* current = nullptr;
    EXPECT_EQ(kvio::UninstallDriver(current), 0);
    EXPECT_EQ(current, nullptr);
    EXPECT_EQ(kvio::GetDriverHandle(current), nullptr);
}

TEST(CurrentWizard, UninstallDriverClosesTheDeviceAndReleasesTheWizard) {
    CDriverWizard* current = new CDriverWizard;
    ASSERT_TRUE(current->SetServiceName(L"\\Device\\{5F0C2B9A-1D74-4E3B-8A6F-0C9E2D7B4A13}"));
    ASSERT_TRUE(current->SetDevicePath(L"\\\\.\\NUL"));
    ASSERT_TRUE(current->OpenDriverDevice(false));
    HANDLE h = current->DeviceHandle();
    // Cleared after the setup, so the two releases counted below are those of UninstallDriver. No
    // driver file name was set, hence two and not three.
    g_released.clear();
    EXPECT_NE(kvio::UninstallDriver(current), 0);
    EXPECT_EQ(current, nullptr);
    EXPECT_FALSE(IsLiveHandle(h));
    EXPECT_EQ(g_released.size(), 2u);
}

// Service steps against the service control manager, under the test's own
// service name; the image is a file that is no driver.
class ServiceSteps : public ::testing::Test {
protected:
    void SetUp() override {
        // Full access needs administrator rights. Without them the ASSERT below ends SetUp and the
        // test body is skipped.
        manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(manager_, nullptr);
        // Removes an entry that an aborted earlier run may have left behind.
        DeleteTestService();
        image_ = tree_.root() + L"\\notadriver.sys";
        tree_.File(image_);
        ASSERT_TRUE(wizard_.SetServiceName((std::wstring(L"\\Device\\") + kTestService).c_str()));
    }
    void TearDown() override {
        DeleteTestService();
        if (manager_) CloseServiceHandle(manager_);
    }
    void DeleteTestService() {
        SC_HANDLE s = OpenServiceW(manager_, kTestService, SERVICE_ALL_ACCESS);
        if (!s) return;
        SERVICE_STATUS st;
        // The result is ignored because a service that is not running refuses the stop, and it
        // must be deleted all the same.
        ControlService(s, SERVICE_CONTROL_STOP, &st);
        DeleteService(s);
        // DeleteService only marks the entry; it disappears once the last open handle is closed.
        CloseServiceHandle(s);
    }
    // An empty result means that the service does not exist, and the tests use it as that check
    // too.
    std::wstring ImagePathOfTestService() {
        SC_HANDLE s = OpenServiceW(manager_, kTestService, SERVICE_QUERY_CONFIG);
        if (!s) return L"";
        DWORD need = 0;
        // The first call has no room and fails on purpose; it yields the size needed.
        QueryServiceConfigW(s, nullptr, 0, &need);
        std::vector<BYTE> buf(need + 16);
        auto* cfg = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buf.data());
        std::wstring path;
        if (QueryServiceConfigW(s, cfg, static_cast<DWORD>(buf.size()), &need)) {
            // The strings of cfg lie inside buf, so the path is copied before buf goes away.
            path = cfg->lpBinaryPathName;
            EXPECT_EQ(cfg->dwServiceType, static_cast<DWORD>(SERVICE_KERNEL_DRIVER));
            EXPECT_EQ(cfg->dwStartType, static_cast<DWORD>(SERVICE_DEMAND_START));
            EXPECT_EQ(cfg->dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
        }
        CloseServiceHandle(s);
        return path;
    }

    TempTree tree_;
    SC_HANDLE manager_ = nullptr;
    std::wstring image_;
    CDriverWizard wizard_;
};

TEST_F(ServiceSteps, FailedStartLeavesTheNewServiceRegistered) {
    // A stale entry of the same name with another image goes first.
    SC_HANDLE stale = CreateServiceW(manager_, kTestService, kTestService, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                     SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, L"C:\\stale\\old.sys", nullptr,
                                     nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(stale, nullptr);
    // A handle left open would keep the deleted entry alive, and its name could not be registered
    // again.
    CloseServiceHandle(stale);

    // Fails at the start step, since the image is an empty file, but the new entry must remain
    // with the new path in place of the stale one.
    EXPECT_FALSE(wizard_.InstallDriverService(image_.c_str()));
    std::wstring registered = ImagePathOfTestService();
    EXPECT_NE(registered.find(L"notadriver.sys"), std::wstring::npos) << std::string(registered.begin(), registered.end());
}

TEST_F(ServiceSteps, RemoveWithoutServiceFails) {
    // SetUp has already deleted the entry, so there is no service to remove.
    EXPECT_FALSE(wizard_.RemoveDriverService());
}

TEST_F(ServiceSteps, StoppedServiceIsNotDeleted) {
    // The stop control of a service that is not running is refused, so the
    // entry stays.
    SC_HANDLE s = CreateServiceW(manager_, kTestService, kTestService, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                 SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, image_.c_str(), nullptr, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    CloseServiceHandle(s);
    EXPECT_FALSE(wizard_.RemoveDriverService());
    // A path still comes back, so the entry has survived the refused removal. TearDown deletes it.
    EXPECT_FALSE(ImagePathOfTestService().empty());
}

}  // namespace
