// Process-wide state of the profile store tool: what start-up takes from the
// launch token and the system, the slot cache and states, and the calls the
// slot protocol makes.
#pragma once

#include <windows.h>

#include <string>

#include "common_ui/png_image.h"
#include "profile_tool/slots.h"

namespace deck {

enum SkinImage { kSkinTitle, kSkinBody, kSkinBottom, kSkinBanner, kSkinCount };

// The slot protocol over the loaded KvIoDll and the driver handle: each call
// looks its export up by name; without library, handle or export it fails.
EcCalls LibraryCalls();

struct ToolState {
    HANDLE instanceMutex = nullptr;
    HANDLE driver = nullptr;    // third field of the launch token
    std::wstring toolFolder;    // ends in a backslash
    HMODULE library = nullptr;  // KvIoDll
    UINT exitMessage = 0;       // "Ondrell Exit_CXHCONFIG_MSG"
    PngImage* skins[kSkinCount] = {};

    // How the slots are reached: the library's exports unless set otherwise.
    EcCalls calls = LibraryCalls();

    SlotCache slotCache = {};
    SlotState slotStates[kSlotCount] = {};
    // The cache entry is what the slot holds: read, or stored and read back.
    // Otherwise the entry is all zero and the slot shown empty.
    bool slotKnown[kSlotCount] = {};
    // Set by the store worker after a slot was written; the page that ran the
    // store refreshes the marks and clears it.
    volatile LONG SlotsChanged = 0;
    // Set by the store worker when a store failed after its commit was asked
    // for: the page shows the slot as its cache now holds it and clears it.
    volatile LONG SlotMayHaveChanged = 0;
};

ToolState& Tool();

// Reads slot index 0-7 into the cache and derives its state.
bool ReadAndDerive(int slot);
// Stores a record into slot index 0-7 and derives the slot's state from
// what its cache entry holds afterwards.
StoreResult StoreAndDerive(int slot, const ProfileRecord& record);

}  // namespace deck
