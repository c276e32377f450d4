#include "profile_tool/slots.h"

#include <cstring>

namespace deck {

const wchar_t* const kDescriptionTexts[kDescriptionCount] = {
    L"No Description", L"Still Tweaking", L"Max Memory",     L"Max CPU",             L"MAX FSB",
    L"2d Benching",    L"3d Benching",    L"24/7 OverClock", L"Tweaked Stock Speed",
};

const wchar_t* const kSlotLabels[kSlotCount + 1] = {
    L"None", L"Slot 1", L"Slot 2", L"Slot 3", L"Slot 4", L"Slot 5", L"Slot 6", L"Slot 7", L"Slot 8",
};

SlotState DeriveSlotState(const ProfileRecord& record) {
    SlotState s;
    s.Empty = record.bytes[0] != kUsedMark;
    s.NoDescription = (record.bytes[2] & 1) != 0;
    s.DescriptionIndex = s.NoDescription ? 0 : uint8_t((record.bytes[2] >> 1) & 0x0F);
    return s;
}

bool HasDescription(const SlotState& state) {
    return !state.NoDescription && state.DescriptionIndex < kDescriptionCount;
}

int DescriptionButton(const SlotState& state) { return state.DescriptionIndex < kDescriptionCount ? state.DescriptionIndex : 0; }

uint32_t SlotAddress(int slot) { return 0x7F000u - uint32_t(slot) * 0x1000u; }

namespace {

// Writes the status byte back with bit 5 cleared, when it is set; only the
// host clears that bit. False when the write failed.
bool ClearCopyDone(const EcCalls& calls, BYTE status) {
    if (!(status & kCopyDone)) return true;
    BYTE cleared = BYTE(status & ~kCopyDone);
    return calls.ecProtocol(calls.context, 0, kStatusAddress, &cleared) != FALSE;
}

// Bit 5 of the status register, given at least kStatusPolls reads and
// kStatusPollMs; cleared again when seen. False on a failed request or when
// the bit never showed.
bool WaitForCopy(const EcCalls& calls) {
    DWORD start = calls.ticks(calls.context);
    for (int reads = 0;; ++reads) {
        if (reads >= kStatusPolls && calls.ticks(calls.context) - start >= kStatusPollMs) return false;
        BYTE status = 0;
        if (!calls.ecProtocol(calls.context, 1, kStatusAddress, &status)) return false;
        if (status & kCopyDone) return ClearCopyDone(calls, status);
    }
}

}  // namespace

bool ReadSlotFromEC(const EcCalls& calls, int slot, uint32_t address, ProfileRecord* record) {
    (void)slot;
    BYTE status = 0;
    if (!calls.ecProtocol(calls.context, 1, kStatusAddress, &status) || !ClearCopyDone(calls, status)) return false;
    if (!calls.ecOcDeck(calls.context, kCommandCopy, address)) return false;
    calls.pause(calls.context, kCommandPauseMs);
    if (!WaitForCopy(calls)) return false;
    ProfileRecord window;
    for (int i = 0; i < kRecordSize; ++i)
        if (!calls.ecProtocol(calls.context, 1, kWindowAddress + DWORD(i), &window.bytes[i])) return false;
    *record = window;
    return true;
}

bool ReadSlot(const EcCalls& calls, int slot, SlotCache* cache) {
    if (slot < 0 || slot >= kSlotCount) return false;
    return ReadSlotFromEC(calls, slot, SlotAddress(slot), &cache->records[slot]);
}

StoreResult WriteSlotToEC(const EcCalls& calls, int slot, const ProfileRecord& data, SlotCache* cache) {
    if (slot < 0 || slot >= kSlotCount) return StoreResult::NotWritten;
    uint32_t address = SlotAddress(slot);
    if (!calls.ecOcDeck(calls.context, kCommandArm, address)) return StoreResult::NotWritten;
    calls.pause(calls.context, kCommandPauseMs);
    for (int i = 0; i < kRecordSize; ++i) {
        BYTE b = data.bytes[i];
        if (!calls.ecProtocol(calls.context, 0, kWindowAddress + DWORD(i), &b)) return StoreResult::NotWritten;
    }
    // Whatever command 2 answers, the slot may have changed: read it back.
    bool committed = calls.ecOcDeck(calls.context, kCommandStore, address) != FALSE;
    calls.pause(calls.context, kCommandPauseMs);
    ProfileRecord back;
    if (!ReadSlotFromEC(calls, slot, address, &back)) {
        // Neither the old record nor the new one is known to be there.
        cache->records[slot] = ProfileRecord{};
        return StoreResult::NotReadBack;
    }
    cache->records[slot] = back;
    if (!committed) return StoreResult::NotCommitted;
    return std::memcmp(back.bytes, data.bytes, kRecordSize) == 0 ? StoreResult::Stored : StoreResult::Mismatch;
}

}  // namespace deck
