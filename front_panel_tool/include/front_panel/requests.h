// What the panel's values and fan settings make the tool ask of the
// overclocking tool ("Overclocking") and the hardware monitor tool
// ("Hardware Monitors"), and the values it keeps for its display.
#pragma once

#include <windows.h>

#include <cstdint>

namespace fpanel {

constexpr UINT kMsgQueryRail = WM_USER + 7;  // answer: millivolts of a code
constexpr UINT kMsgRemoteSet = WM_USER + 8;  // apply a rail / set the base clock / fan command
constexpr DWORD kRequestTimeoutMs = 5000;

// Items of the rail requests (lowest bits of lParam).
enum RailItem : uint8_t {
    kItemCpu = 0,
    kItemVtt = 1,
    kItemQpiPll = 2,
    kItemIoh = 3,
    kItemDram = 7,
};

// The code the overclocking tool is sent for the panel's code: QPI PLL
// counts from 0x72, DRAM's 0xFE and 0xFF come first; the others as they are.
uint8_t MapCode(uint8_t item, uint8_t code);
// lParam of a rail request: mapped code << 16 | item.
LPARAM RailRequest(uint8_t item, uint8_t mappedCode);
// The panel's duty scale ends at 127.
uint8_t ClampDuty(uint8_t duty);
// lParam of the manual fan command.
LPARAM FanDutyCommand(uint8_t duty);
// Percent of the 0-127 duty scale, as the monitor tool computes it.
int DutyPercent(uint8_t duty);
// An answer is a signed 32-bit number of millivolts in the low bits.
int32_t AnswerMillivolts(LRESULT answer);

// The 7 bytes the panel sends when a value block is expected, whatever the
// first of them.
#pragma pack(push, 1)
struct OcValueBlock {
    uint8_t clockLow;   // base clock in hundredths of a MHz, low byte first
    uint8_t clockHigh;
    uint8_t cpuCode;    // voltage codes as the panel numbers them
    uint8_t dramCode;
    uint8_t vttCode;
    uint8_t iohCode;
    uint8_t qpiPllCode;
};
#pragma pack(pop)
static_assert(sizeof(OcValueBlock) == 7, "OcValueBlock layout");

// The values last received from the panel, all zero at first.
struct PanelValues {
    double clockMHz = 0;
    uint8_t cpuCode = 0;
    double cpuVolts = 0;
    uint8_t dramCode = 0;  // after its mapping
    double dramVolts = 0;
    uint8_t vttCode = 0;
    double vttVolts = 0;
    uint8_t iohCode = 0;
    double iohVolts = 0;
    uint8_t qpiCode = 0;  // after its mapping
    double qpiVolts = 0;
    uint8_t duty = 0;  // 0-127
};

// The other tools' windows, found again for every request.
class RemoteTools {
public:
    virtual ~RemoteTools() = default;
    virtual HWND FindOverclocking() = 0;
    virtual HWND FindMonitor() = 0;
    // False when the window did not answer in time: taken as absent.
    virtual bool Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer) = 0;
    virtual bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// The real windows: "#32770" top-level windows by title; a request gives up
// after kRequestTimeoutMs or at once when the other tool hangs.
class WindowTools : public RemoteTools {
public:
    HWND FindOverclocking() override;
    HWND FindMonitor() override;
    bool Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer) override;
    bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};

// The handlers of one value each.
class PanelRequests {
public:
    PanelRequests(RemoteTools& tools, PanelValues& values) : m_tools(tools), m_values(values) {}

    // The base clock is kept whatever follows; it is sent only when applying.
    void ApplyBClock(uint8_t low, uint8_t high, bool applyMode);
    void ApplyCpuVoltage(uint8_t code, bool applyMode) { ApplyRail(kItemCpu, code, applyMode); }
    void ApplyDramVoltage(uint8_t code, bool applyMode) { ApplyRail(kItemDram, code, applyMode); }
    void ApplyVttVoltage(uint8_t code, bool applyMode) { ApplyRail(kItemVtt, code, applyMode); }
    void ApplyIohVoltage(uint8_t code, bool applyMode) { ApplyRail(kItemIoh, code, applyMode); }
    void ApplyQpiPllVoltage(uint8_t code, bool applyMode) { ApplyRail(kItemQpiPll, code, applyMode); }
    // Asks for (or applies) a rail; with the overclocking tool absent (or not
    // answering) nothing is kept.
    void ApplyRail(uint8_t item, uint8_t code, bool applyMode);
    // Base clock, then CPU, DRAM, VTT, IOH, QPI PLL.
    void ApplyBlock(const OcValueBlock& block, bool applyMode);
    // Fan duty frame: kept and posted only when the monitor tool runs.
    bool FanDuty(uint8_t duty);
    // Smart fan frame: true when the monitor tool was told (the caller then
    // sets the save mark).
    bool ForwardFanSetting();

private:
    RemoteTools& m_tools;
    PanelValues& m_values;
};

}  // namespace fpanel
