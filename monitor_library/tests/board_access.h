// A fake chip for tests that link the monitor library's logic: the monitor
// library's three access wrappers served by a simulated board in this
// process (the same chip models the stand-in driver serves), behind a lock
// because the alarm job accesses it from its own thread.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "board/board.h"
#include "monitor_library/hwm_access.h"

namespace hwmtest {

class BoardAccess : public hwm::HwmAccess {
public:
    explicit BoardAccess(uint32_t boardType) : board_(std::make_unique<board::Board>()) {
        board_->setClock(&BoardAccess::Now, this);
        board_->select(boardType);
        board_->freezeTime(true);
    }

    BOOL LockedIoProtocol(int read, DWORD port, DWORD value, BYTE* data) override {
        std::lock_guard<std::mutex> hold(lock_);
        ++requests_;
        if (read) {
            uint32_t v = 0;
            if (board_->portRead(port, 1, &v) != board::Status::Ok) return FALSE;
            *data = static_cast<BYTE>(v);
            return TRUE;
        }
        return board_->portWrite(port, 1, value & 0xFF) == board::Status::Ok;
    }
    BOOL CallIsaProtocol(int read, DWORD indexPort, DWORD dataPort, BYTE reg, BYTE* data) override {
        std::lock_guard<std::mutex> hold(lock_);
        ++requests_;
        if (read) return board_->indexedRead(indexPort, dataPort, reg, data) == board::Status::Ok;
        return board_->indexedWrite(indexPort, dataPort, reg, *data) == board::Status::Ok;
    }
    BOOL CallECProtocol(int read, DWORD address, BYTE* data) override {
        std::lock_guard<std::mutex> hold(lock_);
        ++requests_;
        if (read) return board_->ecRead(address, data) == board::Status::Ok;
        return board_->ecWrite(address, *data) == board::Status::Ok;
    }
    bool Available() const override { return available; }

    // The log since the last call, as lines (speaker ports left out).
    std::vector<BoardLogEntry> TakeLog() {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<BoardLogEntry> entries(board::Board::kLogSize);
        entries.resize(board_->readLog(entries.data(), board::Board::kLogSize));
        board_->clearLog();
        return entries;
    }
    bool Set(uint32_t kind, uint32_t address, uint32_t reg, uint64_t value) {
        std::lock_guard<std::mutex> hold(lock_);
        return board_->deviceSet(kind, address, reg, value);
    }
    uint64_t Get(uint32_t kind, uint32_t address, uint32_t reg) {
        std::lock_guard<std::mutex> hold(lock_);
        uint64_t v = 0;
        board_->deviceGet(kind, address, reg, &v);
        return v;
    }
    bool Fault(uint32_t kind, uint32_t address, board::Fault fault) {
        std::lock_guard<std::mutex> hold(lock_);
        return board_->setFault(kind, address, fault);
    }
    void ClearFaults() {
        std::lock_guard<std::mutex> hold(lock_);
        board_->clearFaults();
    }
    long Requests() {
        std::lock_guard<std::mutex> hold(lock_);
        return requests_;
    }

    bool available = true;

private:
    static uint64_t Now(void*) { return GetTickCount64(); }

    std::mutex lock_;
    std::unique_ptr<board::Board> board_;
    long requests_ = 0;
};

}  // namespace hwmtest
