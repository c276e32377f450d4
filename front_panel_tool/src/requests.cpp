/*
 * Turns the codes for clock, voltages and fan into messages for the windows of the overclocking
 * and monitor tools, and keeps in m_values the results for display. Each request looks its window
 * up anew, so a tool started or closed in between is noticed. With applyMode a value is set;
 * without it a voltage is only asked for, and the clock is only noted.
 */
#include "front_panel/requests.h"

#include "common_ui/tool_window.h"
#include "panel_shared.h"

namespace fpanel {

uint8_t MapCode(uint8_t item, uint8_t code) {
    switch (item) {
        case kItemQpiPll:
            // Counts from 0x72: 0x75 becomes 3, and a lower code wraps round in 8 bits, 0x71 to
            // 0xFF.
            return static_cast<uint8_t>(code - 0x72);
        case kItemDram:
            // The two top codes come first in the mapped order: 0xFE gives 0, 0xFF gives 1, 0x00
            // gives 2, and so on up to 0xFD, which gives 0xFF.
            if (code == 0xFE) return 0;
            if (code == 0xFF) return 1;
            return static_cast<uint8_t>(code + 2);
    }
    return code;
}

LPARAM RailRequest(uint8_t item, uint8_t mappedCode) {
    // The item fills the low byte and the code bits 16 to 23: item 3 with code 0x12 gives
    // 0x120003.
    return static_cast<LPARAM>((static_cast<uint32_t>(mappedCode) << 16) | item);
}

uint8_t ClampDuty(uint8_t duty) { return duty > 127 ? 127 : duty; }

// A duty of 200 is cut to 127 and gives 0x2007F; the duty cannot reach the marker bit above it.
LPARAM FanDutyCommand(uint8_t duty) { return static_cast<LPARAM>(0x20000u | ClampDuty(duty)); }

// Scales 0..127 to 0..100, and the added 0.5 rounds to the nearest: 95 is 74.8 and gives 75. The
// duty is not clamped here, so a raw one above 127 would give more than 100.
int DutyPercent(uint8_t duty) { return static_cast<int>(duty * 100 / 127.0 + 0.5); }

int32_t AnswerMillivolts(LRESULT answer) {
    // Keeps the low 32 bits and reads them as signed, so an answer of 0xFFFFFFFF is -1 in 32-bit
    // and 64-bit builds alike.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<ULONG_PTR>(answer) & 0xFFFFFFFFu));
}

// ---- the windows ---------------------------------------------------------------

HWND WindowTools::FindOverclocking() { return FindToolMainWindow(HP_TITLE_OC); }

HWND WindowTools::FindMonitor() { return FindToolMainWindow(HP_TITLE_HWM); }

bool WindowTools::Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer) {
    DWORD_PTR result = 0;
    // Waits no longer than kRequestTimeoutMs and gives up at once on a hung window. On failure the
    // caller's answer is left untouched.
    if (!::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG, kRequestTimeoutMs,
                               &result))
        return false;
    if (answer) *answer = static_cast<LRESULT>(result);
    return true;
}

bool WindowTools::Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageW(window, message, wParam, lParam) != FALSE;
}

// ---- the handlers --------------------------------------------------------------

void PanelRequests::ApplyBClock(uint8_t low, uint8_t high, bool applyMode) {
    // The two bytes form hundredths of a MHz: high 0x34 and low 0x05 give 52 * 256 + 5 = 13317,
    // which is 133.17 MHz.
    uint32_t hundredths = static_cast<uint32_t>(high) * 256 + low;
    // Noted before any window is looked for, so the clock is shown even when the overclocking tool
    // is not running.
    m_values.clockMHz = hundredths / 100.0;
    if (!applyMode) return;
    if (HWND oc = m_tools.FindOverclocking()) m_tools.Send(oc, kMsgRemoteSet, 1, static_cast<LPARAM>(hundredths), nullptr);
}

void PanelRequests::ApplyRail(uint8_t item, uint8_t code, bool applyMode) {
    HWND oc = m_tools.FindOverclocking();
    if (!oc) return;
    uint8_t mapped = MapCode(item, code);
    LRESULT answer = 0;
    // Setting and asking both bring back millivolts, so 1250 becomes 1.25 V. Without a window or
    // an answer the old code and voltage stay, and the two change together.
    if (!m_tools.Send(oc, applyMode ? kMsgRemoteSet : kMsgQueryRail, 0, RailRequest(item, mapped), &answer)) return;
    double volts = AnswerMillivolts(answer) / 1000.0;
    switch (item) {
        case kItemCpu:
            m_values.cpuCode = mapped;
            m_values.cpuVolts = volts;
            break;
        case kItemVtt:
            m_values.vttCode = mapped;
            m_values.vttVolts = volts;
            break;
        case kItemQpiPll:
            m_values.qpiCode = mapped;
            m_values.qpiVolts = volts;
            break;
        case kItemIoh:
            m_values.iohCode = mapped;
            m_values.iohVolts = volts;
            break;
        case kItemDram:
            m_values.dramCode = mapped;
            m_values.dramVolts = volts;
            break;
    }
}

void PanelRequests::ApplyBlock(const OcValueBlock& block, bool applyMode) {
    ApplyBClock(block.clockLow, block.clockHigh, applyMode);
    ApplyCpuVoltage(block.cpuCode, applyMode);
    ApplyDramVoltage(block.dramCode, applyMode);
    ApplyVttVoltage(block.vttCode, applyMode);
    ApplyIohVoltage(block.iohCode, applyMode);
    ApplyQpiPllVoltage(block.qpiPllCode, applyMode);
}

bool PanelRequests::FanDuty(uint8_t duty) {
    HWND monitor = m_tools.FindMonitor();
    if (!monitor) return false;
    m_values.duty = ClampDuty(duty);
    // Posted, so the caller does not wait for the monitor; true tells only that its window was
    // found.
    m_tools.Post(monitor, kMsgRemoteSet, 0, FanDutyCommand(duty));
    return true;
}

bool PanelRequests::ForwardFanSetting() {
    HWND monitor = m_tools.FindMonitor();
    if (!monitor) return false;
    // A zero lParam differs from any duty command, as those carry 0x20000.
    m_tools.Post(monitor, kMsgRemoteSet, 0, 0);
    return true;
}

}  // namespace fpanel
