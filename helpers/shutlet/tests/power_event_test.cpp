// The power event tool's orders and its wait for the installer window,
// through a recording set of actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shutlet/power_event.h"

namespace {

// Records every action as a line; the installer window is open for the
// first `windowProbes` probes.
class Recorder : public PowerEventActions {
public:
    // Set before the run; each probe that finds the window open uses one up, so the wait is sure
    // to end.
    int windowProbes = 0;
    std::vector<std::string> log;

    bool InstallerWindowOpen() override {
        bool open = windowProbes > 0;
        if (open) --windowProbes;
        // Probes are logged as well as actions, which lets a test check how the wait and the order
        // interleave.
        log.push_back(open ? "window" : "no window");
        return open;
    }
    void Pause(DWORD ms) override { log.push_back("pause " + std::to_string(ms)); }
    void EnableShutdownPrivilege() override { log.push_back("privilege"); }
    // Flags are logged in decimal, so expected lines have to be built with to_string as well.
    void EndSession(UINT flags) override { log.push_back("exit " + std::to_string(flags)); }
    void SetPowerState(BOOL suspend, BOOL force) override {
        log.push_back("power " + std::to_string(suspend) + "," + std::to_string(force));
    }
    void ShowHelp(const wchar_t* text, const wchar_t* caption) override {
        std::wstring both = std::wstring(caption) + L"|" + text;
        log.push_back("help " + std::string(both.begin(), both.end()));
    }
};

// Spelled out again instead of built from the header's constants, so a change to the caption or
// text there fails the test.
const std::string kHelp =
    "help PowerEvent Help|Welcom to Use Power Event Utility.\n\nFormat Define:\nC:\\shutlet.exe -X\n\n"
    "-1: Power Reboot\t\t-2: Power Shutdown\n-3: Power Suspend\t\t-4: Help";

struct OrderCase {
    const wchar_t* arguments;
    std::vector<std::string> actions;  // after the wait
};

// The argument must match as a whole: a blank before or after "-1", or a further digit as in
// "-12", makes it no order, and the log then ends after the wait.
TEST(PowerEvent, OrdersAfterTheWait) {
    const std::string restart = "exit " + std::to_string(EWX_REBOOT);
    const std::string powerOff = "exit " + std::to_string(EWX_POWEROFF);
    const OrderCase cases[] = {
        {L"-1", {"privilege", restart}},
        {L"-1 ", {}},
        {L" -1", {}},
        {L"-2", {"privilege", powerOff}},
        {L"-3", {"privilege", "power 1,1"}},
        {L"-?", {kHelp}},
        {L"-4", {kHelp}},
        {L"", {}},
        {nullptr, {}},
        {L"X", {}},
        {L"-12", {}},
    };
    for (const OrderCase& c : cases) {
        // A wstring cannot be built from null, so the trace shows a substitute while the run below
        // still gets the null pointer.
        std::wstring shown = c.arguments ? c.arguments : L"(null)";
        SCOPED_TRACE("arguments '" + std::string(shown.begin(), shown.end()) + "'");
        Recorder r;
        EXPECT_EQ(RunPowerEvent(c.arguments, r), 0);
        // The wait comes first for every argument, even one that is no order.
        std::vector<std::string> expected = {"pause 100", "no window"};
        expected.insert(expected.end(), c.actions.begin(), c.actions.end());
        EXPECT_EQ(r.log, expected);
    }
}

TEST(PowerEvent, NothingHappensWhileTheInstallerWindowIsOpen) {
    Recorder r;
    r.windowProbes = 3;
    EXPECT_EQ(RunPowerEvent(L"-2", r), 0);
    // Three open probes make four rounds of pause and probe. Comparing the whole log proves that
    // the privilege and the power-off come only after "no window", and in that order.
    const std::vector<std::string> expected = {
        "pause 100", "window", "pause 100", "window", "pause 100", "window", "pause 100", "no window",
        "privilege", "exit " + std::to_string(EWX_POWEROFF)};
    EXPECT_EQ(r.log, expected);
}

}  // namespace
