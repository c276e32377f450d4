// The eight profile slots in the BIOS flash, as the embedded controller
// hands them out: the slot protocol over the hardware I/O library, the
// tool's copy of the records and what it reads from each.
//
// The protocol runs over a table of calls (EcCalls), so that it can be
// driven without the library, the driver or a window.
#pragma once

#include <windows.h>

#include <cstdint>

namespace deck {

constexpr int kSlotCount = 8;
constexpr int kRecordSize = 256;

// 256 bytes of one slot or profile file. Byte 0 0x96: the slot holds a
// profile; byte 2 bit 0 set: no description, else bits 1-4 index it.
struct ProfileRecord {
    uint8_t bytes[kRecordSize];
};
static_assert(sizeof(ProfileRecord) == 256, "a profile record is 256 bytes");

constexpr uint8_t kUsedMark = 0x96;
constexpr int kDescriptionCount = 9;

struct SlotState {
    bool Empty = true;
    bool NoDescription = false;
    uint8_t DescriptionIndex = 0;
};

// The record last read from or written to each slot; all zero (empty) until then.
struct SlotCache {
    ProfileRecord records[kSlotCount];
};

SlotState DeriveSlotState(const ProfileRecord& record);
// Has a description to show: described and an index of a known text (0-8).
bool HasDescription(const SlotState& state);
// The description-list button of a slot: its index, or 0 when it has none to show.
int DescriptionButton(const SlotState& state);

// Flash address of slot index 0-7 (0x7F000 - n x 0x1000).
uint32_t SlotAddress(int slot);

// Texts in index order (the description list, then "None", "Slot 1".."Slot 8").
extern const wchar_t* const kDescriptionTexts[kDescriptionCount];
extern const wchar_t* const kSlotLabels[kSlotCount + 1];

// EC addresses and commands of the slot firmware.
constexpr DWORD kWindowAddress = 0x200;
constexpr DWORD kStatusAddress = 0xCF0;
constexpr uint8_t kCopyDone = 0x20;
constexpr DWORD kCommandArm = 1;
constexpr DWORD kCommandStore = 2;
constexpr DWORD kCommandCopy = 3;

// The calls the slot protocol makes. ecProtocol and ecOcDeck answer nonzero
// on success, 0 when the request failed or could not be made (no library, no
// handle, no export); pause sleeps, ticks is a millisecond clock.
struct EcCalls {
    void* context;
    BOOL (*ecProtocol)(void* context, int read, DWORD address, BYTE* data);
    BOOL (*ecOcDeck)(void* context, DWORD command, DWORD parameter);
    void (*pause)(void* context, DWORD ms);
    DWORD (*ticks)(void* context);
};

// How long a read waits for bit 5 of 0xCF0: at least this many status reads
// and at least this long, whichever ends later.
constexpr int kStatusPolls = 2001;
constexpr DWORD kStatusPollMs = 2000;
constexpr DWORD kCommandPauseMs = 100;

// Bit 5 cleared if an earlier copy left it set (the EC never clears it, and
// a stale bit would pass for this copy), command 3, the wait for bit 5
// (cleared again once seen), then the 256 bytes of the window into *record.
// True only when every request succeeded and bit 5 showed; *record is then
// the slot's bytes (and untouched otherwise).
bool ReadSlotFromEC(const EcCalls& calls, int slot, uint32_t address, ProfileRecord* record);

// Reads slot index 0-7 into its cache entry; false when the read did not
// count (the entry keeps what it had). Any other index does nothing.
bool ReadSlot(const EcCalls& calls, int slot, SlotCache* cache);

enum class StoreResult {
    Stored,        // written, committed and read back equal
    NotWritten,    // command 1 or a window write failed: no commit was asked for
    NotCommitted,  // command 2 failed; the read-back shows what the slot holds
    NotReadBack,   // command 2 sent, but the read-back did not count: the slot may have changed
    Mismatch,      // the read-back differs from the data
};

// Command 1, the 256 window writes, command 2 (only after all writes
// succeeded), then the slot read back and compared. The cache entry becomes
// the read-back when one counted, stays when no commit was asked for, and is
// cleared (shown empty, as a slot never read) when the slot may have changed
// unseen.
StoreResult WriteSlotToEC(const EcCalls& calls, int slot, const ProfileRecord& data, SlotCache* cache);

}  // namespace deck
