/*
 * Holds the tool's one shared state and connects slot access to the loaded library and driver.
 * LibraryCalls packs the library's functions, the pause and the clock into an EcCalls table.
 * ReadAndDerive and StoreAndDerive hand the state's own table to the slot code, then bring
 * slotKnown and slotStates in line with the cache.
 */
#include "profile_tool/tool_state.h"

#include "kvio_exports.h"

namespace deck {

ToolState& Tool() {
    static ToolState state;
    return state;
}

namespace {

template <typename Fn>
Fn Export(const char* name) {
    ToolState& t = Tool();
    // Checked at each call: without a library or driver the callers get null and answer FALSE,
    // like a refused request.
    if (!t.library || !t.driver) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(t.library, name)));
}

BOOL LibraryEc(void*, int read, DWORD address, BYTE* data) {
    auto fn = Export<PFN_ECProtocol>("ECProtocol");
    return fn ? fn(Tool().driver, read, address, 0, 0, data) : FALSE;
}

BOOL LibraryFlash(void*, DWORD command, DWORD parameter) {
    auto fn = Export<PFN_ECOCDeck>("ECOCDeck");
    return fn ? fn(Tool().driver, command, parameter) : FALSE;
}

void SystemPause(void*, DWORD ms) { ::Sleep(ms); }

DWORD SystemTicks(void*) { return ::GetTickCount(); }

}  // namespace

EcCalls LibraryCalls() { return EcCalls{nullptr, &LibraryEc, &LibraryFlash, &SystemPause, &SystemTicks}; }

bool ReadAndDerive(int slot) {
    ToolState& t = Tool();
    bool ok = ReadSlot(t.calls, slot, &t.slotCache);
    if (slot < 0 || slot >= kSlotCount) return ok;
    // A failed read leaves the cached record alone, so a slot known before stays known.
    t.slotKnown[slot] = ok || t.slotKnown[slot];
    t.slotStates[slot] = DeriveSlotState(t.slotCache.records[slot]);
    return ok;
}

StoreResult StoreAndDerive(int slot, const ProfileRecord& record) {
    ToolState& t = Tool();
    StoreResult result = WriteSlotToEC(t.calls, slot, record, &t.slotCache);
    if (slot < 0 || slot >= kSlotCount) return result;
    if (result == StoreResult::NotReadBack)
        t.slotKnown[slot] = false;
    else if (result != StoreResult::NotWritten)
        t.slotKnown[slot] = true;
    // Derived from the cache, not from the record passed in: after a Mismatch the state describes
    // what was read back.
    t.slotStates[slot] = DeriveSlotState(t.slotCache.records[slot]);
    return result;
}

}  // namespace deck
