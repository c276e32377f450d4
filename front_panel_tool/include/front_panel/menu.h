// The tool's copy of the front panel's menu: where the panel stands, which
// keys are worth sending from there, and what each echo of the panel moves.
// Pure logic; the board object applies the results through the window's
// setters.
#pragma once

#include <cstddef>
#include <cstdint>

// The one byte a key sends to the panel, 1 to 8; no framing.
using PanelKeyCode = uint8_t;

#pragma pack(push, 4)
// One static block of the program, zeroed when the main window is built.
struct PanelMenuState {
    int32_t level;   // 0 page list, 1 the page's list, 2 item or value, 3 value of pages 3 and 4
    int32_t sel[4];  // sel[0] the page, sel[1..3] the selection on levels 1..3
    PanelKeyCode tx; // the key byte being sent
    uint8_t mark;    // save mark: "Save OK" on the save prompt
};
#pragma pack(pop)
static_assert(offsetof(PanelMenuState, sel) == 4 && offsetof(PanelMenuState, tx) == 20 &&
                  offsetof(PanelMenuState, mark) == 21,
              "PanelMenuState layout");

namespace fpanel {

// Pages (sel[0]).
enum Page : int32_t {
    kPageClock = 0,
    kPageMonitor = 1,
    kPageOverclock = 2,
    kPageDeckSetting = 3,
    kPageDeckUse = 4,
    kPageFan = 5,
};
// Item of pages 3 and 4 on level 2 that is the save prompt.
constexpr int32_t kSavePrompt = 6;

// The two program-wide flags of the link.
struct MenuFlags {
    bool ExpectBlock = false;  // the next input is a value block
    bool ApplyMode = false;    // values that arrive are applied, not only shown
};

// Whether key 1-8 is sent to the panel in this state (board type 2).
bool KeyIsSent(int key, const PanelMenuState& state);

// What an echo did.
struct EchoOutcome {
    bool inTable = false;  // the state has a row for this echo ("none" otherwise)
    bool link = false;     // the panel is taken as present and in step again
    bool saveMark = false; // the save prompt's mark is to be set
    int quickMode = -1;    // 0-2: keys 6-8 loaded profile Normal, Turbo1, Turbo2
};

// Applies the move of echo 1-8 to state and flags. Echoes 1 and 2 leave the
// value level, so a value that was to be applied and never came is no
// longer applied (ApplyMode is cleared); other echoes keep it.
EchoOutcome ApplyEcho(int echo, PanelMenuState& state, MenuFlags& flags);

// Number of entries on level 1 of a page (the last one is count - 1); 0 for
// pages without a list.
int32_t ListCount(int32_t page);

}  // namespace fpanel
