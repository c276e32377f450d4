// The interfaces a simulated chip implements to sit on the board.
//
// A chip model is one class in platform/board/devices/<chip>.h/.cpp, derived
// from one of the bus interfaces below. Its objects are statically allocated
// in models.cpp (no heap: the same code runs inside the driver) and attached
// to the board by the builder of each board model that carries the chip.
// attach() calls reset(), which must bring the chip back to its power-on
// state: the same object serves again when the model is built anew.
//
// Every hook returns false when the chip refuses the access; the request
// then fails. Defaults refuse, so a chip overrides only what it answers.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace board {

class Board;

enum class DeviceKind : uint8_t {
    Port = 1,
    Smbus = 2,
    Ec = 3,
    Pci = 4,
    Memory = 5,
    EcFlash = 6,
    Msr = 7,
};

class Device {
public:
    constexpr Device(DeviceKind kind, const char* name) : kind_(kind), name_(name) {}

    DeviceKind kind() const { return kind_; }
    const char* name() const { return name_; }
    // The board the device sits on (for its clock), null while detached.
    Board* board() const { return board_; }

    // Back to the power-on state; called by Board::attach.
    virtual void reset() {}

    // Register access for tools and tests: what the register holds, without
    // bus side effects (no auto-increment, no clear-on-read). The register
    // numbering is the chip's own; byte-wide chips use the low 8 bits.
    virtual bool peek(uint32_t reg, uint32_t* value) {
        (void)reg;
        (void)value;
        return false;
    }
    virtual bool poke(uint32_t reg, uint32_t value) {
        (void)reg;
        (void)value;
        return false;
    }

protected:
    ~Device() = default;

private:
    friend class Board;
    DeviceKind kind_;
    const char* name_;
    Board* board_ = nullptr;
};

// A chip on I/O ports: claims [first, first + count).
class PortDevice : public Device {
public:
    constexpr PortDevice(const char* name, uint16_t first, uint16_t count)
        : Device(DeviceKind::Port, name), first_(first), count_(count) {}

    uint16_t firstPort() const { return first_; }
    uint16_t portCount() const { return count_; }
    bool claims(uint32_t port) const { return port >= first_ && port < uint32_t(first_) + count_; }

    virtual bool readByte(uint16_t port, uint8_t* value) {
        (void)port;
        (void)value;
        return false;
    }
    virtual bool writeByte(uint16_t port, uint8_t value) {
        (void)port;
        (void)value;
        return false;
    }
    // An access of 1, 2 or 4 bytes that lies wholly inside the range.
    // Default: one byte access per port, little endian.
    virtual bool read(uint16_t port, unsigned width, uint32_t* value);
    virtual bool write(uint16_t port, unsigned width, uint32_t value);

protected:
    ~PortDevice() = default;
    // For windows that software can move (a Super I/O's base registers):
    // count 0 decodes nothing. The board does not check overlaps again; the
    // first device that claims a port answers it.
    void relocate(uint16_t first, uint16_t count) {
        first_ = first;
        count_ = count;
    }

private:
    uint16_t first_;
    uint16_t count_;
};

// A chip on an SMBus: answers one 8-bit slave address (bit 0 clear).
class SmbusDevice : public Device {
public:
    constexpr SmbusDevice(const char* name, uint8_t address)
        : Device(DeviceKind::Smbus, name), address_(uint8_t(address & 0xFE)) {}

    uint8_t address() const { return address_; }

    // Protocol 1: one data byte at a command (register).
    virtual bool readByteData(uint8_t reg, uint8_t* value) {
        (void)reg;
        (void)value;
        return false;
    }
    virtual bool writeByteData(uint8_t reg, uint8_t value) {
        (void)reg;
        (void)value;
        return false;
    }
    // Protocol 8: count bytes from register reg upward. Default: one
    // byte-data access per byte, refused when it would run past register 255.
    virtual bool readBlock(uint8_t reg, uint8_t* data, uint32_t count);
    virtual bool writeBlock(uint8_t reg, const uint8_t* data, uint32_t count);
    // Protocol 0x10: one byte without a command register.
    virtual bool receiveByte(uint8_t* value) {
        (void)value;
        return false;
    }
    virtual bool sendByte(uint8_t value) {
        (void)value;
        return false;
    }

protected:
    ~SmbusDevice() = default;

private:
    uint8_t address_;
};

// A stretch of the embedded controller's RAM: claims [first, first + count).
class EcRegion : public Device {
public:
    constexpr EcRegion(const char* name, uint32_t first, uint32_t count)
        : Device(DeviceKind::Ec, name), first_(first), count_(count) {}

    uint32_t firstAddress() const { return first_; }
    uint32_t addressCount() const { return count_; }
    bool claims(uint32_t address) const { return address >= first_ && address - first_ < count_; }

    virtual bool readByte(uint32_t address, uint8_t* value) {
        (void)address;
        (void)value;
        return false;
    }
    virtual bool writeByte(uint32_t address, uint8_t value) {
        (void)address;
        (void)value;
        return false;
    }

protected:
    ~EcRegion() = default;

private:
    uint32_t first_;
    uint32_t count_;
};

// The firmware behind the EC's flash-slot command entry (at most one per board).
class EcFlashHandler : public Device {
public:
    constexpr explicit EcFlashHandler(const char* name) : Device(DeviceKind::EcFlash, name) {}
    virtual bool command(uint32_t command, uint32_t parameter) {
        (void)command;
        (void)parameter;
        return false;
    }
    // Finishes the work whose time has come; all: everything begun, as the
    // EC does on its own when the host stops asking.
    virtual void settle(bool all) { (void)all; }

protected:
    ~EcFlashHandler() = default;
};

// A model-specific register whose value the processor computes (the
// time-stamp counter); plain ones are Board::addMsr entries.
class MsrDevice : public Device {
public:
    constexpr MsrDevice(const char* name, uint32_t index) : Device(DeviceKind::Msr, name), index_(index) {}

    uint32_t index() const { return index_; }

    virtual bool readMsr(uint64_t* value) {
        (void)value;
        return false;
    }
    virtual bool writeMsr(uint64_t value) {
        (void)value;
        return false;
    }

protected:
    ~MsrDevice() = default;

private:
    uint32_t index_;
};

// One PCI function's configuration space.
class PciFunction : public Device {
public:
    constexpr PciFunction(const char* name, uint8_t bus, uint8_t device, uint8_t function)
        : Device(DeviceKind::Pci, name), bus_(bus), device_(uint8_t(device & 31)), function_(uint8_t(function & 7)) {}

    uint8_t bus() const { return bus_; }
    uint8_t deviceNumber() const { return device_; }
    uint8_t functionNumber() const { return function_; }

    // reg is dword aligned (0, 4, ..., 252).
    virtual uint32_t readConfig(uint8_t reg) {
        (void)reg;
        return 0xFFFFFFFFu;
    }
    virtual void writeConfig(uint8_t reg, uint32_t value) {
        (void)reg;
        (void)value;
    }

protected:
    ~PciFunction() = default;

private:
    uint8_t bus_;
    uint8_t device_;
    uint8_t function_;
};

// A range of physical memory: claims [base, base + size).
class MemoryRegion : public Device {
public:
    constexpr MemoryRegion(const char* name, uint32_t base, uint32_t size)
        : Device(DeviceKind::Memory, name), base_(base), size_(size) {}

    uint32_t base() const { return base_; }
    uint32_t size() const { return size_; }
    bool contains(uint32_t address, uint32_t length) const {
        return address >= base_ && address - base_ <= size_ && length <= size_ - (address - base_);
    }

    // offset and length lie inside the region; unit is 1, 2 or 4.
    virtual bool read(uint32_t offset, uint32_t unit, uint8_t* data, uint32_t length) {
        (void)offset;
        (void)unit;
        (void)data;
        (void)length;
        return false;
    }
    virtual bool write(uint32_t offset, uint32_t unit, const uint8_t* data, uint32_t length) {
        (void)offset;
        (void)unit;
        (void)data;
        (void)length;
        return false;
    }

protected:
    ~MemoryRegion() = default;

private:
    uint32_t base_;
    uint32_t size_;
};

}  // namespace board
