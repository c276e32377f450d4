// What the engine asks of the overclocking dialog. The rail model calls the
// first group on the window thread; the clock thread calls the second group
// from its own thread, so those must never wait on the window thread without
// a bound (post, or send with a short time-out and answer false).
#pragma once

#include <windows.h>

#include <stdint.h>

#include <string>

namespace oc {

// One CPU clock measurement. Every field is 0 in a reading without one.
struct ClockReading {
    double cpuClock = 0;     // MHz
    double multiplier = 0;   // current ratio, 0 when unknown
    double baseClock = 0;    // MHz: cpuClock / multiplier, 0 when the ratio is 0
    int32_t memoryClock = 0; // MHz, -1 when the chip could not say
    int32_t pcieClock = 0;   // MHz, -1 when the chip could not say
    int32_t pcieClock2 = 0;  // always 0
};

enum class ClockSlider { Base = 0, Pcie1 = 1, Pcie2 = 2 };

// Dialog rectangles the clock thread has repainted after it set a slider.
inline constexpr RECT kBaseClockValueRect = {320, 152, 420, 172};
inline constexpr RECT kPcie1ValueRect = {320, 232, 420, 252};
inline constexpr RECT kPcie2ValueRect = {320, 277, 420, 297};

class OcDialogSide {
public:
    virtual ~OcDialogSide() = default;

    // --- rail model, window thread ---
    // Posts the main dialog WM_COMMAND 1317 / BN_CLICKED (its Apply button).
    virtual void PostApplyClick() = 0;
    // Posts the voltage panel (the rail model's owner) message with wParam 0
    // and lParam 0: WM_USER+8 after a remote setting, WM_USER+5 after the
    // temperature preset.
    virtual void PostToRailOwner(UINT message) = 0;
    // The front panel tool's window, starting the tool when it is absent.
    virtual HWND LaunchFrontPanelTool() = 0;
    // The clock viewer's row labels, set when the rail model is built.
    virtual void SetViewerLabels(const wchar_t* memory, const wchar_t* pcie) = 0;

    // --- clock thread ---
    // The slider's position; false when it could not be had (no window, or
    // the window thread did not answer in time): the step waits a round.
    virtual bool GetSliderPos(ClockSlider slider, int* pos) = 0;
    // Sets the slider's position with redraw.
    virtual void SetSliderPos(ClockSlider slider, int pos) = 0;
    // Invalidates (with erase) a rectangle of the dialog's client area.
    virtual void InvalidateDialogRect(const RECT& rect) = 0;
    // Hands the viewer a reading and the processor name.
    virtual void UpdateClockViewer(const ClockReading& reading, const std::wstring& cpuName) = 0;
};

}  // namespace oc
