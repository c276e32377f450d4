/*
 * Paints the panel's display and runs the serial conversation with it for the board types that
 * have a board object. For CDrevikCtrl a key goes out through Sender and SendKey, and the answer
 * comes back through OnReceive, which feeds raw bytes to the frame cutter and lets RunLink carry
 * out each step the cutter returns. Frames then change the kept values or the menu state, and an
 * echo that announces a block tells the cutter to wait for it. Redrawing, enabling keys and the
 * error box are collected in an Outcome and done once at the end of OnReceive. CTamrelCtrl reads
 * its input without interpreting it.
 */
#include "front_panel/board_ctrl.h"

#include <cstring>

namespace fpanel {

// HandleFrame copies a block frame byte for byte into this struct, so a size that differs would
// shift or cut off the values.
static_assert(sizeof(OcValueBlock) == kBlockSize, "a block frame is one OcValueBlock");

// ---- painting ------------------------------------------------------------------

void PaintView(HDC dc, HFONT font, HBITMAP enter, HBITMAP back, const PageView& v) {
    // Font, colour and background mode are put back before returning, since the DC belongs to the
    // caller. With a null font the one already selected is used, and oldFont stays null so that
    // nothing is restored.
    HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
    COLORREF oldColour = ::SetTextColor(dc, kPageTextColour);
    int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const UINT line = DT_SINGLELINE | DT_NOPREFIX;
    // The entries refer to the strings of the view instead of copying them, so the array must not
    // outlive this call.
    struct Place {
        const std::wstring& text;
        UINT format;
    } places[] = {{v.top, DT_CENTER | DT_TOP},
                  {v.bottom, DT_CENTER | DT_BOTTOM},
                  {v.left, DT_LEFT | DT_TOP},
                  {v.right, DT_RIGHT | DT_TOP}};
    for (const Place& p : places) {
        if (p.text.empty()) continue;
        // DrawTextW takes a writable rectangle, so each text gets a fresh copy of the display
        // area.
        RECT area = kDisplayArea;
        ::DrawTextW(dc, p.text.c_str(), static_cast<int>(p.text.size()), &area, p.format | line);
    }
    if (v.adjust) {
        RECT plus = kAdjustPlus, minus = kAdjustMinus;
        ::DrawTextW(dc, L"+", 1, &plus, DT_CENTER | DT_TOP | line);
        ::DrawTextW(dc, L"_", 1, &minus, DT_CENTER | DT_BOTTOM | line);
    }
    struct Glyph {
        bool shown;
        HBITMAP bitmap;
        POINT at;
    } glyphs[] = {{v.saveEnter, enter, kSaveEnterAt}, {v.enter, enter, kEnterGlyphAt}, {v.back, back, kBackGlyphAt}};
    // Created at the first glyph that is both wanted and loaded; a page without glyphs needs no
    // memory DC.
    HDC mem = nullptr;
    for (const Glyph& g : glyphs) {
        if (!g.shown || !g.bitmap) continue;
        if (!mem) mem = ::CreateCompatibleDC(dc);
        if (!mem) break;
        BITMAP size = {};
        if (!::GetObjectW(g.bitmap, sizeof(size), &size)) continue;
        // The previous bitmap goes back in after the copy, because a bitmap can be selected into
        // just one DC at a time and must be free again when the DC is deleted.
        HGDIOBJ old = ::SelectObject(mem, g.bitmap);
        ::BitBlt(dc, g.at.x, g.at.y, size.bmWidth, size.bmHeight, mem, 0, 0, SRCCOPY);
        ::SelectObject(mem, old);
    }
    if (mem) ::DeleteDC(mem);
    ::SetBkMode(dc, oldMode);
    ::SetTextColor(dc, oldColour);
    if (oldFont) ::SelectObject(dc, oldFont);
}

// ---- CMainboardTypeCtrl --------------------------------------------------------

void CMainboardTypeCtrl::SendKey(PanelKeyCode key, PanelMenuState* state) {
    // The link flag falls with every key written and rises again when the answer is accepted, in
    // HandleEcho or, after a restart, in BackInStep.
    state->tx = key;
    m_host->SetLinkFlag(false);
    // The keys are of no use until the panel answers.
    m_host->DisableKeys(true);
    m_host->WriteKey(state->tx);
    KeyWritten();
}

void CMainboardTypeCtrl::OnLinkOpened(PanelMenuState* state) {
    if (m_host->LinkFlag()) OnKey1(state);
}

// Key 1 skips the KeyIsSent test: it leads home from any page, so it is worth sending whatever the
// menu state says.
int CMainboardTypeCtrl::OnKey1(PanelMenuState* state) {
    state->mark = 0;
    SendKey(1, state);
    return 0;
}

int CMainboardTypeCtrl::OnKey(int key, PanelMenuState* state) {
    switch (key) {
        case 1: return OnKey1(state);
        case 2: return OnKey2(state);
        case 3: return OnKey3(state);
        case 4: return OnKey4(state);
        case 5: return OnKey5(state);
        case 6: return OnKey6(state);
        case 7: return OnKey7(state);
        case 8: return OnKey8(state);
    }
    return 0;
}

// The clock page needs no menu state, values or glyphs; its text comes from the host's last tick
// alone.
int CMainboardTypeCtrl::DrawRTC(HDC dc, HFONT font, int, int, int) {
    PaintView(dc, font, nullptr, nullptr, ClockView(m_host->LastTick()));
    return 0;
}

// ---- CTamrelCtrl ---------------------------------------------------------------

int CTamrelCtrl::OnKey2(PanelMenuState* state) {
    state->mark = 0;
    SendKey(2, state);
    return 0;
}

// Takes up to kReadSize bytes per call out of the input; neither the bytes nor the line error mark
// change the menu state.
int CTamrelCtrl::OnReceive(PanelMenuState*) {
    uint8_t buffer[kReadSize + 4];
    uint32_t arrivals[kReadSize];
    bool lineError = false;
    m_host->ReadInput(buffer, kReadSize, arrivals, &lineError);
    return 0;
}

// ---- CDrevikCtrl ---------------------------------------------------------------

CDrevikCtrl::CDrevikCtrl(PanelHost* host) : CMainboardTypeCtrl(host), m_requests(host->Tools(), m_values) {}

// The save mark goes with any key pressed, even one that is then held back. Key 2 at level 0, for
// example, clears the mark but is not sent, as KeyIsSent finds nothing above to return to.
int CDrevikCtrl::Sender(int key, PanelMenuState* state) {
    m_host->SetSaveMark(0);
    // While the link starts over or a block is awaited, a key's echo could
    // be taken for part of what was abandoned or for the block.
    if (TakesKeys() && KeyIsSent(key, *state)) SendKey(static_cast<PanelKeyCode>(key), state);
    return 0;
}

// The page drawing methods below all end here, as ViewOf picks the content from the menu state and
// not from the method called.
int CDrevikCtrl::Draw(HDC dc, HFONT font, HBITMAP enter, HBITMAP back, PanelMenuState* state) {
    PaintView(dc, font, enter, back, ViewOf(*state, m_values, m_host->SensorBlock(), m_host->LastTick()));
    return 0;
}

int CDrevikCtrl::DrawHWM(HDC dc, HFONT font, HBITMAP enter, HBITMAP back, PanelMenuState* state) {
    return Draw(dc, font, enter, back, state);
}
int CDrevikCtrl::DrawOC(HDC dc, HFONT font, HBITMAP enter, HBITMAP back, PanelMenuState* state) {
    return Draw(dc, font, enter, back, state);
}
int CDrevikCtrl::DrawOCDeck(HDC dc, HFONT font, HBITMAP enter, HBITMAP back, PanelMenuState* state) {
    return Draw(dc, font, enter, back, state);
}
int CDrevikCtrl::DrawOCDeckUsePage(HDC dc, HFONT font, HBITMAP enter, HBITMAP back, PanelMenuState* state) {
    return Draw(dc, font, enter, back, state);
}
int CDrevikCtrl::DrawFanControl(HDC dc, HFONT font, HBITMAP enter, HBITMAP back, PanelMenuState* state) {
    return Draw(dc, font, enter, back, state);
}

// Both flags must fall together: an ApplyMode left over from an abandoned exchange would make the
// next value frame change the hardware instead of merely asking about it.
void CDrevikCtrl::ForgetBlock() {
    MenuFlags& flags = m_host->Flags();
    flags.ExpectBlock = false;
    flags.ApplyMode = false;
}

// The result has the form of a wait timeout: 0 when the deadline has passed, INFINITE when the
// cutter waits for nothing.
DWORD CDrevikCtrl::PendingFrameDueIn() {
    std::optional<uint32_t> due = m_cutter.DueInMs(m_host->NowMs());
    return due ? *due : INFINITE;
}

// Key 1 is not sent here. The cutter first waits for a quiet line and then asks for the key
// through Step::SendKey1 in RunLink.
void CDrevikCtrl::OnLinkOpened(PanelMenuState*) {
    m_cutter.Restart(m_host->NowMs());
    LinkDown();
}

void CDrevikCtrl::OnLinkClosed() {
    m_cutter.Close();
    LinkDown();
}

// Keys and display are updated on the spot, so the local Outcome is merely what Abandoned needs to
// write to and is dropped afterwards.
void CDrevikCtrl::LinkDown() {
    Outcome outcome;
    Abandoned(&outcome);
    m_host->DisableKeys(true);
    m_host->RedrawDisplay();
}

void CDrevikCtrl::Abandoned(Outcome* outcome) {
    ForgetBlock();
    m_host->SetLinkFlag(false);
    outcome->shown = true;
}

// Brings the menu state to where the panel now is, the clock page at level 0. The deeper
// selections may keep old numbers, because Open sets the next one to 0 on the way down.
void CDrevikCtrl::BackInStep(PanelMenuState* state, Outcome* outcome) {
    // Key 1 took the panel home from wherever it was.
    if (state->mark) m_host->SetSaveMark(0);
    if (state->sel[0] != kPageClock) m_host->SetMenuSelection(0, kPageClock);
    if (state->level != 0) m_host->SetMenuLevel(0);
    m_host->SetLinkFlag(true);
    outcome->shown = true;
}

// Reads and acts in turns, at most kMaxReads times so that a steady stream cannot hold the window.
// While bytes come, RunLink runs with waitsOver false; after an empty read it runs with true and
// may declare a wait over. If that led to a step, the loop reads again, since input may have come
// meanwhile.
int CDrevikCtrl::OnReceive(PanelMenuState* state) {
    Outcome outcome;
    // A wait is judged only once everything that has come is read, also
    // what came while a frame was acted on (the overclocking tool answers
    // slowly): the bytes carry their arrival, so a frame that came whole
    // while the window was busy is still whole.
    for (int reads = 0; reads < kMaxReads; ++reads) {
        uint8_t buffer[kReadSize + 4];
        uint32_t arrivals[kReadSize];
        bool lineError = false;
        int count = m_host->ReadInput(buffer, kReadSize, arrivals, &lineError);
        if (count > kReadSize) count = kReadSize;
        if (count < 0) count = 0;
        if (count > 0 || lineError) {
            // The buffer's spare bytes leave room for this zero even when count equals kReadSize.
            buffer[count] = 0;
            m_cutter.Feed(buffer, arrivals, static_cast<size_t>(count), lineError);
            RunLink(state, &outcome, false);
        } else if (!RunLink(state, &outcome, true)) {
            break;
        }
    }
    if (outcome.shown) {
        // Keys return only with the link flag up and no restart or block pending. After an
        // abandonment the flag is down, so they stay disabled until the panel is back in step.
        m_host->DisableKeys(!m_host->LinkFlag() || !TakesKeys());
        m_host->RedrawDisplay();
    }
    // Last: the box's message loop hands the link's notices here again.
    if (outcome.broken) m_host->ShowTransmitError();
    return 0;
}

// Asks the cutter for steps until it has none and tells whether there was at least one. Frame is
// filled only for Step::Frame and why only for Step::Abandoned, so neither may be read in the
// other cases.
bool CDrevikCtrl::RunLink(PanelMenuState* state, Outcome* outcome, bool waitsOver) {
    Frame frame;
    Abandon why;
    bool acted = false;
    for (;;) {
        switch (m_cutter.Next(m_host->NowMs(), &frame, &why, waitsOver)) {
            case Step::None:
                return acted;
            case Step::Frame:
                HandleFrame(frame, state, outcome);
                break;
            case Step::Abandoned:
                Abandoned(outcome);
                // A panel that only stays silent shows as not connected.
                if (why != Abandon::NoEcho) outcome->broken = true;
                break;
            case Step::SendKey1:
                // SendKey and not OnKey1, which would clear the mark in the state directly;
                // BackInStep clears it through the host once the panel has answered.
                SendKey(1, state);
                break;
            case Step::InStep:
                BackInStep(state, outcome);
                break;
        }
        acted = true;
    }
}

void CDrevikCtrl::HandleFrame(const Frame& frame, PanelMenuState* state, Outcome* outcome) {
    MenuFlags& flags = m_host->Flags();
    switch (frame.kind) {
        case FrameKind::Block: {
            OcValueBlock block;
            memcpy(&block, frame.bytes, sizeof block);
            // ApplyMode decides between applying the seven values and merely asking for their
            // voltages. It must be read before ForgetBlock clears it.
            m_requests.ApplyBlock(block, flags.ApplyMode);
            ForgetBlock();
            break;
        }
        case FrameKind::Clock:
            m_requests.ApplyBClock(frame.bytes[1], frame.bytes[2], flags.ApplyMode);
            // One echo of key 4 or 5 covers one value frame; the next frame merely asks again
            // unless another echo sets the flag.
            flags.ApplyMode = false;
            break;
        case FrameKind::Voltage: {
            static const uint8_t kItems[] = {kItemCpu, kItemDram, kItemVtt, kItemIoh, kItemQpiPll};
            // KindOf lets through low digits 2 to 6, which gives indexes 0 to 4. Both 0x14 and
            // 0x24 give 4 - 2 = 2, the VTT rail. A wider range in KindOf would need more entries
            // here.
            m_requests.ApplyRail(kItems[(frame.bytes[0] & 0x0F) - 2], frame.bytes[1], flags.ApplyMode);
            flags.ApplyMode = false;
            break;
        }
        case FrameKind::Duty:
            m_requests.FanDuty(frame.bytes[1]);
            break;
        case FrameKind::Smart:
            if (m_requests.ForwardFanSetting()) m_host->SetSaveMark(1);
            break;
        case FrameKind::Echo:
            // The old mark is cleared before the echo is handled, because an echo that saves a
            // profile sets it again in HandleEcho.
            if (state->mark) m_host->SetSaveMark(0);
            HandleEcho(frame, state);
            break;
        case FrameKind::Ignored:
            return;
    }
    outcome->shown = true;
}

// The echo is applied to a copy, and only fields that differ are passed to the host's setters. The
// flags are the host's own and change in place.
void CDrevikCtrl::HandleEcho(const Frame& frame, PanelMenuState* state) {
    PanelMenuState next = *state;
    EchoOutcome outcome = ApplyEcho(frame.bytes[0], next, m_host->Flags());
    // An echo that does not fit the current page changes neither menu nor flags, and the link flag
    // stays as it was.
    if (!outcome.inTable) return;
    for (int i = 0; i < 4; ++i)
        if (next.sel[i] != state->sel[i]) m_host->SetMenuSelection(i, next.sel[i]);
    if (next.level != state->level) m_host->SetMenuLevel(next.level);
    if (outcome.saveMark) m_host->SetSaveMark(1);
    if (outcome.link) m_host->SetLinkFlag(true);
    // The block it announces follows it on the line.
    if (m_host->Flags().ExpectBlock) m_cutter.AwaitBlock(frame);
}

// The caller owns the object and must expect null, which is also the result for type 0, the value
// BoardType gives without the mapping.
std::unique_ptr<CMainboardTypeCtrl> CreateBoardObject(uint32_t boardType, PanelHost* host) {
    if (boardType == 1) return std::make_unique<CTamrelCtrl>(host);
    if (boardType == 2) return std::make_unique<CDrevikCtrl>(host);
    return nullptr;
}

}  // namespace fpanel
