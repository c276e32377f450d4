// The three ways the monitor library reaches the hardware. The library talks
// to the hardware I/O library through KvIoAccess; tests that link the logic
// directly hand the models another HwmAccess (a fake chip).
#pragma once

#include <windows.h>

#include "port_lock.h"
#include "sequence_lock.h"

namespace hwm {

class HwmAccess {
public:
    virtual ~HwmAccess() = default;
    // One byte-wide port access under the port lock. A read stores the byte
    // in *data; a write sends value.
    virtual BOOL LockedIoProtocol(int read, DWORD port, DWORD value, BYTE* data) = 0;
    // One register behind an index and a data port, no lock.
    virtual BOOL CallIsaProtocol(int read, DWORD indexPort, DWORD dataPort, BYTE reg, BYTE* data) = 0;
    // One byte of the embedded controller's RAM, no lock.
    virtual BOOL CallECProtocol(int read, DWORD address, BYTE* data) = 0;
    // Whether the hardware I/O library is there at all (the speaker accesses
    // are made only while it is).
    virtual bool Available() const = 0;
    // The driver handle that InitialHWM received.
    virtual void SetDevice(HANDLE) {}
    // The lock of a Super I/O configuration sequence, held from the first
    // key byte to the exit write (sequence_lock.h); false: not had in time,
    // the sequence is not entered. Without other programs on the chip (a
    // chip of the tests' own) there is nothing to lock against.
    virtual bool BeginConfigSequence() { return true; }
    virtual void EndConfigSequence() {}
};

// Through KvIoDll's exports, each looked up by name at every call; a missing
// library or export reads as a failed access (0).
class KvIoAccess : public HwmAccess {
public:
    KvIoAccess() = default;
    void SetModule(HMODULE module) { module_ = module; }
    HMODULE Module() const { return module_; }
    void SetDevice(HANDLE device) override { device_ = device; }
    HANDLE Device() const { return device_; }

    BOOL LockedIoProtocol(int read, DWORD port, DWORD value, BYTE* data) override;
    BOOL CallIsaProtocol(int read, DWORD indexPort, DWORD dataPort, BYTE reg, BYTE* data) override;
    BOOL CallECProtocol(int read, DWORD address, BYTE* data) override;
    bool Available() const override { return module_ != nullptr; }
    bool BeginConfigSequence() override;
    void EndConfigSequence() override;

private:
    HMODULE module_ = nullptr;
    HANDLE device_ = nullptr;
    portlock::SequenceLock sequence_;
};

// The port lock around one port access, shared with the overclocking tool:
// when both KR_OCDECK and KR_OVERCLOCKING exist, take them in that order,
// make the access, release both and pause 10 ms; otherwise go ahead at once.
template <typename Access>
BOOL WithPortLock(Access access) {
    return portlock::WithPortLock(10, access);
}

// The speaker siren's two port sequences (8254 channel 2 and port 0x61).
// StartBeep: result of the last write; StopBeep: result of its write; both 0
// without the hardware I/O library, or when port 0x61 cannot be read (its
// other bits are never overwritten with a guess).
BOOL StartBeep(HwmAccess& io, BYTE high, BYTE low);
BOOL StopBeep(HwmAccess& io);

}  // namespace hwm
