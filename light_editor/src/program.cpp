/*
 * Sends the steps of a named light item to a controller through a function looked up in the I/O
 * library. ProgramItem finds the item, packs its steps and calls the sender, stopping at the first
 * failure. The outcome goes back as a ProgramResult, and nothing is shown to the user here.
 */
#include "light_editor/program.h"

#include "kvio_exports.h"

namespace light {

int BuildTransferBuffer(const LightItem& item, BYTE (&buffer)[kTransferBytes]) {
    ::ZeroMemory(buffer, sizeof buffer);
    int count = 0;
    for (const PatternStep* s = item.steps ? item.steps->head : nullptr; s && count < kTransferBytes; s = s->next) {
        // Bytes go out inverted: low 0x01 and high 0x00 become 0xFE and 0xFF. Two bytes are
        // written per bound check, so kTransferBytes must be even.
        buffer[count++] = static_cast<BYTE>(~s->low);
        buffer[count++] = static_cast<BYTE>(~s->high);
    }
    return count;
}

BOOL SendPatternToController(const ToolState& tool, BYTE speed, int count, BYTE* buffer) {
    // Only boards 1 and 2 have a known port for the controller.
    const DWORD board = BoardType(tool);
    if (board != 1 && board != 2) return FALSE;
    if (!tool.IoLibrary) return FALSE;
    auto send = reinterpret_cast<PFN_SMBusProtocol>(
        reinterpret_cast<void*>(::GetProcAddress(tool.IoLibrary, "SMBusProtocol")));
    if (!send) return FALSE;
    return send(tool.driver, 0, 8, tool.SmbusType, tool.SmbusBase0, kLedSlave, 0, speed, static_cast<BYTE>(count),
                buffer);
}

ProgramResult ProgramItem(const ToolState& tool, CKRLTItemListCtrl& model, LPCWSTR name, int selectorSpeed) {
    LightItem* item = model.FindItem(name);
    if (!item) return ProgramResult::NoItem;
    if (item->stepCount <= 0) return ProgramResult::NoSteps;
    BYTE buffer[kTransferBytes];
    const int count = BuildTransferBuffer(*item, buffer);
    // Stored before the send, so the item keeps the new speed even when sending fails.
    item->speed = static_cast<BYTE>(selectorSpeed);
    if (!tool.IoLibrary || !SendPatternToController(tool, item->speed, count, buffer))
        return ProgramResult::SendFailed;
    return ProgramResult::Sent;
}

}  // namespace light
