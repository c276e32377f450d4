/*
 * Forwards hardware access calls to functions exported by a loaded module, passing the open device
 * handle along. Export looks the function up on every call, and a missing one makes the call
 * return FALSE. Port access also runs under the port lock, while a configuration sequence of
 * several calls is held together by a separate lock between BeginConfigSequence and
 * EndConfigSequence.
 */
#include "engine/chip_access.h"

#include "kvio_exports.h"
#include "port_lock.h"

namespace oc {

template <typename Fn>
Fn KvIoChipAccess::Export(const char* name) const {
    // Both the module and the device are needed, so a loaded module without a device also makes
    // every call fail.
    if (!module_ || !device_) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
}

BOOL KvIoChipAccess::CallSMBusProtocol(int read, DWORD protocol, WORD ioBase, BYTE slave, BYTE command, BYTE count,
                                       BYTE* data) {
    auto fn = Export<PFN_SMBusProtocol>("SMBusProtocol");
    if (!fn) return FALSE;
    return fn(device_, read, protocol, smbusType_, ioBase, slave, 0, command, count, data);
}

BOOL KvIoChipAccess::CallIsaProtocol(int read, DWORD indexPort, DWORD dataPort, BYTE reg, BYTE* data) {
    auto fn = Export<PFN_IsaProtocol>("IsaProtocol");
    if (!fn) return FALSE;
    return fn(device_, read, indexPort, dataPort, reg, data);
}

// The tool takes the monitor library's lock but does not pause after it.
BOOL KvIoChipAccess::CallIoProtocol(int read, DWORD port, DWORD value, BYTE* data) {
    auto fn = Export<PFN_IoProtocol>("IoProtocol");
    if (!fn) return FALSE;
    HANDLE device = device_;
    // A write carries its byte in value and may pass null for data, as the IT8720F key sequence
    // does; a read returns its byte through data.
    return portlock::WithPortLock(0, [&]() -> BOOL { return fn(device, read, 1, port, value, data); });
}

BOOL KvIoChipAccess::CallECProtocol(int read, DWORD address, BYTE* data) {
    auto fn = Export<PFN_ECProtocol>("ECProtocol");
    if (!fn) return FALSE;
    return fn(device_, read, address, 0, 0, data);
}

// A BYTE register offset reaches only the first 256 bytes of a function's configuration space.
BOOL KvIoChipAccess::CallPciProtocol(int read, WORD bus, WORD device, WORD function, BYTE reg, DWORD* data) {
    auto fn = Export<PFN_PciProtocol>("PciProtocol");
    if (!fn) return FALSE;
    return fn(device_, read, bus, device, function, reg, data);
}

BOOL KvIoChipAccess::CallMemoryProtocol(int read, DWORD address, DWORD unitSize, DWORD count, void* data) {
    auto fn = Export<PFN_MemoryProtocol>("MemoryProtocol");
    if (!fn) return FALSE;
    return fn(device_, read, address, unitSize, count, data);
}

BOOL KvIoChipAccess::CallMsrProtocol(int read, DWORD reg, DWORD* low, DWORD* high) {
    auto fn = Export<PFN_MsrProtocol>("MsrProtocol");
    if (!fn) return FALSE;
    return fn(device_, read, reg, low, high);
}

// Without the library nothing of the sequence would be sent: no lock either.
bool KvIoChipAccess::BeginConfigSequence() { return Export<PFN_IoProtocol>("IoProtocol") && sequence_.Acquire(); }

// Call this only after BeginConfigSequence returned true, and then on every path, including when
// the register accesses failed, or the lock stays held.
void KvIoChipAccess::EndConfigSequence() { sequence_.Release(); }

}  // namespace oc
