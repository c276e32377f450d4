// How the overclocking tool reaches the hardware: one interface for every
// chip access, with the tool's fixed arguments (driver handle, SMBus
// controller type) already in place. KvIoChipAccess is the product's; tests
// put a recording fake or a simulated board behind the same interface.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "sequence_lock.h"

namespace oc {

class ChipAccess {
public:
    virtual ~ChipAccess() = default;

    // SMBus transfer on the controller at ioBase; slave in 8-bit form. A
    // read fills count bytes (protocol 8) or one byte (protocol 1).
    virtual BOOL CallSMBusProtocol(int read, DWORD protocol, WORD ioBase, BYTE slave, BYTE command, BYTE count,
                                   BYTE* data) = 0;
    // One register behind an index and a data port, no lock.
    virtual BOOL CallIsaProtocol(int read, DWORD indexPort, DWORD dataPort, BYTE reg, BYTE* data) = 0;
    // One byte-wide port access under the port lock. A read stores the byte
    // in *data, a write sends value.
    virtual BOOL CallIoProtocol(int read, DWORD port, DWORD value, BYTE* data) = 0;
    // One byte of the embedded controller's RAM.
    virtual BOOL CallECProtocol(int read, DWORD address, BYTE* data) = 0;
    // One dword of PCI configuration space.
    virtual BOOL CallPciProtocol(int read, WORD bus, WORD device, WORD function, BYTE reg, DWORD* data) = 0;
    // unitSize x count bytes of physical memory.
    virtual BOOL CallMemoryProtocol(int read, DWORD address, DWORD unitSize, DWORD count, void* data) = 0;
    // A model-specific register in two halves.
    virtual BOOL CallMsrProtocol(int read, DWORD reg, DWORD* low, DWORD* high) = 0;
    // The lock of a Super I/O configuration sequence, held from the first
    // key byte to the exit write (sequence_lock.h). false: not had in time;
    // the sequence is then not entered. Not nested; one thread at a time.
    virtual bool BeginConfigSequence() = 0;
    virtual void EndConfigSequence() = 0;
};

// Through KvIoDll's exports, each looked up by name at every call. A missing
// library, a driver handle of 0 or a missing export answers 0 without
// calling anything (and without touching the data buffer or any mutex).
class KvIoChipAccess : public ChipAccess {
public:
    KvIoChipAccess(HMODULE ioLibrary, HANDLE driver, DWORD smbusType)
        : module_(ioLibrary), device_(driver), smbusType_(smbusType) {}

    BOOL CallSMBusProtocol(int read, DWORD protocol, WORD ioBase, BYTE slave, BYTE command, BYTE count,
                           BYTE* data) override;
    BOOL CallIsaProtocol(int read, DWORD indexPort, DWORD dataPort, BYTE reg, BYTE* data) override;
    BOOL CallIoProtocol(int read, DWORD port, DWORD value, BYTE* data) override;
    BOOL CallECProtocol(int read, DWORD address, BYTE* data) override;
    BOOL CallPciProtocol(int read, WORD bus, WORD device, WORD function, BYTE reg, DWORD* data) override;
    BOOL CallMemoryProtocol(int read, DWORD address, DWORD unitSize, DWORD count, void* data) override;
    BOOL CallMsrProtocol(int read, DWORD reg, DWORD* low, DWORD* high) override;
    bool BeginConfigSequence() override;
    void EndConfigSequence() override;

private:
    template <typename Fn>
    Fn Export(const char* name) const;

    HMODULE module_;
    HANDLE device_;
    DWORD smbusType_;
    portlock::SequenceLock sequence_;
};

// Register-level helpers shared by the chip drivers.
inline BOOL SmbusReadByte(ChipAccess& io, WORD base, BYTE slave, BYTE reg, BYTE* value) {
    *value = 0;
    return io.CallSMBusProtocol(1, 1, base, slave, reg, 1, value);
}
inline BOOL SmbusWriteByte(ChipAccess& io, WORD base, BYTE slave, BYTE reg, BYTE value) {
    return io.CallSMBusProtocol(0, 1, base, slave, reg, 1, &value);
}
inline BOOL EcRead(ChipAccess& io, DWORD address, BYTE* value) {
    *value = 0;
    return io.CallECProtocol(1, address, value);
}
inline BOOL EcWrite(ChipAccess& io, DWORD address, BYTE value) { return io.CallECProtocol(0, address, &value); }

}  // namespace oc
