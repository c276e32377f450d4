#include "front_panel/board_ctrl.h"

#include <cstring>

namespace fpanel {

static_assert(sizeof(OcValueBlock) == kBlockSize, "a block frame is one OcValueBlock");

// ---- painting ------------------------------------------------------------------

void PaintView(HDC dc, HFONT font, HBITMAP enter, HBITMAP back, const PageView& v) {
    HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
    COLORREF oldColour = ::SetTextColor(dc, kPageTextColour);
    int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const UINT line = DT_SINGLELINE | DT_NOPREFIX;
    struct Place {
        const std::wstring& text;
        UINT format;
    } places[] = {{v.top, DT_CENTER | DT_TOP},
                  {v.bottom, DT_CENTER | DT_BOTTOM},
                  {v.left, DT_LEFT | DT_TOP},
                  {v.right, DT_RIGHT | DT_TOP}};
    for (const Place& p : places) {
        if (p.text.empty()) continue;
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
    HDC mem = nullptr;
    for (const Glyph& g : glyphs) {
        if (!g.shown || !g.bitmap) continue;
        if (!mem) mem = ::CreateCompatibleDC(dc);
        if (!mem) break;
        BITMAP size = {};
        if (!::GetObjectW(g.bitmap, sizeof(size), &size)) continue;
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
    state->tx = key;
    m_host->SetLinkFlag(false);
    // The keys are of no use until the panel answers.
    m_host->DisableKeys(true);
    m_host->WriteKey(state->tx);
}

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

int CTamrelCtrl::OnReceive(PanelMenuState*) {
    uint8_t buffer[kReadSize + 4];
    m_host->ReadInput(buffer, kReadSize);
    return 0;
}

// ---- CDrevikCtrl ---------------------------------------------------------------

CDrevikCtrl::CDrevikCtrl(PanelHost* host) : CMainboardTypeCtrl(host), m_requests(host->Tools(), m_values) {}

int CDrevikCtrl::Sender(int key, PanelMenuState* state) {
    m_host->SetSaveMark(0);
    if (KeyIsSent(key, *state)) SendKey(static_cast<PanelKeyCode>(key), state);
    return 0;
}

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

void CDrevikCtrl::ExpireFrame() {
    if (!m_cutter.Expire(m_host->NowMs())) return;
    MenuFlags& flags = m_host->Flags();
    if (!flags.ExpectBlock) return;
    // Nothing of a broken block reaches the overclocking tool.
    flags.ExpectBlock = false;
    flags.ApplyMode = false;
    m_host->ShowTransmitError();
}

DWORD CDrevikCtrl::PendingFrameDueIn() {
    return m_cutter.HasPartial() ? m_cutter.DueInMs(m_host->NowMs()) : INFINITE;
}

void CDrevikCtrl::OnFrameTimeout(PanelMenuState*) { ExpireFrame(); }

int CDrevikCtrl::OnReceive(PanelMenuState* state) {
    // A stale part of a frame is no beginning for what comes now.
    ExpireFrame();
    uint8_t buffer[kReadSize + 4];
    int count = m_host->ReadInput(buffer, kReadSize);
    if (count < 0) count = 0;
    if (count > kReadSize) count = kReadSize;
    buffer[count] = 0;
    if (count > 0) m_cutter.Feed(buffer, static_cast<size_t>(count), m_host->NowMs());
    HandleFrames(state);
    return 0;
}

void CDrevikCtrl::HandleFrames(PanelMenuState* state) {
    MenuFlags& flags = m_host->Flags();
    bool shown = false;  // a frame that the display and the keys follow
    Frame frame;
    while (m_cutter.Next(flags.ExpectBlock, &frame)) {
        switch (frame.kind) {
            case FrameKind::Block: {
                OcValueBlock block;
                memcpy(&block, frame.bytes, sizeof block);
                m_requests.ApplyBlock(block, flags.ApplyMode);
                flags.ApplyMode = false;
                flags.ExpectBlock = false;
                break;
            }
            case FrameKind::Clock:
                m_requests.ApplyBClock(frame.bytes[1], frame.bytes[2], flags.ApplyMode);
                flags.ApplyMode = false;
                shown = true;
                break;
            case FrameKind::Voltage: {
                static const uint8_t kItems[] = {kItemCpu, kItemDram, kItemVtt, kItemIoh, kItemQpiPll};
                m_requests.ApplyRail(kItems[(frame.bytes[0] & 0x0F) - 2], frame.bytes[1], flags.ApplyMode);
                flags.ApplyMode = false;
                shown = true;
                break;
            }
            case FrameKind::Duty:
                m_requests.FanDuty(frame.bytes[1]);
                shown = true;
                break;
            case FrameKind::Smart:
                if (m_requests.ForwardFanSetting()) m_host->SetSaveMark(1);
                shown = true;
                break;
            case FrameKind::Echo:
                if (state->mark) m_host->SetSaveMark(0);
                HandleEcho(frame.bytes[0], state);
                shown = true;
                break;
            case FrameKind::Ignored:
                break;
        }
    }
    if (shown) {
        m_host->DisableKeys(!m_host->LinkFlag());
        m_host->RedrawDisplay();
    }
}

void CDrevikCtrl::HandleEcho(uint8_t echo, PanelMenuState* state) {
    PanelMenuState next = *state;
    EchoOutcome outcome = ApplyEcho(echo, next, m_host->Flags());
    if (!outcome.inTable) return;
    for (int i = 0; i < 4; ++i)
        if (next.sel[i] != state->sel[i]) m_host->SetMenuSelection(i, next.sel[i]);
    if (next.level != state->level) m_host->SetMenuLevel(next.level);
    if (outcome.saveMark) m_host->SetSaveMark(1);
    if (outcome.link) m_host->SetLinkFlag(true);
}

std::unique_ptr<CMainboardTypeCtrl> CreateBoardObject(uint32_t boardType, PanelHost* host) {
    if (boardType == 1) return std::make_unique<CTamrelCtrl>(host);
    if (boardType == 2) return std::make_unique<CDrevikCtrl>(host);
    return nullptr;
}

}  // namespace fpanel
