/*
 * Drives a kernel driver's service through the service control manager, and its device through
 * DeviceIoControl. Each service call opens its own manager and service handles and closes them on
 * return, so no state is kept between calls. Device traffic funnels through Control: BoardOp packs
 * a request for it, and Ping, RegGet, RegSet and ReadLog decode what comes back. LoadKvIo and
 * UnloadKvIo reach the driver through the DLL's exports instead, and the last functions edit the
 * simulator's registry value.
 */
#include "test_support/driver.h"

#include <cstring>

#include "driver_names.h"
#include "kvio_exports.h"
#include "test_support/process.h"

namespace drvtest {

namespace {

// Closes a service handle at scope end. In "return GetLastError()" the value is read before these
// destructors run, so closing cannot overwrite the error. Copying is deleted because two owners
// would close one handle twice.
struct ScHandle {
    SC_HANDLE h;
    explicit ScHandle(SC_HANDLE handle) : h(handle) {}
    ~ScHandle() {
        if (h) CloseServiceHandle(h);
    }
    ScHandle(const ScHandle&) = delete;
    ScHandle& operator=(const ScHandle&) = delete;
};

// Gives null when the library has no such export, so callers test the result before calling it.
// The step through void* keeps compilers from warning about casts between unlike function types.
template <class F>
F Export(HMODULE library, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// The service name is the GUID: the device name's tail.
const wchar_t* ServiceName() { return HP_DRIVER_GUID; }

}  // namespace

std::wstring DriverPath() {
    // Pointer size tells the build's architecture: 8 bytes picks the 64-bit file, 4 the 32-bit
    // one.
    return std::wstring(HP_BUILD_DIR) + L"\\platform\\driver\\" +
           (sizeof(void*) == 8 ? HP_DRIVER_FILE_64 : HP_DRIVER_FILE_32);
}

void RemoveService() {
    ScHandle scm(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!scm.h) return;
    ScHandle svc(OpenServiceW(scm.h, ServiceName(), SERVICE_ALL_ACCESS));
    if (!svc.h) return;
    SERVICE_STATUS status;
    // The result is ignored, since a service that is already stopped refuses the control and must
    // still be deleted.
    ControlService(svc.h, SERVICE_CONTROL_STOP, &status);
    ::DeleteService(svc.h);
}

DWORD InstallAndStart(const std::wstring& path) {
    ScHandle scm(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!scm.h) return GetLastError();
    // Creation fails while a service of this name exists, so an old one has to be removed first.
    ScHandle svc(CreateServiceW(scm.h, ServiceName(), ServiceName(), SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr, nullptr,
                                nullptr, nullptr));
    if (!svc.h) return GetLastError();
    // A failed start leaves the new service registered; an already running one counts as success.
    if (!StartServiceW(svc.h, 0, nullptr)) {
        DWORD e = GetLastError();
        if (e != ERROR_SERVICE_ALREADY_RUNNING) return e;
    }
    return 0;
}

DWORD StopService() {
    ScHandle scm(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!scm.h) return GetLastError();
    ScHandle svc(OpenServiceW(scm.h, ServiceName(), SERVICE_ALL_ACCESS));
    if (!svc.h) return GetLastError();
    SERVICE_STATUS status;
    // A service that is not running makes this fail, and that error goes to the caller.
    if (!ControlService(svc.h, SERVICE_CONTROL_STOP, &status)) return GetLastError();
    return 0;
}

DWORD DeleteService() {
    ScHandle scm(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!scm.h) return GetLastError();
    ScHandle svc(OpenServiceW(scm.h, ServiceName(), SERVICE_ALL_ACCESS));
    if (!svc.h) return GetLastError();
    // The :: picks the Win32 function over this one of the same name.
    if (!::DeleteService(svc.h)) return GetLastError();
    return 0;
}

HANDLE OpenDevice() {
    std::wstring path = std::wstring(L"\\\\.\\") + ServiceName();
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

Reply Control(HANDLE device, DWORD code, const void* in, DWORD inLength, DWORD outLength) {
    Reply r;
    // The 0xCD fill makes bytes the driver left unwritten recognisable. The buffer is not cut to
    // the returned length, so readers check returned first.
    r.out.assign(outLength ? outLength : 1, 0xCD);
    // Cleared so that an error left by an earlier call cannot pass for this one's.
    SetLastError(0);
    r.ok = DeviceIoControl(device, code, const_cast<void*>(in), inLength, outLength ? r.out.data() : nullptr,
                           outLength, &r.returned, nullptr);
    r.error = r.ok ? 0 : GetLastError();
    if (!outLength) r.out.clear();
    return r;
}

Reply BoardOp(HANDLE device, uint32_t op, uint32_t kind, uint32_t address, uint32_t reg, uint32_t value,
              uint32_t value2, DWORD outLength) {
    // The values are positional and must follow the field order of BoardControlRequest.
    BoardControlRequest q = {op, kind, address, reg, value, value2};
    return Control(device, IOCTL_BOARD_CONTROL, &q, sizeof q, outLength);
}

BoardStatus Ping(HANDLE device) {
    BoardStatus s = {};
    Reply r = BoardOp(device, BOARD_OP_PING, 0, 0, 0, 0, 0, sizeof s);
    // Only a reply of exactly the struct's size is taken; otherwise the status stays all zero.
    if (r.ok && r.returned == sizeof s) std::memcpy(&s, r.out.data(), sizeof s);
    return s;
}

std::string LoadKvIo(HMODULE* library, HANDLE* device) {
    *device = nullptr;
    *library = LoadLibraryW((test_support::OwnFolder() + L"\\" + KVIO_DLL_NAME).c_str());
    // Failures after this point leave *library set, so the caller still has to free it.
    if (!*library) return "KvIoDll.dll not loaded";
    auto initial = Export<PFN_InitialDriver>(*library, "InitialDriver");
    auto handle = Export<PFN_GetDriverHandle>(*library, "GetDriverHandle");
    if (!initial || !handle) return "KvIoDll.dll lacks InitialDriver or GetDriverHandle";
    int started = initial(1);
    if (started != 1) return "InitialDriver returned " + std::to_string(started);
    *device = handle();
    return *device ? "" : "GetDriverHandle returned no handle";
}

void UnloadKvIo(HMODULE library) {
    // Uninstalling comes before FreeLibrary, which may unmap the code being called.
    if (auto uninstall = Export<PFN_UninstallDriver>(library, "UninstallDriver")) uninstall();
    FreeLibrary(library);
}

uint32_t RegGet(HANDLE device, uint32_t kind, uint32_t address, uint32_t reg) {
    Reply r = BoardOp(device, BOARD_OP_REG_GET, kind, address, reg, 0, 0, sizeof(BoardControlReply));
    // Zeroed first, so a failed or short reply reads as 0, just like a register that holds 0.
    BoardControlReply reply = {};
    if (r.ok && r.returned >= sizeof reply) std::memcpy(&reply, r.out.data(), sizeof reply);
    return reply.value;
}

bool RegSet(HANDLE device, uint32_t kind, uint32_t address, uint32_t reg, uint32_t value) {
    return BoardOp(device, BOARD_OP_REG_SET, kind, address, reg, value).ok != FALSE;
}

std::vector<BoardLogEntry> ReadLog(HANDLE device, bool clear) {
    // Room for the header and up to 1024 entries in one read.
    const DWORD size = sizeof(BoardLogHeader) + 1024 * sizeof(BoardLogEntry);
    // The clear flag travels in the request's value field.
    Reply r = BoardOp(device, BOARD_OP_LOG_READ, 0, 0, 0, clear ? 1 : 0, 0, size);
    std::vector<BoardLogEntry> entries;
    if (!r.ok || r.returned < sizeof(BoardLogHeader)) return entries;
    BoardLogHeader h;
    std::memcpy(&h, r.out.data(), sizeof h);
    entries.resize(h.count);
    // Entries follow the header directly: a count of 3 copies three entries starting sizeof h
    // bytes in.
    if (h.count) std::memcpy(entries.data(), r.out.data() + sizeof h, h.count * sizeof(BoardLogEntry));
    return entries;
}

// Both branches ask for the 64-bit registry view, so 32-bit and 64-bit builds reach the same key
// instead of a redirected one. The caller closes the returned key; null means it could not be
// opened or created.
static HKEY OpenSimulatorKey(bool create) {
    HKEY key = nullptr;
    LONG rc = create ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, HP_BOARD_SIM_KEY, 0, nullptr, 0,
                                       KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr)
                     : RegOpenKeyExW(HKEY_LOCAL_MACHINE, HP_BOARD_SIM_KEY, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key);
    return rc == ERROR_SUCCESS ? key : nullptr;
}

bool SetBoardTypeValue(DWORD type) {
    HKEY key = OpenSimulatorKey(true);
    if (!key) return false;
    LONG rc = RegSetValueExW(key, HP_BOARD_SIM_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), sizeof type);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

bool SetBoardTypeText(const wchar_t* text) {
    HKEY key = OpenSimulatorKey(true);
    if (!key) return false;
    // The size is in bytes and includes the terminator: "abc" gives (3 + 1) * 2 = 8.
    LONG rc = RegSetValueExW(key, HP_BOARD_SIM_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             DWORD((wcslen(text) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

void RemoveBoardTypeValue() {
    // Opened without creating, so removing a value never leaves a new empty key behind.
    HKEY key = OpenSimulatorKey(false);
    if (!key) return;
    RegDeleteValueW(key, HP_BOARD_SIM_VALUE);
    RegCloseKey(key);
}

}  // namespace drvtest
