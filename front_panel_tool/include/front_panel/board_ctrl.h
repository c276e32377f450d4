// The board objects: which keys go to the panel and what its input does, by
// board type. Type 2 (CDrevikCtrl) carries the whole menu; type 1
// (CTamrelCtrl) sends keys 1 and 2 and drops the panel's answers; other
// types have no board object.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "front_panel/frame_cutter.h"
#include "front_panel/menu.h"
#include "front_panel/page_content.h"
#include "front_panel/requests.h"

namespace fpanel {

// What the board objects need of the main window and the link (the window
// implements it; tests give their own).
class PanelHost {
public:
    virtual ~PanelHost() = default;
    virtual void SetMenuLevel(int level) = 0;
    virtual void SetMenuSelection(int index, int value) = 0;
    virtual void SetSaveMark(uint8_t mark) = 0;
    virtual bool LinkFlag() const = 0;
    virtual void SetLinkFlag(bool linked) = 0;
    virtual void DisableKeys(bool disable) = 0;
    // Redraws the display area.
    virtual void RedrawDisplay() = 0;
    // "Data transmit error!" (modal).
    virtual void ShowTransmitError() = 0;
    // One key byte to the panel (nothing when the port is closed).
    virtual void WriteKey(PanelKeyCode key) = 0;
    // At most `capacity` bytes that have come, oldest first, each with its
    // tick of arrival in `arrivals`; 0 when none or closed. lineError: the
    // port reported a line error or a break since the last read.
    virtual int ReadInput(uint8_t* buffer, int capacity, uint32_t* arrivals, bool* lineError) = 0;
    virtual uint32_t NowMs() = 0;
    virtual MenuFlags& Flags() = 0;
    virtual RemoteTools& Tools() = 0;
    virtual const HwmShareBlock* SensorBlock() = 0;
    virtual ClockTime LastTick() = 0;
};

// Draws a page into the display area: the page font, the text colour, the
// glyph bitmaps copied as they are.
void PaintView(HDC dc, HFONT font, HBITMAP enter, HBITMAP back, const PageView& view);

class CMainboardTypeCtrl {
public:
    // One read asks for at most this many bytes.
    static constexpr int kReadSize = 100;

    explicit CMainboardTypeCtrl(PanelHost* host) : m_host(host) {}
    virtual ~CMainboardTypeCtrl() = default;

    virtual int OnKey1(PanelMenuState* state);
    virtual int OnKey2(PanelMenuState*) { return 0; }
    virtual int OnKey3(PanelMenuState*) { return 0; }
    virtual int OnKey4(PanelMenuState*) { return 0; }
    virtual int OnKey5(PanelMenuState*) { return 0; }
    virtual int OnKey6(PanelMenuState*) { return 0; }
    virtual int OnKey7(PanelMenuState*) { return 0; }
    virtual int OnKey8(PanelMenuState*) { return 0; }
    virtual int DrawRTC(HDC dc, HFONT font, int, int, int);
    virtual int DrawHWM(HDC, HFONT, HBITMAP, HBITMAP, PanelMenuState*) { return 0; }
    virtual int DrawOC(HDC, HFONT, HBITMAP, HBITMAP, PanelMenuState*) { return 0; }
    virtual int DrawOCDeck(HDC, HFONT, HBITMAP, HBITMAP, PanelMenuState*) { return 0; }
    virtual int DrawOCDeckUsePage(HDC, HFONT, HBITMAP, HBITMAP, PanelMenuState*) { return 0; }
    virtual int DrawFanControl(HDC, HFONT, HBITMAP, HBITMAP, PanelMenuState*) { return 0; }
    virtual int OnReceive(PanelMenuState*) { return 0; }
    // Milliseconds until the link has something to do without new input
    // (INFINITE: nothing); then OnReceive does it.
    virtual DWORD PendingFrameDueIn() { return INFINITE; }
    // The port opened (start, resume, a refused suspend): key 1 when the
    // panel is taken as present.
    virtual void OnLinkOpened(PanelMenuState* state);
    // The port was closed: what was on its way is gone.
    virtual void OnLinkClosed() {}

    // Sends key 1-8 by its sender.
    int OnKey(int key, PanelMenuState* state);

protected:
    // Stores the key in tx, takes the panel as not in step until it answers
    // (keys disabled meanwhile) and writes the byte.
    void SendKey(PanelKeyCode key, PanelMenuState* state);
    // Called when a key was written.
    virtual void KeyWritten() {}

    PanelHost* m_host;
};

class CTamrelCtrl : public CMainboardTypeCtrl {
public:
    using CMainboardTypeCtrl::CMainboardTypeCtrl;
    int OnKey2(PanelMenuState* state) override;
    int OnReceive(PanelMenuState* state) override;
};

class CDrevikCtrl : public CMainboardTypeCtrl {
public:
    explicit CDrevikCtrl(PanelHost* host);

    // Keys go out only while the link is in step and no block is awaited.
    int OnKey1(PanelMenuState* state) override { return Sender(1, state); }
    int OnKey2(PanelMenuState* state) override { return Sender(2, state); }
    int OnKey3(PanelMenuState* state) override { return Sender(3, state); }
    int OnKey4(PanelMenuState* state) override { return Sender(4, state); }
    int OnKey5(PanelMenuState* state) override { return Sender(5, state); }
    int OnKey6(PanelMenuState* state) override { return Sender(6, state); }
    int OnKey7(PanelMenuState* state) override { return Sender(7, state); }
    int OnKey8(PanelMenuState* state) override { return Sender(8, state); }
    int DrawHWM(HDC dc, HFONT font, HBITMAP enter, HBITMAP back, PanelMenuState* state) override;
    int DrawOC(HDC dc, HFONT font, HBITMAP enter, HBITMAP back, PanelMenuState* state) override;
    int DrawOCDeck(HDC dc, HFONT font, HBITMAP enter, HBITMAP back, PanelMenuState* state) override;
    int DrawOCDeckUsePage(HDC dc, HFONT font, HBITMAP enter, HBITMAP back, PanelMenuState* state) override;
    int DrawFanControl(HDC dc, HFONT font, HBITMAP enter, HBITMAP back, PanelMenuState* state) override;
    // Reads everything that has come, acts on each whole frame and then on
    // what is overdue (frame_cutter.h says what counts).
    int OnReceive(PanelMenuState* state) override;
    DWORD PendingFrameDueIn() override;
    // The link starts over: drained, then key 1 and its echo.
    void OnLinkOpened(PanelMenuState* state) override;
    void OnLinkClosed() override;
    // A key may be sent: in step, no block awaited.
    bool TakesKeys() const { return m_cutter.InStep() && !m_cutter.BlockAwaited(); }

    const PanelValues& Values() const { return m_values; }

private:
    // What one receive did.
    struct Outcome {
        bool shown = false;  // a frame the display and the keys follow
        bool broken = false; // what came was broken or late: the box
    };
    // Reads to read at most per receive: a line that never stops does not
    // keep the window from its other messages.
    static constexpr int kMaxReads = 64;

    int Sender(int key, PanelMenuState* state);
    void KeyWritten() override { m_cutter.KeySent(m_host->NowMs()); }
    int Draw(HDC dc, HFONT font, HBITMAP enter, HBITMAP back, PanelMenuState* state);
    void HandleEcho(const Frame& frame, PanelMenuState* state);
    // Acts on what the link has for now (waits judged over only with
    // waitsOver); true when it did anything.
    bool RunLink(PanelMenuState* state, Outcome* outcome, bool waitsOver);
    void HandleFrame(const Frame& frame, PanelMenuState* state, Outcome* outcome);
    // The exchange under way is given up: nothing of it is applied and the
    // keys wait until the link is in step again.
    void Abandoned(Outcome* outcome);
    // The same from outside a receive: the port opened or closed.
    void LinkDown();
    // Key 1's echo came on its own: both stand on the clock page.
    void BackInStep(PanelMenuState* state, Outcome* outcome);
    void ForgetBlock();

    PanelValues m_values;
    PanelRequests m_requests;
    FrameCutter m_cutter;
};

// The board object of a board type, or none.
std::unique_ptr<CMainboardTypeCtrl> CreateBoardObject(uint32_t boardType, PanelHost* host);

}  // namespace fpanel
