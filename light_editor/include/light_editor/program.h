// "Program": one SMBus block write of the selected item to the LED ring
// controller at slave 0x48, the speed code as command and per step the
// complement of the mask's low byte, then of its high byte.
#pragma once

#include <windows.h>

#include "light_editor/item_model.h"
#include "light_editor/tool_state.h"

namespace light {

const BYTE kLedSlave = 0x48;
const int kTransferBytes = 20;

// Fills the 20-byte buffer (zeroed first) from the item's steps; the byte
// count.
int BuildTransferBuffer(const LightItem& item, BYTE (&buffer)[kTransferBytes]);

// Sends the bytes: on board types 1 and 2 through controller 0, looking
// SMBusProtocol up in the library at each send. 0 without a request on
// other boards, without the library or the export; else the driver's answer.
BOOL SendPatternToController(const ToolState& tool, BYTE speed, int count, BYTE* buffer);

enum class ProgramResult {
    NoItem,     // no item of that name
    NoSteps,    // nothing to send; the item is unchanged
    SendFailed,
    Sent,
};

// The "Program" command on a named item: the item takes the selector's
// speed code (the unchanged file value included) and that code goes out as
// the command byte as it is; the controller decides what an unknown code
// means.
ProgramResult ProgramItem(const ToolState& tool, CKRLTItemListCtrl& model, LPCWSTR name, int selectorSpeed);

}  // namespace light
