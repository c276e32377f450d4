/*
 * Gets a handle to a kernel driver's device and installs the driver as a service when the device
 * does not open at first. InitialDriver replaces the process's wizard and sets its names in a
 * fixed order, because the device path is built from the service name. OpenOrInstallDriver then
 * tries the open and, if that fails, finds the driver file, installs and starts the service and
 * opens again with pauses. The wizard owns its three strings, but its destructor touches neither
 * the device handle nor the service, so CloseDevice has to run before the delete.
 */
#include "driver_wizard.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <new>
#include <string>

#include "common_ui/helpers.h"
#include "driver_names.h"

// A test-only build of these sources sets other values; the library keeps these.
#ifndef KVIO_OPEN_ATTEMPTS
#define KVIO_OPEN_ATTEMPTS 100
#endif
#ifndef KVIO_SLOW_PAUSE_MS
#define KVIO_SLOW_PAUSE_MS 1000
#endif
#ifndef KVIO_DRIVER_DEVICE_NAME
#define KVIO_DRIVER_DEVICE_NAME HP_DRIVER_DEVICE_NAME
#endif
#ifndef KVIO_RELEASE_NAME
// ReleaseString frees the names through this macro, so a replacement must accept memory that came
// from new wchar_t[].
#define KVIO_RELEASE_NAME FreeName
namespace {
void FreeName(wchar_t* name) { delete[] name; }
}  // namespace
#endif

namespace {

const int kOpenAttempts = KVIO_OPEN_ATTEMPTS;
const DWORD kSlowPauseMs = KVIO_SLOW_PAUSE_MS;
// Counts wide characters, not bytes, and includes the terminating null.
const size_t kPathChars = MAX_PATH;

// Diagnostics go to standard output only; flushed so that a reader of a
// pipe sees each line as it happens.
void Say(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    vwprintf(format, args);
    va_end(args);
    fflush(stdout);
}

// A failed CreateFileW leaves INVALID_HANDLE_VALUE in the device field, while a new or closed
// wizard holds null; both mean that there is nothing to close.
bool IsOpen(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

}  // namespace

CDriverWizard::CDriverWizard()
    : m_hDevice(nullptr), m_pServiceName(nullptr), m_pDevicePath(nullptr), m_pDriverFileName(nullptr) {}

CDriverWizard::~CDriverWizard() {
    ReleaseString(m_pServiceName);
    ReleaseString(m_pDevicePath);
    ReleaseString(m_pDriverFileName);
}

// The copy is complete before the old string is released, so a failed allocation leaves the member
// as it was, and text may even point into the old string. length excludes the terminator: 5
// characters allocate 6.
bool CDriverWizard::AssignString(wchar_t*& member, const wchar_t* text, size_t length) {
    wchar_t* copy = new (std::nothrow) wchar_t[length + 1];
    if (!copy) return false;
    wmemcpy(copy, text, length);
    copy[length] = L'\0';
    ReleaseString(member);
    member = copy;
    return true;
}

void CDriverWizard::ReleaseString(wchar_t*& member) {
    if (!member) return;
    // No readable copy of the names stays behind in freed memory.
    volatile wchar_t* p = member;
    // Writing through a volatile pointer keeps the compiler from dropping these stores as useless
    // just before the memory is freed.
    for (size_t i = 0, n = wcslen(member); i < n; ++i) p[i] = L'0';
    KVIO_RELEASE_NAME(member);
    member = nullptr;
}

bool CDriverWizard::SetServiceName(const wchar_t* deviceName) {
    if (!deviceName) return false;
    const wchar_t* slash = wcsrchr(deviceName, L'\\');
    // "\Device\Abc" gives "Abc", and a name without a backslash is kept whole. A trailing
    // backslash gives an empty name, which is stored here but refused by GetServiceName.
    const wchar_t* tail = slash ? slash + 1 : deviceName;
    if (!AssignString(m_pServiceName, tail, wcslen(tail))) {
        Say(L"Delete string fail.\n");
        return false;
    }
    return true;
}

bool CDriverWizard::GetServiceName(wchar_t* buffer, size_t capacity) const {
    if (!buffer || capacity == 0) return false;
    // From here on, a failure leaves the caller an empty string instead of old buffer contents.
    buffer[0] = L'\0';
    if (!m_pServiceName || !m_pServiceName[0]) return false;
    size_t n = wcslen(m_pServiceName);
    // The terminator needs room too: with a capacity of 260, a name of 259 characters is the
    // longest that fits.
    if (n + 1 > capacity) return false;
    wmemcpy(buffer, m_pServiceName, n + 1);
    return true;
}

bool CDriverWizard::SetDevicePath(const wchar_t* path) {
    if (!path) return false;
    if (!AssignString(m_pDevicePath, path, wcslen(path))) {
        Say(L"AssignMemory has an error.\n");
        return false;
    }
    return true;
}

bool CDriverWizard::SetDriverFileName(const wchar_t* fileName) {
    if (!fileName) return false;
    if (!AssignString(m_pDriverFileName, fileName, wcslen(fileName))) {
        Say(L"AssignMemory has an error.\n");
        return false;
    }
    return true;
}

bool CDriverWizard::SearchDriverFile(const wchar_t* startPath, wchar_t* found, size_t capacity) const {
    if (!startPath || !m_pDriverFileName || !found || capacity == 0) return false;
    std::wstring folder = startPath;
    // Each round cuts the last path component and tries the folder that remains. C:\a\b\x.exe
    // leads to C:\a\b, C:\a and C:, each joined to the driver file name; "C:" then has no
    // backslash left, which ends the search.
    for (;;) {
        size_t slash = folder.find_last_of(L'\\');
        if (slash == std::wstring::npos) return false;
        folder.erase(slash);
        std::wstring candidate = folder + L"\\" + m_pDriverFileName;
        if (GetFileDosDateTime(candidate) != -1) {
            // A match too long for the buffer ends the search; it does not fall back to a file in
            // a higher folder.
            if (candidate.size() + 1 > capacity) return false;
            wmemcpy(found, candidate.c_str(), candidate.size() + 1);
            return true;
        }
    }
}

bool CDriverWizard::OpenDriverDevice(bool slow) {
    if (!m_pDevicePath) return false;
    SECURITY_ATTRIBUTES sa = {};
    sa.nLength = sizeof sa;
    sa.lpSecurityDescriptor = nullptr;
    sa.bInheritHandle = TRUE;  // the tools inherit it from the panel
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
        m_hDevice = CreateFileW(m_pDevicePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                OPEN_EXISTING, 0, nullptr);
        if (m_hDevice != INVALID_HANDLE_VALUE) return true;
        // No pause follows the last attempt. With the default values a slow open that never
        // succeeds sleeps 99 times for 1000 ms, so it blocks the caller for about 99 seconds.
        if (slow && attempt < kOpenAttempts) Sleep(kSlowPauseMs);
    }
    return false;
}

bool CDriverWizard::InstallDriverService(const wchar_t* driverPath) {
    if (!m_pServiceName || !driverPath) return false;
    // Full access to the service manager normally needs an elevated process; without it the
    // installation ends here.
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return false;

    // A stale service of the same name goes first, whatever it answers.
    SC_HANDLE stale = OpenServiceW(manager, m_pServiceName, SERVICE_ALL_ACCESS);
    // DeleteService only marks the service for deletion; it disappears once it has stopped and its
    // handles are closed. This handle must therefore be closed before the same name is created
    // again below.
    if (stale) {
        SERVICE_STATUS status = {};
        ControlService(stale, SERVICE_CONTROL_STOP, &status);
        DeleteService(stale);
        CloseServiceHandle(stale);
    }

    bool ok = false;
    SC_HANDLE service = CreateServiceW(manager, m_pServiceName, m_pServiceName, SERVICE_ALL_ACCESS,
                                       SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                       driverPath, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (service) {
        // A service that is already running serves the purpose as well. The error code is read
        // before CloseServiceHandle could change it. If the start fails, the new service stays
        // registered, and the next installation removes it as stale.
        ok = StartServiceW(service, 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING;
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return ok;
}

bool CDriverWizard::RemoveDriverService() {
    if (!m_pServiceName) return false;
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return false;
    bool ok = false;
    SC_HANDLE service = OpenServiceW(manager, m_pServiceName, SERVICE_ALL_ACCESS);
    if (service) {
        SERVICE_STATUS status = {};
        // A driver that refuses to stop stays registered.
        if (ControlService(service, SERVICE_CONTROL_STOP, &status)) ok = DeleteService(service) != FALSE;
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return ok;
}

bool CDriverWizard::OpenOrInstallDriver() {
    // When the driver is already loaded this open succeeds, and neither the file search nor the
    // service manager is needed.
    if (OpenDriverDevice(false)) {
        Say(L"Open driver successful!\n");
        return true;
    }
    Say(L"Open driver failure!\n");

    wchar_t program[kPathChars] = {};
    // The null module means the program's own executable, not the library holding this code, so
    // the search starts in the program's folder.
    DWORD length = GetModuleFileNameW(nullptr, program, kPathChars);
    wchar_t found[kPathChars] = {};
    // A cut-off program path would search the wrong folders.
    if (length == 0 || length >= kPathChars || !SearchDriverFile(program, found, kPathChars)) {
        Say(L"Cannot find specified driver file!\n");
        return false;
    }
    Say(L"%ls\n", found);

    if (!InstallDriverService(found)) {
        Say(L"Start driver service failure!\n");
        return false;
    }
    Say(L"Start driver service successful!\n");

    // The slow mode gives the driver time to make its device available after the service start.
    if (!OpenDriverDevice(true)) {
        Say(L"Open driver service failure!\n");
        return false;
    }
    Say(L"Open driver service successful!\n");
    return true;
}

void CDriverWizard::CloseDevice() {
    if (IsOpen(m_hDevice)) CloseHandle(m_hDevice);
    m_hDevice = nullptr;
}

namespace kvio {

const wchar_t* DriverFileNameFor(BOOL wow64) {
    // A kernel driver has to match the bitness of Windows, not that of the process, so a 32-bit
    // process under WOW64 needs the 64-bit file too.
    return (sizeof(void*) == 8 || wow64) ? HP_DRIVER_FILE_64 : HP_DRIVER_FILE_32;
}

BOOL QueryWow64() {
    typedef BOOL(WINAPI * IsWow64ProcessFn)(HANDLE, PBOOL);
    // kernel32 is in every process; no load under the loader lock.
    HMODULE kernel = GetModuleHandleW(L"Kernel32.dll");
    if (!kernel) return FALSE;
    auto isWow64 = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
    BOOL flag = FALSE;
    if (!isWow64 || !isWow64(GetCurrentProcess(), &flag)) return FALSE;
    return flag;
}

// The caller's pointer must be null or a live wizard. After most failures the new wizard stays in
// current, and the next call or UninstallDriver frees it.
int InitialDriver(CDriverWizard*& current, BOOL wow64) {
    // Only one wizard per process: an earlier one (a failed try, or a second
    // start) is released without touching the service.
    if (current) {
        current->CloseDevice();
        delete current;
        current = nullptr;
    }
    current = new (std::nothrow) CDriverWizard;
    if (!current) return 0;

    if (!current->SetServiceName(KVIO_DRIVER_DEVICE_NAME)) return 0;
    wchar_t service[kPathChars] = {};
    if (!current->GetServiceName(service, kPathChars)) return 0;

    std::wstring devicePath = std::wstring(L"\\\\.\\") + service;
    if (!current->SetDevicePath(devicePath.c_str())) return 0;
    if (!current->SetDriverFileName(DriverFileNameFor(wow64))) return 0;
    return current->OpenOrInstallDriver() ? 1 : 0;
}

HANDLE GetDriverHandle(const CDriverWizard* current) { return current ? current->DeviceHandle() : nullptr; }

int UninstallDriver(CDriverWizard*& current) {
    if (!current) return 0;
    // The handle goes first, because a kernel driver cannot unload while a handle to its device is
    // open.
    current->CloseDevice();
    current->RemoveDriverService();
    delete current;
    current = nullptr;
    // Tells that a wizard existed and was released; the result of the service removal does not
    // enter into it.
    return 1;
}

}  // namespace kvio
