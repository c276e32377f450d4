// The embedded controller behind EcCalls: the simulated board's own
// flash-slot firmware (board 2) on a clock of the test's, every call
// recorded, and ways for a single call to fail that the firmware has no
// fault for (a refused request, no library).
#pragma once

#include <windows.h>

#include <board/board.h>
#include <board_control.h>

#include <cstring>
#include <memory>
#include <vector>

#include "profile_tool/slots.h"

namespace decktest {

struct Call {
    enum Kind { Read, Write, Flash, Pause } kind;
    DWORD a;  // address, command or milliseconds
    DWORD b;  // value written or read, flash parameter
    bool operator==(const Call& o) const { return kind == o.kind && a == o.a && b == o.b; }
};

class FakeEc {
public:
    FakeEc() : board_(new board::Board) {
        board_->setClock(&Clock, this);
        board_->select(2);
    }

    deck::EcCalls Calls() { return deck::EcCalls{this, &Ec, &Flash, &Pause, &Ticks}; }

    // --- the firmware and its flash ------------------------------------------------

    void PutSlot(int slot, const deck::ProfileRecord& r) { board_->flashWrite(uint32_t(slot), r.bytes); }
    deck::ProfileRecord Slot(int slot) {
        board_->flashSettle();
        deck::ProfileRecord r;
        board_->flashRead(uint32_t(slot), r.bytes);
        return r;
    }
    BYTE Ram(DWORD address) {
        uint64_t v = 0;
        board_->deviceGet(BOARD_DEV_EC, address, 0, &v);
        return BYTE(v);
    }
    void SetRam(DWORD address, BYTE value) { board_->deviceSet(BOARD_DEV_EC, address, 0, value); }
    void FillWindow(BYTE value) {
        for (DWORD a = 0; a < deck::kRecordSize; ++a) SetRam(deck::kWindowAddress + a, value);
    }
    bool Committing() { return Register(BOARD_FLASH_REG_BUSY) != 0; }
    void SetCopyMs(uint32_t ms) { board_->deviceSet(BOARD_DEV_EC_FLASH, 0, BOARD_FLASH_REG_COPY_MS, ms); }
    void SetCommitMs(uint32_t ms) { board_->deviceSet(BOARD_DEV_EC_FLASH, 0, BOARD_FLASH_REG_COMMIT_MS, ms); }
    // BOARD_FLASH_FAULT_* on every slot; 0 clears.
    void SetFault(uint32_t fault) { board_->deviceSet(BOARD_DEV_EC_FLASH, 0, BOARD_FLASH_REG_FAULT, fault); }
    // The copy delay that lets bit 5 show at the n-th status read after
    // command 3 (and its pause), at the clock's pace.
    void FlagAtPoll(int n) { SetCopyMs(deck::kCommandPauseMs + DWORD(n / readsPerMs) * msPerRead); }
    // Time passing without any call.
    void Wait(DWORD ms) { now += ms; }

    // --- the calls --------------------------------------------------------------------

    // The request with this index (0 = first, pauses not counted) fails
    // without reaching the EC; every request fails (no library).
    int failAt = -1;
    bool noLibrary = false;

    // Clock: status reads after a command 3 take msPerRead per readsPerMs reads.
    DWORD now = 1000;
    int msPerRead = 1;
    int readsPerMs = 1;

    std::vector<Call> calls;
    int polls = 0;  // status reads since the last command 3 (or the start)

    int Count(Call::Kind kind) const {
        int n = 0;
        for (const Call& c : calls) n += c.kind == kind;
        return n;
    }

private:
    std::unique_ptr<board::Board> board_;

    uint32_t Register(uint32_t reg) {
        uint64_t v = 0;
        board_->deviceGet(BOARD_DEV_EC_FLASH, 0, reg, &v);
        return uint32_t(v);
    }

    bool Fails() {
        if (noLibrary) return true;
        int index = 0;
        for (const Call& c : calls) index += c.kind != Call::Pause;
        return index - 1 == failAt;
    }

    static uint64_t Clock(void* ctx) { return static_cast<FakeEc*>(ctx)->now; }

    static BOOL Ec(void* ctx, int read, DWORD address, BYTE* data) {
        auto* f = static_cast<FakeEc*>(ctx);
        f->calls.push_back({read ? Call::Read : Call::Write, address, read ? 0u : *data});
        if (f->Fails()) return FALSE;
        if (read && address == deck::kStatusAddress) {
            ++f->polls;
            if (f->polls % f->readsPerMs == 0) f->now += f->msPerRead;
        }
        bool ok = read ? f->board_->ecRead(address, data) == board::Status::Ok
                       : f->board_->ecWrite(address, *data) == board::Status::Ok;
        if (ok && read) f->calls.back().b = *data;
        return ok;
    }

    static BOOL Flash(void* ctx, DWORD command, DWORD parameter) {
        auto* f = static_cast<FakeEc*>(ctx);
        f->calls.push_back({Call::Flash, command, parameter});
        if (f->Fails()) return FALSE;
        if (command == deck::kCommandCopy) f->polls = 0;
        return f->board_->ecFlash(command, parameter) == board::Status::Ok;
    }

    static void Pause(void* ctx, DWORD ms) {
        auto* f = static_cast<FakeEc*>(ctx);
        f->calls.push_back({Call::Pause, ms, 0});
        f->now += ms;
    }

    static DWORD Ticks(void* ctx) { return static_cast<FakeEc*>(ctx)->now; }
};

inline deck::ProfileRecord Record(BYTE first, BYTE third, int seed) {
    deck::ProfileRecord r;
    for (int i = 0; i < deck::kRecordSize; ++i) r.bytes[i] = BYTE(i * 37 + 11 + seed);
    r.bytes[0] = first;
    r.bytes[2] = third;
    return r;
}

}  // namespace decktest
