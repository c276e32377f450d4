// The duty cycle of a fan row against the real chip models on the simulated
// board in this program: what a burst of clicks on the duty buttons sets in
// the chip, and what the row then shows, read off its pixels. Board 1 has the
// Super I/O, which keeps the percent in its working byte; board 4 the
// embedded controller, which keeps only a byte of 0 to 255.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board_access.h"
#include "duty_text.h"
#include "monitor_library/conversions.h"
#include "monitor_library/hwm_library.h"
#include "monitor_tool/animate_panel.h"
#include "monitor_tool/hwm_object.h"
#include "monitor_tool/resource.h"
#include "monitor_tool/sensor_layout.h"
#include "monitor_tool/tool_state.h"
#include "pump.h"

namespace {

std::unique_ptr<hwmtest::BoardAccess> g_board;
std::unique_ptr<hwm::HwmLibrary> g_library;
volatile uint32_t g_boardType = 0;
volatile LONG g_pwmSets = 0;

}  // namespace

// The library's fan exports, which the tool looks up by name: this program
// is the tool's library here.
extern "C" {
__declspec(dllexport) int __cdecl GetSmartFanMode(int fan) { return g_library ? g_library->GetSmartFanMode(fan) : 0; }
__declspec(dllexport) int __cdecl SetSmartFanMode(int fan, int mode) {
    return g_library ? g_library->SetSmartFanMode(fan, mode) : 0;
}
__declspec(dllexport) int __cdecl GetSmartFanPWM(int fan) { return g_library ? g_library->GetSmartFanPWM(fan) : 0; }
__declspec(dllexport) int __cdecl SetSmartFanPWM(int fan, int percent) {
    int result = g_library ? g_library->SetSmartFanPWM(fan, percent) : 0;
    InterlockedIncrement(&g_pwmSets);
    return result;
}
}

namespace {

struct Chip {
    uint32_t board;
    int32_t modelId;
};
const Chip kSuperIo = {1, HWM_MODEL_IT8720F};
const Chip kController = {4, HWM_MODEL_IT8512E_EC};

// The fan page of the tool over the chip's model: two fan rows, detail view open.
class FanDuty : public ::testing::Test {
protected:
    static constexpr int kRow = 1;  // the second fan: its row lies 50 pixels down

    void Start(const Chip& chip) {
        chip_ = chip;
        g_board.reset(new hwmtest::BoardAccess(chip.board));
        g_boardType = chip.board;
        g_library.reset(new hwm::HwmLibrary(*g_board));
        g_library->UseBoardType(&g_boardType);
        ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP, 0, 0, 532, 719, nullptr, nullptr));
        ASSERT_EQ(1, g_library->InitialHWM(&host, reinterpret_cast<HANDLE>(1)));

        block.reset(new HwmShareBlock());
        store.SetShareBlock(block.get());
        ASSERT_TRUE(store.AllocateSensors(1, 0, 2, 0));
        store.SetChipInfo(0, chip.modelId, 0x1283, 0x8720, 0x295, 0x296);
        for (int i = 0; i < 2; ++i) {
            std::wstring name = L"FAN " + std::to_wstring(i);
            ASSERT_TRUE(store.AddFanSensor(i, 0, 1, 1, 0, name.c_str(), 800, 7000));
        }
        ASSERT_EQ(1, g_library->InitHWMModel(store.GetHwmInfo(), 0x2E, 0x58, 0x20));

        ASSERT_TRUE(panel.CreatePanel(CRect(50, 115, 330, 620), &host, IDC_PANEL_FAN));
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(i, list().AddItem(store.GetHwmInfo()->fans[i].head.name, store.GetHwmInfo()));
            list().SetRowHeight(i, 50);
        }
        hwmtool::Tool().library = GetModuleHandleW(nullptr);
        hwmtool::Tool().pages[1].offset = hwmtool::kDetailOffsetMax;
        hwmtool::Tool().pages[1].shown = 1;
        font = dutytext::CreateRowFont();
        ASSERT_EQ(1, g_library->SetSmartFanMode(kRow, hwm::FAN_MODE_DUTY_CYCLE));
    }

    void TearDown() override {
        hwmtool::Tool().pages[1].offset = 0;
        hwmtool::Tool().pages[1].shown = 0;
        hwmtool::Tool().library = nullptr;
        if (panel.m_hWnd) panel.DestroyWindow();
        if (g_library) g_library->FreeHWMModel();
        g_library.reset();
        store.FreeSensors();
        if (host.m_hWnd) host.DestroyWindow();
        g_board.reset();
        if (font) DeleteObject(font);
        font = nullptr;
    }

    CTransparentListBox& list() { return panel.List(); }
    const FanSensor& fan() { return store.GetHwmInfo()->fans[kRow]; }

    // The duty the chip was given: the Super I/O's duty register holds
    // percent x 127 / 100, the controller's duty byte percent x 255 / 100.
    int Register() {
        if (chip_.modelId == HWM_MODEL_IT8720F) return static_cast<int>(g_board->Get(BOARD_DEV_PORT, 0x295, 0x15 + kRow));
        return static_cast<int>(g_board->Get(BOARD_DEV_EC, 0xC11 + kRow, 0));
    }
    int RegisterFor(int percent) const {
        return chip_.modelId == HWM_MODEL_IT8720F ? percent * 127 / 100 : percent * 255 / 100;
    }

    // The duty the row shows, read off the pixels of its duty text.
    int Shown() {
        RECT client;
        list().GetClientRect(&client);
        const int w = client.right, h = 50;
        std::vector<DWORD> row = test_support::PaintedPixels(w, h, [&](HDC dc) {
            list().DrawSensorRow(CDC::FromHandle(dc), kRow, CRect(0, 0, w, h), FALSE);
        });
        RECT t = fan().dutyText;
        std::vector<DWORD> pixels;
        for (int y = t.top; y < t.bottom; ++y)
            for (int x = t.left; x < t.right; ++x)
                pixels.push_back(y >= 0 && y < h && x >= 0 && x < w ? row[static_cast<size_t>(y) * w + x] : 0);
        return dutytext::ReadDuty(pixels, t.right - t.left, t.bottom - t.top, font);
    }

    void ClickAt(const RECT& r) {
        LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2 + 50 * kRow);
        list().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        list().SendMessage(WM_LBUTTONUP, 0, at);
    }

    Chip chip_ = {};
    std::unique_ptr<HwmShareBlock> block;
    CHWMObject store;
    CWnd host;
    CAnimatePanel panel;
    HFONT font = nullptr;
};

TEST_F(FanDuty, EveryPercentSetReadsBackAndShowsAsSet) {
    for (const Chip& chip : {kSuperIo, kController}) {
        SCOPED_TRACE(chip.board);
        TearDown();
        Start(chip);
        for (int percent = 0; percent <= 100; ++percent) {
            ASSERT_EQ(1, g_library->SetSmartFanPWM(kRow, percent));
            EXPECT_EQ(RegisterFor(percent), Register()) << percent << " %";
            EXPECT_EQ(hwm::FAN_MODE_DUTY_CYCLE, g_library->GetSmartFanMode(kRow));
            EXPECT_EQ(percent, g_library->GetSmartFanPWM(kRow)) << "read back";
            EXPECT_EQ(percent, Shown()) << "shown";
        }
    }
}

TEST_F(FanDuty, EachClickStepsTheDutySetAndShownByOnePercent) {
    for (const Chip& chip : {kSuperIo, kController}) {
        SCOPED_TRACE(chip.board);
        TearDown();
        Start(chip);
        for (int start : {0, 1, 50, 99, 100}) {
            for (int step : {-1, +1}) {
                for (int clicks : {1, 3}) {
                    SCOPED_TRACE(testing::Message() << start << (step < 0 ? " -" : " +") << clicks);
                    ASSERT_EQ(1, g_library->SetSmartFanPWM(kRow, start));
                    for (int i = 0; i < list().GetCount(); ++i) list().RedrawItem(i);  // stores the buttons
                    ASSERT_EQ(start, Shown());
                    LONG sets = g_pwmSets;
                    for (int i = 0; i < clicks; ++i) ClickAt(step < 0 ? fan().dutyMinus : fan().dutyPlus);
                    ASSERT_TRUE(PumpUntil([&] { return g_pwmSets > sets; }, 10000)) << "no duty set";
                    int want = start + step * clicks;
                    want = want < 0 ? 0 : want > 100 ? 100 : want;
                    EXPECT_EQ(RegisterFor(want), Register()) << "set in the chip";
                    EXPECT_EQ(want, Shown()) << "shown";
                }
            }
        }
    }
}

}  // namespace
