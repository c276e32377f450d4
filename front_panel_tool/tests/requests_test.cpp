// What values and fan frames ask of the overclocking and monitor tools.
#include <gtest/gtest.h>

#include "fake_host.h"
#include "front_panel/requests.h"

using namespace fpanel;
using fpanel_test::FakeTools;

// The low word of lParam is the rail's number (CPU 0, VTT 1, QPI PLL 2, IOH 3, DRAM 7) and the
// byte above it the mapped code. Mapping moves the rail's zero point and wraps in eight bits: DRAM
// adds 2, so 0xFE gives 0, 63 gives 0x41 and 0xFD gives 0xFF; QPI PLL takes off 0x72, so 0xAC
// gives 0x3A. The other three pass unchanged.
TEST(Requests, CodesAsTheOverclockingToolTakesThem) {
    struct Row {
        uint8_t item, code;
        LPARAM lParam;
    } rows[] = {
        {kItemDram, 0xFE, 0x00007}, {kItemDram, 0xFF, 0x10007},  {kItemDram, 0x00, 0x20007},
        {kItemDram, 0xFD, 0xFF0007}, {kItemDram, 63, 0x410007},  {kItemQpiPll, 0x72, 0x00002},
        {kItemQpiPll, 0x71, 0xFF0002}, {kItemQpiPll, 0xAC, 0x3A0002}, {kItemCpu, 63, 0x3F0000},
        {kItemVtt, 30, 0x1E0001},    {kItemIoh, 0x23, 0x230003},
    };
    // Item and code are cast to int for the message, since a uint8_t would be printed as a
    // character.
    for (const Row& r : rows)
        EXPECT_EQ(r.lParam, RailRequest(r.item, MapCode(r.item, r.code))) << int(r.item) << " code " << int(r.code);
}

TEST(Requests, DutyAndAnswers) {
    // The duty, at most 127, sits in the low bits below a fixed 0x20000: 127 is 0x7F, 64 is 0x40.
    EXPECT_EQ(0x2007F, FanDutyCommand(127));
    EXPECT_EQ(0x2007F, FanDutyCommand(200));  // beyond the scale: full duty, not a wrapped one
    EXPECT_EQ(0x20040, FanDutyCommand(64));
    EXPECT_EQ(100, DutyPercent(127));
    EXPECT_EQ(50, DutyPercent(64));
    // 1 of 127 is 0.79 percent, so the result is rounded and not cut off, which would give 0.
    EXPECT_EQ(1, DutyPercent(1));
    EXPECT_EQ(0, DutyPercent(0));
    // In a 64-bit LRESULT this value is positive, 4294967295, yet it must still be read as -1.
    EXPECT_EQ(-1, AnswerMillivolts(static_cast<LRESULT>(0xFFFFFFFFu)));
    EXPECT_EQ(-999, AnswerMillivolts(static_cast<LRESULT>(-999)));
    EXPECT_EQ(1250, AnswerMillivolts(static_cast<LRESULT>(1250)));
#if defined(_WIN64)
    // Only the low 32 bits count, signed.
    EXPECT_EQ(-2, AnswerMillivolts(static_cast<LRESULT>(0x12345678FFFFFFFEull)));
#endif
}

TEST(Requests, QueryOrApplyARail) {
    FakeTools tools;
    PanelValues values;
    PanelRequests requests(tools, values);
    requests.ApplyDramVoltage(0xFF, false);
    requests.ApplyQpiPllVoltage(0x80, true);
    ASSERT_EQ(2u, tools.requests.size());
    EXPECT_EQ(kMsgQueryRail, tools.requests[0].message);
    EXPECT_EQ(0x10007, tools.requests[0].lParam);
    EXPECT_EQ(kMsgRemoteSet, tools.requests[1].message);
    EXPECT_EQ(0, tools.requests[1].wParam);
    EXPECT_EQ(0x0E0002, tools.requests[1].lParam);
    // A rail request has to be sent, not posted, since its answer carries the voltage.
    EXPECT_TRUE(tools.requests[1].sent);
    EXPECT_EQ(1, values.dramCode);
    EXPECT_DOUBLE_EQ(1.010, values.dramVolts);
    EXPECT_EQ(0x0E, values.qpiCode);
    EXPECT_DOUBLE_EQ(1.140, values.qpiVolts);

    // A tool without a rail model answers -1: shown as such.
    tools.answer = [](UINT, WPARAM, LPARAM) { return static_cast<LRESULT>(-1); };
    requests.ApplyCpuVoltage(20, false);
    EXPECT_DOUBLE_EQ(-0.001, values.cpuVolts);
    // An answer of -1 is still an answer, so the code is stored along with it, unlike the case of
    // no answer in the next test.
    EXPECT_EQ(20, values.cpuCode);
}

TEST(Requests, AbsentOrHungToolChangesNothing) {
    // Absent: nothing is asked; present but not answering in time: asked,
    // and taken as absent.
    for (bool present : {false, true}) {
        FakeTools tools;
        PanelValues values;
        // Values other than the defaults, so that a reset would show as well as an overwrite.
        values.vttCode = 7;
        values.vttVolts = 1.07;
        PanelRequests requests(tools, values);
        tools.overclocking = present;
        tools.answering = false;
        requests.ApplyVttVoltage(12, true);
        EXPECT_EQ(7, values.vttCode) << present;
        EXPECT_DOUBLE_EQ(1.07, values.vttVolts) << present;
        // The request is recorded before the answer fails to come, hence one request from a tool
        // that is present and none when it is absent.
        EXPECT_EQ(present ? 1u : 0u, tools.requests.size());
        // The base clock is kept either way.
        requests.ApplyBClock(0x34, 0x12, true);
        EXPECT_DOUBLE_EQ(46.6, values.clockMHz);
    }
}

// The two bytes come low first and form hundredths of a megahertz: 0x34, 0x12 is 0x1234, or 4660,
// which is 46.6 MHz. The clock is stored even when nothing is sent.
TEST(Requests, BaseClockIsSentOnlyWhenApplying) {
    FakeTools tools;
    PanelValues values;
    PanelRequests requests(tools, values);
    requests.ApplyBClock(0x34, 0x12, false);
    EXPECT_TRUE(tools.requests.empty());
    EXPECT_DOUBLE_EQ(46.6, values.clockMHz);
    requests.ApplyBClock(0x10, 0x27, true);
    ASSERT_EQ(1u, tools.requests.size());
    EXPECT_EQ(kMsgRemoteSet, tools.requests[0].message);
    // wParam 1 marks a base clock, where a rail request has 0; lParam is then the plain number,
    // 0x2710 being 10000.
    EXPECT_EQ(1, tools.requests[0].wParam);
    EXPECT_EQ(10000, tools.requests[0].lParam);
    EXPECT_DOUBLE_EQ(100.0, values.clockMHz);
}

TEST(Requests, BlockQueriesOrAppliesInItsOrder) {
    FakeTools tools;
    PanelValues values;
    PanelRequests requests(tools, values);
    // Clock low and high byte, then the raw codes for CPU, DRAM, VTT, IOH and QPI PLL, which is
    // also the order of the requests.
    const OcValueBlock block = {0x34, 0x35, 20, 0xFE, 8, 12, 0x8A};
    requests.ApplyBlock(block, false);
    ASSERT_EQ(5u, tools.requests.size()) << "queries only, no base clock";
    // The codes are mapped first: DRAM 0xFE becomes 0, and QPI PLL 0x8A less 0x72 becomes 0x18.
    const LPARAM order[5] = {0x140000, 0x000007, 0x080001, 0x0C0003, 0x180002};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(kMsgQueryRail, tools.requests[i].message) << i;
        EXPECT_EQ(order[i], tools.requests[i].lParam) << i;
    }
    tools.requests.clear();
    // Applying puts the base clock in front, so each rail moves one place back, hence the i + 1
    // below. The clock bytes 0x34, 0x35 make 0x3534, or 13620, which is 136.2 MHz.
    requests.ApplyBlock(block, true);
    ASSERT_EQ(6u, tools.requests.size());
    EXPECT_EQ(1, tools.requests[0].wParam);
    EXPECT_EQ(0x3534, tools.requests[0].lParam);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(kMsgRemoteSet, tools.requests[i + 1].message) << i;
        EXPECT_EQ(order[i], tools.requests[i + 1].lParam) << i;
    }
    EXPECT_DOUBLE_EQ(1.2, values.cpuVolts);
    EXPECT_DOUBLE_EQ(136.2, values.clockMHz);
}

TEST(Requests, FanFramesNeedTheMonitorTool) {
    FakeTools tools;
    PanelValues values;
    PanelRequests requests(tools, values);
    tools.monitor = false;
    EXPECT_FALSE(requests.FanDuty(100));
    EXPECT_FALSE(requests.ForwardFanSetting());
    // A refused frame must not leave its duty behind, or the PWM page would show one that was
    // never passed on.
    EXPECT_EQ(0, values.duty);
    EXPECT_TRUE(tools.requests.empty());

    tools.monitor = true;
    EXPECT_TRUE(requests.FanDuty(200));
    // The limited duty is stored, not the 200 asked for, so the value kept agrees with the
    // command.
    EXPECT_EQ(127, values.duty);
    EXPECT_TRUE(requests.ForwardFanSetting());
    ASSERT_EQ(2u, tools.requests.size());
    // Fan frames need no answer and so do not go out as sent messages, unlike rail requests.
    EXPECT_FALSE(tools.requests[0].sent);
    EXPECT_EQ(FakeTools::Monitor(), tools.requests[0].window);
    EXPECT_EQ(kMsgRemoteSet, tools.requests[0].message);
    EXPECT_EQ(0x2007F, tools.requests[0].lParam);
    // The forwarded fan setting carries 0 in lParam, which keeps it apart from a duty command with
    // its 0x20000.
    EXPECT_EQ(0, tools.requests[1].lParam);
}
