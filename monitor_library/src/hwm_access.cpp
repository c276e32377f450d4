/*
 * Passes port, ISA register and EC transfers to functions looked up by name in a loaded library,
 * and drives the PC speaker through the port transfers. Every call looks up its export again, and
 * a missing module or export ends in FALSE. LockedIoProtocol holds the port lock for one transfer,
 * while BeginConfigSequence and EndConfigSequence bracket a series of them.
 */
#include "monitor_library/hwm_access.h"

#include "kvio_exports.h"

namespace hwm {

namespace {

template <typename Fn>
Fn Export(HMODULE module, const char* name) {
    if (!module) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

BOOL KvIoAccess::LockedIoProtocol(int read, DWORD port, DWORD value, BYTE* data) {
    auto io = Export<PFN_IoProtocol>(module_, "IoProtocol");
    if (!io) return FALSE;
    HANDLE device = device_;
    return WithPortLock([&]() -> BOOL { return io(device, read, 1, port, value, data); });
}

BOOL KvIoAccess::CallIsaProtocol(int read, DWORD indexPort, DWORD dataPort, BYTE reg, BYTE* data) {
    auto isa = Export<PFN_IsaProtocol>(module_, "IsaProtocol");
    if (!isa) return FALSE;
    return isa(device_, read, indexPort, dataPort, reg, data);
}

BOOL KvIoAccess::CallECProtocol(int read, DWORD address, BYTE* data) {
    auto ec = Export<PFN_ECProtocol>(module_, "ECProtocol");
    if (!ec) return FALSE;
    return ec(device_, read, address, 0, 0, data);
}

// Without the library nothing of the sequence would be sent: no lock either.
bool KvIoAccess::BeginConfigSequence() { return Export<PFN_IoProtocol>(module_, "IoProtocol") && sequence_.Acquire(); }

void KvIoAccess::EndConfigSequence() { sequence_.Release(); }

BOOL StartBeep(HwmAccess& io, BYTE high, BYTE low) {
    if (!io.Available()) return FALSE;
    io.LockedIoProtocol(0, 0x43, 0xB6, nullptr);  // channel 2, low then high byte, square wave
    // The divisor goes low byte first, as the control byte announced. The tone is 1193182 Hz
    // divided by it, so high 0x04 and low 0xA9 (1193) give about 1000 Hz.
    io.LockedIoProtocol(0, 0x42, low, nullptr);
    io.LockedIoProtocol(0, 0x42, high, nullptr);
    BYTE gate = 0;
    if (!io.LockedIoProtocol(1, 0x61, 0, &gate)) return FALSE;
    // Bits 0 and 1 gate channel 2 and pass it to the speaker; the others belong to other functions
    // and keep the value just read.
    return io.LockedIoProtocol(0, 0x61, gate | 0x03u, nullptr);
}

BOOL StopBeep(HwmAccess& io) {
    if (!io.Available()) return FALSE;
    BYTE gate = 0;
    if (!io.LockedIoProtocol(1, 0x61, 0, &gate)) return FALSE;
    // Clears the two speaker bits alone, so 0x33 becomes 0x30.
    return io.LockedIoProtocol(0, 0x61, gate & ~0x03u, nullptr);
}

}  // namespace hwm
