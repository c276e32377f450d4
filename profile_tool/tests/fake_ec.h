// A stand-in for the embedded controller's slot firmware behind EcCalls:
// records every call and answers as the firmware would, with knobs for the
// ways it can go wrong.
#pragma once

#include <windows.h>

#include <cstring>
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
    FakeEc() {
        for (auto& s : slots) std::memset(s, 0xFF, sizeof s);
    }

    deck::EcCalls Calls() { return deck::EcCalls{this, &Ec, &Flash, &Pause, &Ticks}; }

    // The firmware.
    BYTE slots[deck::kSlotCount][deck::kRecordSize];
    BYTE window[deck::kRecordSize] = {};
    BYTE status = 0x4C;
    DWORD armed = 0;
    int flagAfterReads = 1;  // status reads after command 3 until bit 5 shows; -1: never
    bool dropStore = false;

    // Faults of the calls: the request with this index (0 = first) fails;
    // every call fails (no library).
    int failAt = -1;
    bool noLibrary = false;

    // Clock: milliseconds per status read, as a fraction.
    DWORD now = 1000;
    int msPerRead = 1;
    int readsPerMs = 1;

    std::vector<Call> calls;
    int statusReads = 0;

    int Count(Call::Kind kind) const {
        int n = 0;
        for (const Call& c : calls) n += c.kind == kind;
        return n;
    }

private:
    bool Fails() {
        if (noLibrary) return true;
        int index = 0;
        for (const Call& c : calls) index += c.kind != Call::Pause;
        return index - 1 == failAt;
    }

    int readsSinceCopy_ = 0;
    int copySlot_ = -1;

    static int SlotOf(DWORD address) {
        if (address > 0x7F000 || (address & 0xFFF)) return -1;
        DWORD n = (0x7F000 - address) >> 12;
        return n < deck::kSlotCount ? int(n) : -1;
    }

    static BOOL Ec(void* ctx, int read, DWORD address, BYTE* data) {
        auto* f = static_cast<FakeEc*>(ctx);
        f->calls.push_back({read ? Call::Read : Call::Write, address, read ? 0u : *data});
        if (f->Fails()) return FALSE;
        if (address == deck::kStatusAddress) {
            if (!read) {
                f->status = *data;
                return TRUE;
            }
            ++f->statusReads;
            if (f->readsPerMs > 1 ? f->statusReads % f->readsPerMs == 0 : true) f->now += f->msPerRead;
            if (f->copySlot_ >= 0 && f->flagAfterReads >= 0 && ++f->readsSinceCopy_ >= f->flagAfterReads) {
                std::memcpy(f->window, f->slots[f->copySlot_], deck::kRecordSize);
                f->status |= deck::kCopyDone;
                f->copySlot_ = -1;
            }
            *data = f->status;
        } else if (address >= deck::kWindowAddress && address < deck::kWindowAddress + deck::kRecordSize) {
            if (read)
                *data = f->window[address - deck::kWindowAddress];
            else
                f->window[address - deck::kWindowAddress] = *data;
        } else {
            return FALSE;
        }
        if (read) f->calls.back().b = *data;
        return TRUE;
    }

    static BOOL Flash(void* ctx, DWORD command, DWORD parameter) {
        auto* f = static_cast<FakeEc*>(ctx);
        f->calls.push_back({Call::Flash, command, parameter});
        if (f->Fails()) return FALSE;
        int slot = SlotOf(parameter);
        if (slot < 0) return FALSE;
        switch (command) {
            case deck::kCommandCopy:
                f->status &= BYTE(~deck::kCopyDone);
                f->copySlot_ = slot;
                f->readsSinceCopy_ = 0;
                return TRUE;
            case deck::kCommandArm:
                f->armed = parameter;
                return TRUE;
            case deck::kCommandStore:
                if (f->armed != parameter) return FALSE;
                f->armed = 0;
                if (!f->dropStore) std::memcpy(f->slots[slot], f->window, deck::kRecordSize);
                return TRUE;
            default:
                return FALSE;
        }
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
