// The overclocking engine's chip access served by a simulated board in this
// process (the chip models the stand-in driver serves), with faults on
// single accesses: the access numbered faultAt is refused or goes
// unanswered, alone or with every later access to the same device (port,
// SMBus slave, EC address) until the fault is cleared. Every access is also
// handed to a hook with its log line (board_trace.h), so that a test can
// look at the chips after each write.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "board/board.h"
#include "board_trace.h"
#include "devices/ec_overclock_firmware.h"
#include "devices/ec_window.h"
#include "engine/chip_access.h"
#include "smbus_types.h"

namespace octest {

class SimBoard : public oc::ChipAccess {
public:
    explicit SimBoard(uint32_t type) : board_(std::make_unique<board::Board>()) {
        board_->setClock(&SimBoard::Now, this);
        board_->select(type);
        board_->freezeTime(true);
    }

    board::Board& Board() { return *board_; }

    // ---- faults ----
    long faultAt = -1;  // access number (accesses counts from 0)
    board::Fault fault = board::Fault::Refuse;
    bool persists = false;
    long accesses = 0;
    std::string faulted;  // the line of the access that was failed
    void ClearFault() {
        faultAt = -1;
        board_->clearFaults();
    }

    // Called after every access with its line (" !" when it failed) and
    // whether it wrote.
    std::function<void(const std::string& line, bool write)> onAccess;

    // Accesses to the Super I/O configuration ports outside the sequence lock.
    int unlockedConfigAccesses = 0;
    bool refuseSequenceLock = false;
    bool inSequence = false;

    BOOL CallSMBusProtocol(int read, DWORD protocol, WORD ioBase, BYTE slave, BYTE command, BYTE count,
                           BYTE* data) override {
        return Access(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(BOARD_SMBUS_ANY_BUS, slave), !read, [&] {
            return read ? board_->smbusRead(protocol, SMBUS_TYPE_INTEL, ioBase, slave, command, count, data)
                        : board_->smbusWrite(protocol, SMBUS_TYPE_INTEL, ioBase, slave, command, count, data);
        });
    }
    BOOL CallIsaProtocol(int read, DWORD indexPort, DWORD dataPort, BYTE reg, BYTE* data) override {
        Config(indexPort);
        return Access(BOARD_DEV_PORT, indexPort, !read, [&] {
            return read ? board_->indexedRead(indexPort, dataPort, reg, data)
                        : board_->indexedWrite(indexPort, dataPort, reg, *data);
        });
    }
    BOOL CallIoProtocol(int read, DWORD port, DWORD value, BYTE* data) override {
        Config(port);
        return Access(BOARD_DEV_PORT, port, !read, [&] {
            if (!read) return board_->portWrite(port, 1, value & 0xFF);
            uint32_t v = 0;
            board::Status s = board_->portRead(port, 1, &v);
            if (s == board::Status::Ok) *data = static_cast<BYTE>(v);
            return s;
        });
    }
    BOOL CallECProtocol(int read, DWORD address, BYTE* data) override {
        return Access(BOARD_DEV_EC, address, !read,
                      [&] { return read ? board_->ecRead(address, data) : board_->ecWrite(address, *data); });
    }
    BOOL CallPciProtocol(int read, WORD bus, WORD device, WORD function, BYTE reg, DWORD* data) override {
        uint32_t v = 0;
        bool ok = read && board_->pciRead(bus, device, function, reg, &v) == board::Status::Ok;
        if (ok) *data = v;
        return ok;
    }
    BOOL CallMemoryProtocol(int read, DWORD address, DWORD unitSize, DWORD count, void* data) override {
        return read && board_->memoryRead(address, unitSize, count, static_cast<uint8_t*>(data)) == board::Status::Ok;
    }
    BOOL CallMsrProtocol(int, DWORD, DWORD*, DWORD*) override { return FALSE; }
    bool BeginConfigSequence() override {
        inSequence = !refuseSequenceLock;
        return inSequence;
    }
    void EndConfigSequence() override { inSequence = false; }

    // ---- the chips' state ----
    uint32_t Get(uint32_t kind, uint32_t address, uint32_t reg) {
        uint64_t v = 0;
        board_->deviceGet(kind, address, reg, &v);
        return static_cast<uint32_t>(v);
    }
    uint32_t Smbus(BYTE slave, uint32_t reg) { return Get(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, slave), reg); }
    // The level of the IT8720F's range pin (1: the low range), at the GPIO
    // base the chip decodes now.
    uint32_t RangePin() {
        uint32_t base = Get(BOARD_DEV_PORT, 0x2E, 0x762) << 8 | Get(BOARD_DEV_PORT, 0x2E, 0x763);
        return Get(BOARD_DEV_PORT, (base & 0xFFF8) + 1, 0x100);
    }
    // Board type 4's core output in volts (0 while off).
    double EcCoreVolts() {
        auto* window = static_cast<board::EcWindow*>(board_->ecRegion(0xC40));
        uint32_t uv = 0;
        if (!window || !static_cast<board::EcOverclockFirmware*>(window->bank())
                            ->outputMicrovolts(board::EcOverclockFirmware::kCoreOutput, &uv))
            return 0;
        return uv / 1e6;
    }

private:
    static uint64_t Now(void*) { return 1000; }

    void Config(DWORD port) {
        if ((port == 0x2E || port == 0x2F) && !inSequence) ++unlockedConfigAccesses;
    }

    template <typename Fn>
    BOOL Access(uint32_t kind, uint32_t address, bool write, Fn fn) {
        long n = accesses++;
        bool failing = faultAt >= 0 && n == faultAt;
        if (failing) board_->setFault(kind, address, fault);
        bool ok = fn() == board::Status::Ok;
        BoardLogEntry e = {};
        std::string line = board_->readLog(&e, 1) == 1 ? BoardLine(e) : "?";
        if (failing) {
            faulted = line;
            if (!persists) board_->clearFaults();
        }
        if (onAccess) onAccess(line, write);
        return ok;
    }

    std::unique_ptr<board::Board> board_;
};

}  // namespace octest
