// The tool's copy of the panel's menu: which keys go out, what echoes move.
#include <gtest/gtest.h>

#include <random>

#include "front_panel/menu.h"
#include "menu_at.h"

using fpanel::ApplyEcho;
using fpanel::EchoOutcome;
using fpanel::KeyIsSent;
using fpanel::MenuFlags;

namespace {

// Two states give the same text exactly when the level and all four selections agree, so
// EchoesMoveTheCopy compares these strings instead of the structs. At(2, 5, 1, 1) reads "L2 P5
// 1,1,0".
std::string Where(const PanelMenuState& s) {
    return "L" + std::to_string(s.level) + " P" + std::to_string(s.sel[0]) + " " + std::to_string(s.sel[1]) + "," +
           std::to_string(s.sel[2]) + "," + std::to_string(s.sel[3]);
}

}  // namespace

// Calls KeyIsSent on fixed positions, with no echo in between. The rows sit in pairs at the
// limits: on the overclocking page's list key 4 is refused at entry 0 and sent at entry 1, while
// key 5 is refused at entry 5. Keys 0 and 9 fall just outside the valid range.
TEST(Menu, KeysAreSentOnlyWhereThePanelCanMove) {
    struct Row {
        PanelMenuState state;
        int key;
        bool sent;
    } rows[] = {
        {At(0, 0), 1, true},           {At(0, 0), 2, false},        {At(1, 1, 2), 2, true},
        {At(0, 0), 3, false},          {At(2, 0), 3, false},        {At(0, 1), 3, true},
        {At(1, 1, 3), 3, false},       {At(1, 2, 3), 3, true},      {At(2, 2, 3, 3), 3, false},
        {At(2, 5, 0, 0), 3, false},    {At(2, 3, 0, 4), 3, true},   {At(3, 4, 0, 4, 4), 3, false},
        {At(0, 0), 4, false},          {At(0, 3), 4, true},         {At(1, 2, 0), 4, false},
        {At(1, 2, 1), 4, true},        {At(2, 3, 1, 0), 4, false},  {At(2, 3, 1, 6), 4, true},
        {At(2, 5, 0, 0), 4, true},     {At(2, 5, 1, 1), 4, false},  {At(2, 2, 1, 1), 4, true},
        {At(0, 5), 5, false},          {At(0, 4), 5, true},         {At(1, 1, 5), 5, false},
        {At(1, 2, 5), 5, false},       {At(1, 3, 2), 5, false},     {At(1, 4, 1), 5, true},
        {At(1, 5, 1), 5, false},       {At(1, 5, 0), 5, true},      {At(2, 4, 0, 6), 5, false},
        {At(2, 4, 0, 5), 5, true},     {At(2, 5, 1, 1), 5, true},   {At(2, 5, 0, 0), 5, true},
        {At(0, 0), 6, true},           {At(3, 4, 2, 5, 5), 7, true}, {At(1, 2, 0), 8, true},
        {At(0, 0), 0, false},          {At(0, 0), 9, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.sent, KeyIsSent(r.key, r.state)) << "key " << r.key << " at " << Where(r.state);
}

// Each row feeds one echo to ApplyEcho and checks both what it changes in place, the state and the
// flags, and the outcome it returns.
TEST(Menu, EchoesMoveTheCopy) {
    struct Row {
        const char* what;
        PanelMenuState state;
        int echo;
        PanelMenuState after;
        // link is the expected value for both out.link and out.inTable. expectBlock and applyMode
        // are looked up in the flags, saveMark in the outcome.
        bool link, expectBlock, applyMode, saveMark;
    } rows[] = {
        {"start: key 1's echo only links", At(0, 0), 1, At(0, 0), true, false, false, false},
        {"the page list does not wrap", At(0, 5), 5, At(0, 5), true, false, false, false},
        {"next page", At(0, 1), 5, At(0, 2), true, false, false, false},
        {"previous page", At(0, 3), 4, At(0, 2), true, false, false, false},
        {"home from a page keeps the other selections", At(0, 4, 2, 3), 1, At(0, 0, 2, 3), true, false, false, false},
        {"open a page", At(0, 1, 4), 3, At(1, 1, 0), true, false, false, false},
        {"open the overclocking page: a block follows", At(0, 2, 3), 3, At(1, 2, 0), true, true, false, false},
        {"open a profile: a block follows", At(1, 3, 2, 5), 3, At(2, 3, 2, 0), true, true, false, false},
        {"descend into a value", At(1, 2, 3), 3, At(2, 2, 3, 3), true, false, false, false},
        {"descend into the fan mode", At(1, 5, 1), 3, At(2, 5, 1, 1), true, false, false, false},
        {"descend into a profile value", At(2, 4, 1, 5), 3, At(3, 4, 1, 5, 5), true, false, false, false},
        {"the save prompt keeps the profile", At(2, 3, 1, 6), 3, At(2, 3, 1, 6), true, false, false, true},
        {"a value step applies the next value", At(2, 2, 4, 4), 5, At(2, 2, 4, 4), true, false, true, false},
        {"a profile value step too", At(3, 3, 0, 2, 2), 4, At(3, 3, 0, 2, 2), true, false, true, false},
        {"next item on a profile", At(2, 4, 0, 5), 5, At(2, 4, 0, 6), true, false, false, false},
        {"up from a value", At(2, 2, 3, 3), 2, At(1, 2, 3, 3), true, false, false, false},
        {"quick load Turbo1", At(1, 1, 4), 7, At(3, 4, 1, 0, 0), true, true, true, false},
        {"quick load Normal from a value", At(2, 2, 5, 5), 6, At(3, 4, 0, 0, 0), true, true, true, false},
        {"a value item out of range only links", At(2, 2, 1, 9), 7, At(2, 2, 1, 9), true, false, false, false},
        {"outside the table: nothing, not even the link", At(1, 0, 0), 3, At(1, 0, 0), false, false, false, false},
        {"level above 3", At(4, 3), 1, At(4, 3), false, false, false, false},
        {"a page above 5", At(0, 6), 5, At(0, 6), false, false, false, false},
    };
    for (const Row& r : rows) {
        // ApplyEcho changes the state it is given, so it works on a copy and the row stays as
        // written.
        PanelMenuState s = r.state;
        // Fresh flags for each row: a flag found up afterwards was raised by this echo, not left
        // by the row before.
        MenuFlags flags;
        EchoOutcome out = ApplyEcho(r.echo, s, flags);
        EXPECT_EQ(Where(r.after), Where(s)) << r.what;
        EXPECT_EQ(r.link, out.link) << r.what;
        EXPECT_EQ(r.link, out.inTable) << r.what;
        EXPECT_EQ(r.expectBlock, flags.ExpectBlock) << r.what;
        EXPECT_EQ(r.applyMode, flags.ApplyMode) << r.what;
        EXPECT_EQ(r.saveMark, out.saveMark) << r.what;
    }
}

// One state and one set of flags run through the whole sequence, since the point is what a flag
// does across several echoes.
TEST(Menu, ApplyModeLastsUntilTheValueLevelIsLeft) {
    // A value step's echo whose value never came: leaving the value level
    // must not make the block of the next page an applied one.
    PanelMenuState s = At(2, 2, 1, 1);
    MenuFlags flags;
    ApplyEcho(4, s, flags);
    // Must hold before going on: with the flag never raised, the checks below that it is down
    // would prove nothing.
    ASSERT_TRUE(flags.ApplyMode);
    ApplyEcho(3, s, flags);  // an echo that stays: still applying
    EXPECT_TRUE(flags.ApplyMode);
    ApplyEcho(2, s, flags);  // up: the value level is left
    EXPECT_FALSE(flags.ApplyMode);
    // From the item list back to the page list. Without this step the next key 3 would descend
    // into a value instead of opening the page, and no block would be announced.
    ApplyEcho(2, s, flags);
    ApplyEcho(3, s, flags);  // opens the overclocking page again
    EXPECT_TRUE(flags.ExpectBlock);
    EXPECT_FALSE(flags.ApplyMode) << "the block would be applied";

    // The same rule one level deeper, in a profile's value, and left by the home echo instead of
    // by going up.
    s = At(3, 4, 0, 2, 2);
    flags = MenuFlags();
    ApplyEcho(5, s, flags);
    ApplyEcho(1, s, flags);  // home
    EXPECT_FALSE(flags.ApplyMode);
}

// KeyIsSent and ApplyEcho are run against the same state, so a key that one allows and the other
// has no row for shows up here. The seed is fixed, so a failure comes back on every run.
TEST(Menu, RandomKeyWalkStaysInTheTable) {
    // Every key the tool sends has a row for its echo, from any state the
    // echoes lead to; the copy never leaves the menu.
    std::mt19937 random(20240611);
    PanelMenuState s = At(0, 0);
    MenuFlags flags;
    int sent = 0;
    for (int step = 0; step < 20000; ++step) {
        int key = 1 + static_cast<int>(random() % 8);
        // A refused key still uses up a step, so fewer than 20000 echoes are applied.
        if (!KeyIsSent(key, s)) continue;
        ++sent;
        // Kept for the failure message, as s has already moved when the check runs.
        PanelMenuState before = s;
        EchoOutcome out = ApplyEcho(key, s, flags);
        ASSERT_TRUE(out.inTable) << "echo " << key << " at " << Where(before);
        ASSERT_TRUE(out.link);
        ASSERT_GE(s.level, 0);
        ASSERT_LE(s.level, 3);
        ASSERT_GE(s.sel[0], 0);
        ASSERT_LE(s.sel[0], 5);
        // Deeper selections are checked only once their level is open. Going home leaves old ones
        // standing: At(0, 4, 2, 3) becomes At(0, 0, 2, 3), where the 2 belongs to another page.
        if (s.level >= 1) {
            ASSERT_GE(s.sel[1], 0) << Where(s);
            ASSERT_LT(s.sel[1], fpanel::ListCount(s.sel[0])) << Where(s);
        }
        if (s.level >= 2) {
            ASSERT_GE(s.sel[2], 0) << Where(s);
            // The bound is inclusive, unlike the count above: a profile has entries 0 to 6, with
            // the save prompt as 6.
            ASSERT_LE(s.sel[2], s.sel[0] == fpanel::kPageDeckSetting || s.sel[0] == fpanel::kPageDeckUse ? 6 : 5)
                << Where(s);
        }
        // A block is expected only right after the echoes that announce one.
        if (flags.ExpectBlock) {
            // Checked one way only: key 3 may also descend into a value, which announces no block.
            ASSERT_TRUE(key == 3 || key >= 6) << "echo " << key << " at " << Where(before);
            // Stands in for the arrival of the block. A flag left up could still be seen after a
            // later echo, such as key 4, and fail the check above.
            flags.ExpectBlock = false;  // the block came
            flags.ApplyMode = false;
        }
    }
    // Guards against an empty pass: if KeyIsSent refused nearly everything, the checks in the loop
    // would hardly run.
    EXPECT_GT(sent, 8000);
}
