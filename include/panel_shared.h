// What the control panel publishes for the tools, and the names every program
// uses to find the others.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Named shared memory.
#define HP_MAP_SMBUS_INFO L"KVCXHNSMBUSINFOSTRUCT"
#define HP_MAP_BOARD_TYPE L"KVCXHNCTRLPND"
#define HP_MAP_HWM_INFO L"KVCXHNHWMINFO"

// Port lock mutexes: taken in this order around one raw port access.
#define HP_MUTEX_OCDECK L"KR_OCDECK"
#define HP_MUTEX_OVERCLOCKING L"KR_OVERCLOCKING"
// Held from the first key byte to the exit write of a Super I/O
// configuration sequence; created by each program that enters one, and
// always taken before (outside) the port lock of a single access.
#define HP_MUTEX_SIO_CONFIG L"KR_SIOCONFIG"

// Single-instance mutexes.
#define HP_MUTEX_PANEL L"KVCXHALDENPANEL2"
#define HP_MUTEX_HWM L"KVCXHNHWM"
#define HP_MUTEX_OC L"KVCXHNOVCLK"
#define HP_MUTEX_CXOCPANEL L"KVCXHNCXOCPANEL"
#define HP_MUTEX_OCDECK_UTIL L"KVCXOCDECKUTIL"
#define HP_MUTEX_KORLIGHT L"KVCXHNKORLIGHT"
#define HP_MUTEX_CONFIG L"KVCXHNCXCONFIGURATION"
#define HP_MUTEX_VESTREL L"KVCXHNVESTREL"

// Registered exit messages.
#define HP_MSG_EXIT_PANEL L"ExitHaldenPanelMsg"
#define HP_MSG_EXIT_HWM L"ExitKVCXHNHWMMsg"
#define HP_MSG_EXIT_OC L"ExitKVCXHNOCMsg"
#define HP_MSG_EXIT_LIGHT L"ExitKorLightMsg"
#define HP_MSG_EXIT_CXOCPANEL L"ExitKVCXHOOCPMsg"
#define HP_MSG_EXIT_VESTREL L"ExitVestrelMsg"
#define HP_MSG_EXIT_CONFIG L"ExitKVCXHNConfigMsg"
#define HP_MSG_EXIT_OCDECK L"Ondrell Exit_CXHCONFIG_MSG"

// The calibration request from the voltage calibration tool to the
// overclocking tool (answered with ExitVestrelMsg).
#define HP_MSG_VOL_CHANGE_NOTIFY L"VolChangeNotifyMsg"

// Main window titles (all of dialog class "#32770").
#define HP_DIALOG_CLASS L"#32770"
#define HP_TITLE_HWM L"Hardware Monitors"
#define HP_TITLE_OC L"Overclocking"
#define HP_TITLE_LIGHT L"Corvex Light"
#define HP_TITLE_CXOCPANEL L"CXOCPanel"
#define HP_TITLE_VESTREL L"VoltageCalibration"
#define HP_TITLE_OCDECK L"OC  Deck Utility"
#define HP_TITLE_CONFIG L"Configuration"

// The panel's registry key (HKLM for the description, HKCU for NotFirstRun).
#define HP_PANEL_KEY L"Software\\Korvane\\HaldenPanel2"

// The two fixed fields of the launch token.
#define HP_TOKEN_WORD L"c3f07b62"
#define HP_TOKEN_NUMBER L"246913"

#pragma pack(push, 1)
// Content of KVCXHNSMBUSINFOSTRUCT.
struct SmbusInfo {
    uint16_t base0;  // I/O base of SMBus host controller 0
    uint16_t base1;  // I/O base of SMBus host controller 1
    uint32_t type;   // SMBus controller type code
};
// Content of KVCXHNCTRLPND.
struct BoardTypeBlock {
    uint32_t boardType;  // 1, 2 or 4 (3 is published as 2)
};
#pragma pack(pop)
static_assert(sizeof(SmbusInfo) == 8, "SmbusInfo is 8 bytes");
static_assert(offsetof(SmbusInfo, base1) == 2 && offsetof(SmbusInfo, type) == 4, "SmbusInfo layout");
static_assert(sizeof(BoardTypeBlock) == 4, "BoardType is 4 bytes");
