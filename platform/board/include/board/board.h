// The simulated mainboard: the buses the driver's requests reach, the
// devices attached to them by the board model, fault injection and the
// access log. Freestanding (no heap, no exceptions, no CRT): the stand-in
// driver holds one Board as a static object.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "board/device.h"
#include "board_control.h"

namespace board {

// Outcome of one hardware request.
enum class Status : uint8_t {
    Ok = 0,       // served (possibly with "no answer" data)
    Failed = 1,   // refused, nothing there, or the device said no
    Invalid = 2,  // malformed: nothing was attempted or logged
};

enum class Fault : uint8_t {
    None = 0,
    Refuse = 1,
    NoAnswer = 2,
};

// Monotonic milliseconds from the host (driver: performance counter; tests: a fake).
using ClockFn = uint64_t (*)(void* context);
// Monotonic nanoseconds from the host's high-resolution counter.
using HostTimerFn = uint64_t (*)(void* context);

class SmbusHostFunction;

class Board {
public:
    static constexpr uint32_t kMaxPortDevices = 32;
    static constexpr uint32_t kSmbusBuses = 2;
    static constexpr uint32_t kMaxSmbusDevices = 16;  // per bus
    static constexpr uint32_t kMaxEcRegions = 16;
    static constexpr uint32_t kMaxPciFunctions = 16;
    static constexpr uint32_t kMaxMemoryRegions = 8;
    static constexpr uint32_t kMaxMsrs = 32;
    static constexpr uint32_t kMaxMsrDevices = 4;
    static constexpr uint32_t kMaxFaults = 16;
    static constexpr uint32_t kEcStoreSize = 128;
    static constexpr uint32_t kLogSize = 1024;  // a slot store with its read-back fits

    constexpr Board() = default;

    // --- host side -------------------------------------------------------
    void setClock(ClockFn fn, void* context);
    uint64_t nowMs() const;
    void freezeTime(bool frozen);
    bool timeFrozen() const { return frozen_; }
    void advanceTime(uint32_t ms) { offset_ += ms; }
    // Host time that no freeze or advance touches (the processor's own
    // counters run on it); without a timer, the host clock's milliseconds.
    void setHostTimer(HostTimerFn fn, void* context);
    uint64_t hostNanoseconds() const;

    // Rebuilds the board as model `type` (1..4): a commit under way finished,
    // every device detached, the model's devices attached and reset, faults,
    // EC store, flash record and log cleared. An unknown type changes nothing
    // and returns false.
    bool select(uint32_t type);
    uint32_t type() const { return type_; }

    // --- used by the model builders (models.cpp) ---------------------------
    bool attach(PortDevice* device);
    bool attach(uint32_t bus, SmbusDevice* device);
    bool attach(EcRegion* device);
    bool attach(PciFunction* device);
    bool attach(MemoryRegion* device);
    bool attach(EcFlashHandler* device);
    bool attach(MsrDevice* device);
    // The host controller of SMBus bus `bus` (also attached as a PCI function).
    bool attachSmbusHost(uint32_t bus, SmbusHostFunction* host);
    // writeMask 0: read-only.
    bool addMsr(uint32_t index, uint64_t value, uint64_t writeMask);

    // --- hardware requests (one log entry each unless Invalid) ------------
    Status portRead(uint32_t port, uint32_t width, uint32_t* value);
    Status portWrite(uint32_t port, uint32_t width, uint32_t value);
    Status indexedRead(uint32_t indexPort, uint32_t dataPort, uint8_t reg, uint8_t* value);
    Status indexedWrite(uint32_t indexPort, uint32_t dataPort, uint8_t reg, uint8_t value);
    Status pciRead(uint32_t bus, uint32_t device, uint32_t function, uint8_t reg, uint32_t* value);
    Status pciWrite(uint32_t bus, uint32_t device, uint32_t function, uint8_t reg, uint32_t value);
    Status pciReadAddress(uint32_t address, uint32_t* value);
    Status pciWriteAddress(uint32_t address, uint32_t value);
    // unit 1, 2 or 4; unit * count bytes, wholly inside one memory region.
    Status memoryRead(uint32_t address, uint32_t unit, uint32_t count, uint8_t* out, bool biosCopy = false);
    Status memoryWrite(uint32_t address, uint32_t unit, uint32_t count, const uint8_t* data);
    // protocol 1 (count 1), 8 (count bytes from register `command`; reads need
    // count >= 1) or 0x10 (one byte; a write sends `command`). The controller
    // is the one whose I/O base is `ioBase` and whose type code is `type`.
    // A read stores the bytes at `out` (count, or 1 for protocol 0x10).
    Status smbusRead(uint32_t protocol, uint32_t type, uint16_t ioBase, uint8_t slave, uint8_t command,
                     uint8_t count, uint8_t* out);
    Status smbusWrite(uint32_t protocol, uint32_t type, uint16_t ioBase, uint8_t slave, uint8_t command,
                      uint8_t count, const uint8_t* data);
    Status ecRead(uint32_t address, uint8_t* value);
    Status ecWrite(uint32_t address, uint8_t value);
    Status ecFlash(uint32_t command, uint32_t parameter);
    Status msrRead(uint32_t index, uint64_t* value);
    Status msrWrite(uint32_t index, uint64_t value);

    // --- control side (no log, no faults) ---------------------------------
    // kind/address/reg as BOARD_DEV_* of board_control.h.
    bool deviceGet(uint32_t kind, uint32_t address, uint32_t reg, uint64_t* value);
    bool deviceSet(uint32_t kind, uint32_t address, uint32_t reg, uint64_t value);

    // kind: BOARD_DEV_PORT, BOARD_DEV_SMBUS (address BOARD_SMBUS_ADDR, bus
    // BOARD_SMBUS_ANY_BUS for either) or BOARD_DEV_EC. Fault::None removes it.
    bool setFault(uint32_t kind, uint32_t address, Fault fault);
    void clearFaults();

    // Up to `max` entries, the newest ones, oldest first; returns how many.
    uint32_t readLog(BoardLogEntry* out, uint32_t max) const;
    uint32_t logCount() const { return logCount_; }
    uint32_t logTotal() const { return logTotal_; }
    // Entries overwritten by newer ones since the log was last cleared.
    uint32_t logDropped() const { return logDropped_; }
    void clearLog();

    // The BIOS flash's profile slots (BOARD_FLASH_*): state that outlives a
    // select, like flash does a power cycle. Slot index 0..7.
    bool flashRead(uint32_t slot, uint8_t* out) const;
    bool flashWrite(uint32_t slot, const uint8_t* data);
    void flashErase();
    // The whole image, slot index 0 first (BOARD_FLASH_IMAGE_SIZE bytes).
    void flashSave(uint8_t* image) const;
    bool flashLoad(const uint8_t* image, uint32_t length);
    // Counts every change of the slots, so that the host knows when to save.
    uint32_t flashGeneration() const { return flashGeneration_; }
    // Lets the slot firmware finish what is due by now (a commit reaches its
    // slot), or with all everything it has begun, as the EC does on its own.
    void flashSettle(bool all = false);

    uint32_t ecFlashCommand() const { return flashCommand_; }
    uint32_t ecFlashParameter() const { return flashParameter_; }
    uint32_t ecFlashCount() const { return flashCount_; }

    // Lookups for tests and tools.
    PortDevice* portDevice(uint32_t port) const;
    SmbusDevice* smbusDevice(uint32_t bus, uint8_t slave) const;
    EcRegion* ecRegion(uint32_t address) const;
    PciFunction* pciFunction(uint32_t bus, uint32_t device, uint32_t function) const;
    MemoryRegion* memoryRegion(uint32_t address, uint32_t length) const;
    MsrDevice* msrDevice(uint32_t index) const;
    SmbusHostFunction* smbusHost(uint32_t bus) const { return bus < kSmbusBuses ? hosts_[bus] : nullptr; }

private:
    struct Msr {
        uint32_t index;
        uint64_t value;
        uint64_t writeMask;
    };
    struct FaultEntry {
        uint32_t kind;
        uint32_t address;
        Fault fault;
    };
    struct EcCell {
        uint32_t address;
        uint8_t value;
    };

    void detachAll();
    void adopt(Device* device);
    Fault faultFor(uint32_t kind, uint32_t address) const;
    Fault portFault(uint32_t port, uint32_t width) const;
    Fault smbusFault(uint32_t bus, uint8_t slave) const;
    bool rawPortRead(uint32_t port, uint32_t width, uint32_t* value);
    bool rawPortWrite(uint32_t port, uint32_t width, uint32_t value);
    bool rawEcRead(uint32_t address, uint8_t* value);
    bool rawEcWrite(uint32_t address, uint8_t value);
    int findSmbusBus(uint32_t type, uint16_t ioBase) const;
    uint32_t smbusTarget(uint32_t type, uint16_t ioBase, uint8_t slave, uint32_t& where, SmbusDevice*& device) const;
    Msr* findMsr(uint32_t index);
    void log(uint32_t kind, uint32_t address, uint32_t reg, uint32_t value, uint32_t length, uint32_t width,
             uint32_t result);
    uint64_t hostNow() const { return clock_ ? clock_(clockContext_) : 0; }

    uint32_t type_ = 0;

    ClockFn clock_ = nullptr;
    void* clockContext_ = nullptr;
    HostTimerFn timer_ = nullptr;
    void* timerContext_ = nullptr;
    bool frozen_ = false;
    uint64_t frozenAt_ = 0;
    uint64_t origin_ = 0;
    uint64_t offset_ = 0;

    PortDevice* ports_[kMaxPortDevices] = {};
    uint32_t portCount_ = 0;
    SmbusDevice* smbus_[kSmbusBuses][kMaxSmbusDevices] = {};
    uint32_t smbusCount_[kSmbusBuses] = {};
    SmbusHostFunction* hosts_[kSmbusBuses] = {};
    EcRegion* ecRegions_[kMaxEcRegions] = {};
    uint32_t ecRegionCount_ = 0;
    PciFunction* pci_[kMaxPciFunctions] = {};
    uint32_t pciCount_ = 0;
    MemoryRegion* memory_[kMaxMemoryRegions] = {};
    uint32_t memoryCount_ = 0;
    EcFlashHandler* flash_ = nullptr;

    Msr msrs_[kMaxMsrs] = {};
    uint32_t msrCount_ = 0;
    MsrDevice* msrDevices_[kMaxMsrDevices] = {};
    uint32_t msrDeviceCount_ = 0;

    FaultEntry faults_[kMaxFaults] = {};
    uint32_t faultCount_ = 0;

    EcCell ecStore_[kEcStoreSize] = {};
    uint32_t ecStoreCount_ = 0;

    uint32_t flashCommand_ = 0;
    uint32_t flashParameter_ = 0;
    uint32_t flashCount_ = 0;

    // Kept inverted, so that a zero-initialised board starts with erased (0xFF) slots.
    uint8_t flashInverted_[BOARD_FLASH_IMAGE_SIZE] = {};
    uint32_t flashGeneration_ = 0;

    BoardLogEntry log_[kLogSize] = {};
    uint32_t logNext_ = 0;
    uint32_t logCount_ = 0;
    uint32_t logTotal_ = 0;
    uint32_t logDropped_ = 0;
};

// Byte helpers, so the board needs nothing from a C runtime.
inline void CopyBytes(void* to, const void* from, size_t n) {
    uint8_t* d = static_cast<uint8_t*>(to);
    const uint8_t* s = static_cast<const uint8_t*>(from);
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
}
inline void FillBytes(void* to, uint8_t value, size_t n) {
    uint8_t* d = static_cast<uint8_t*>(to);
    for (size_t i = 0; i < n; ++i) d[i] = value;
}

}  // namespace board
