/*
 * Follows the panel's own menu by its key echoes, so that the program knows which page the panel
 * shows. The state is a level from 0 to 3 and one selection per level, where sel[0] is the page.
 * Row looks up the move for a state and echo without changing anything, and ApplyEcho carries it
 * out and sets the flags that tell how the following values are to be taken. KeyIsSent is asked
 * before a key goes out and holds back keys with no effect at the current place. The two must
 * agree on the menu's limits.
 */
#include "front_panel/menu.h"

namespace fpanel {

namespace {

bool DeckPage(int32_t page) { return page == kPageDeckSetting || page == kPageDeckUse; }

// A level outside 0 to 3 gives 0 instead of reading past the array.
int32_t SelectionAt(const PanelMenuState& s, int32_t level) { return level >= 0 && level <= 3 ? s.sel[level] : 0; }

// None means the echo does not fit the state and is ignored. Flag means it fits but moves nothing,
// so it merely confirms the link.
enum class Move { None, Flag, Home, Up, Prev, Next, Page, Open, OpenBlock, Descend, Apply, Quick, Save };

// The row of the echo table for this state and echo.
Move Row(int echo, const PanelMenuState& s, int32_t* page) {
    const int32_t P = s.sel[0];
    const int32_t L = s.level;
    const int32_t S = SelectionAt(s, L);
    const bool quickKey = echo >= 6 && echo <= 8;
    switch (L) {
        case 0:
            if (P < 0 || P > 5) return Move::None;
            if (quickKey) return Move::Quick;
            switch (echo) {
                case 1:
                    *page = 0;
                    return P == 0 ? Move::Flag : Move::Page;
                case 2:
                    return Move::Flag;
                case 3:
                    return P == 0 ? Move::Flag : P == kPageOverclock ? Move::OpenBlock : Move::Open;
                case 4:
                    *page = P - 1;
                    // At P == 0 the page has been set to -1, but Flag is returned and ApplyEcho
                    // uses the page for Move::Page alone.
                    return P == 0 ? Move::Flag : Move::Page;
                case 5:
                    *page = P + 1;
                    return P == 5 ? Move::Flag : Move::Page;
            }
            return Move::None;
        case 1: {
            const int32_t count = ListCount(P);
            // Pages without a list have a count of 0 and cannot be at level 1. The range test also
            // keeps Prev and Next within the list.
            if (count == 0 || S < 0 || S >= count) return Move::None;
            if (quickKey) return Move::Quick;
            switch (echo) {
                case 1:
                    return Move::Home;
                case 2:
                    return Move::Up;
                case 3:
                    // The monitor's entries are already the readings, with no level below them.
                    if (P == kPageMonitor) return Move::Flag;
                    return DeckPage(P) ? Move::OpenBlock : Move::Descend;
                case 4:
                    return S == 0 ? Move::Flag : Move::Prev;
                case 5:
                    return S == count - 1 ? Move::Flag : Move::Next;
            }
            return Move::None;
        }
        case 2:
            if (P == kPageOverclock) {
                // With a selection that names no value, the echo still confirms the link but does
                // not move the menu.
                if (S < 0 || S > 5) return echo >= 1 && echo <= 8 ? Move::Flag : Move::None;
                if (quickKey) return Move::Quick;
                switch (echo) {
                    case 1: return Move::Home;
                    case 2: return Move::Up;
                    case 3: return Move::Flag;
                    case 4:
                    // Keys 4 and 5 change the value on the panel itself. The ApplyMode set here
                    // makes HandleFrame apply the Clock or Voltage frame that follows.
                    case 5: return Move::Apply;
                }
                return Move::None;
            }
            if (DeckPage(P)) {
                if (quickKey) return Move::Quick;
                switch (echo) {
                    case 1: return Move::Home;
                    case 2: return Move::Up;
                    case 3: return S == kSavePrompt ? Move::Save : Move::Descend;
                    // Selections run from 0 to 6 here, so 4 moves back from 1 to 6 and 5 moves on
                    // from 0 to 5; at the ends the echo moves nothing.
                    case 4: return S >= 1 && S <= 6 ? Move::Prev : Move::Flag;
                    case 5: return S >= 0 && S <= 5 ? Move::Next : Move::Flag;
                }
                return Move::None;
            }
            if (P == kPageFan) {
                if (quickKey) return Move::Quick;
                switch (echo) {
                    case 1: return Move::Home;
                    case 2: return Move::Up;
                    case 3:
                    case 4:
                    case 5: return Move::Flag;
                }
            }
            return Move::None;
        case 3:
            // The deck pages alone go down to level 3, where one value of a profile is shown.
            if (!DeckPage(P)) return Move::None;
            if (quickKey) return Move::Quick;
            switch (echo) {
                case 1: return Move::Home;
                case 2: return Move::Up;
                case 3:
                case 4:
                case 5: return Move::Apply;
            }
            return Move::None;
    }
    return Move::None;
}

// The new level starts at its first entry, unlike Descend, which takes the entry number along.
void Open(PanelMenuState& s) {
    s.level += 1;
    if (s.level >= 0 && s.level <= 3) s.sel[s.level] = 0;
}

// Keys 6-8 load profile Normal, Turbo1 or Turbo2 on the panel: its value
// page of the profiles that are in use.
void QuickLoadProfile(int32_t mode, PanelMenuState& s) {
    // Sets the whole path at once, as the panel jumps there from any page: echo 7 gives mode 1 and
    // so the path deck use, 1, 0, 0 at level 3.
    s.sel[0] = kPageDeckUse;
    s.sel[1] = mode;
    s.sel[2] = 0;
    s.sel[3] = 0;
    s.level = 3;
}

}  // namespace

int32_t ListCount(int32_t page) {
    switch (page) {
        case kPageMonitor:
        case kPageOverclock:
            return 6;
        case kPageDeckSetting:
        case kPageDeckUse:
            return 3;
        case kPageFan:
            return 2;
    }
    return 0;
}

// Keys 1 and 6 to 8 work everywhere. The others are held back where the panel has nothing to move
// to or open.
bool KeyIsSent(int key, const PanelMenuState& s) {
    const int32_t P = s.sel[0];
    const int32_t L = s.level;
    switch (key) {
        case 1:
        case 6:
        case 7:
        case 8:
            return true;
        case 2:
            return L != 0;
        case 3:
            return !(P == 0 || (P == kPageMonitor && L == 1) || ((P == kPageOverclock || P == kPageFan) && L == 2) ||
                     (DeckPage(P) && L == 3));
        case 4:
            // On level 2 of the fan page key 4 is held back for entry 1 alone, while key 5 is
            // still sent there.
            return !(((L == 0 || L == 1) && SelectionAt(s, L) == 0) || (L == 2 && DeckPage(P) && s.sel[2] == 0) ||
                     (L == 2 && P == kPageFan && s.sel[2] == 1));
        case 5: {
            const int32_t count = ListCount(P);
            // The last entry is count - 1: on the fan page, with 2 entries, key 5 stops at
            // selection 1.
            return !((L == 0 && P == kPageFan) || (L == 1 && count > 0 && s.sel[1] == count - 1) ||
                     (L == 2 && DeckPage(P) && s.sel[2] == kSavePrompt));
        }
    }
    return false;
}

// State and flags stay untouched unless the echo is in the table; the caller sees this from
// inTable.
EchoOutcome ApplyEcho(int echo, PanelMenuState& s, MenuFlags& flags) {
    EchoOutcome out;
    int32_t page = 0;
    Move move = Row(echo, s, &page);
    if (move == Move::None) return out;
    out.inTable = true;
    out.link = true;
    // Going home or up leaves the value being changed, so a pending apply must not reach the next
    // frame.
    if (echo == 1 || echo == 2) flags.ApplyMode = false;
    switch (move) {
        case Move::None:
        case Move::Flag:
            break;
        case Move::Home:
            s.level = 0;
            s.sel[0] = 0;
            break;
        case Move::Up:
            // The selection of the level above was kept, so the list reappears at the entry that
            // was opened.
            s.level -= 1;
            break;
        case Move::Prev:
            s.sel[s.level] -= 1;
            break;
        case Move::Next:
            s.sel[s.level] += 1;
            break;
        case Move::Page:
            s.sel[0] = page;
            break;
        case Move::Open:
            Open(s);
            break;
        case Move::OpenBlock:
            Open(s);
            flags.ExpectBlock = true;
            break;
        case Move::Descend:
            // The entry chosen in the list names the value shown below it: entry 3 of the
            // overclocking list gives sel[2] = 3, which Row checks at level 2.
            if (s.level >= 0 && s.level < 3) s.sel[s.level + 1] = s.sel[s.level];
            s.level += 1;
            break;
        case Move::Apply:
            flags.ApplyMode = true;
            break;
        case Move::Save:
            out.saveMark = true;
            break;
        case Move::Quick:
            out.quickMode = echo - 6;
            flags.ApplyMode = true;
            QuickLoadProfile(out.quickMode, s);
            // Together with ApplyMode this makes HandleFrame apply the profile's whole block when
            // its 7 bytes arrive.
            flags.ExpectBlock = true;
            break;
    }
    return out;
}

}  // namespace fpanel
