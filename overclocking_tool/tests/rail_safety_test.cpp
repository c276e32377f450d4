// The rail model on the simulated chips (the board's own chip models, in this
// process): after every single write of an Apply or of the start, no rail
// runs above the higher of its old and its new voltage; with each access of
// the start and of an Apply failed in turn, that still holds, the window
// shows what the chips hold or the rail unknown, and the next Apply is as
// safe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/rail_model.h"
#include "sim_board.h"

using namespace oc;
using namespace octest;

namespace {

constexpr double kMillivolt = 0.001;  // below every table's step

// What each of a rail's chips runs at now, in volts: one value, or one per
// channel of a pair; none for the rails whose chips the tool never writes.
std::vector<double> ChipVolts(SimBoard& sim, uint32_t type, int rail) {
    switch (type) {
        case 1:
            switch (rail) {
                case 0: return {sim.Smbus(0x6E, 0x100) / 1e6};
                case 1: return {sim.Smbus(0xE0, 0x100) / 1e6};
                case 3: {
                    uint32_t range = sim.RangePin() ? 0 : 16;
                    return {TableA()[range | sim.Smbus(0x5E, 0x105)], TableA()[range | sim.Smbus(0x5E, 0x106)]};
                }
                case 5: return {TableA()[sim.Smbus(0x5E, 0x107)], TableA()[sim.Smbus(0x5E, 0x108)]};
            }
            return {};
        case 2: {
            const uint8_t regs[8] = {0, 0, 2, 0, 3, 4, 1, 0};
            if (!regs[rail]) return {};
            int code = static_cast<int>(sim.Smbus(0x54, regs[rail]));
            switch (rail) {
                case 2: return {code * 3.6 / 256};
                case 4: return {code * 0.0086539};
                default: return {1.4003 + 0.011766 * (code - 119)};
            }
        }
        case 4: {
            if (rail == 0) return {sim.EcCoreVolts()};
            const DWORD readBack[7] = {0, 0xC4A, 0xC4B, 0xC49, 0xC48, 0xC4C, 0xC4D};
            return {sim.Get(BOARD_DEV_EC, readBack[rail], 0) * 3.3 / 256};
        }
    }
    return {};
}

double Highest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// The voltage of a rail's index, as its table has it.
double TableVolts(const CMBTypeManager& m, uint32_t type, int rail, int32_t index) {
    if (type == 1 && rail == 0) return 1.0 + 0.075 * (7 - index);
    if (type == 1 && rail == 1) return 1.6 - 0.00625 * index;
    if (type == 1 && rail == 2) return m.Rail(4)->table[index];
    return m.Rail(rail)->table[index];
}

// The index of a rail's lowest voltage.
int32_t LowestIndex(const CMBTypeManager& m, uint32_t type, int rail) {
    const VoltageRail* r = m.Rail(rail);
    return type == 1 && rail <= 1 ? r->highIndex : r->lowIndex;
}

// A target as a step, a front panel setting or the preset leaves it.
void SetTarget(CMBTypeManager& m, uint32_t type, int rail, int32_t index) {
    VoltageRail* r = const_cast<VoltageRail*>(m.Rail(rail));
    r->index = index;
    r->value = static_cast<float>(TableVolts(m, type, rail, index));
}

struct Start {
    const char* name;
    uint32_t type;
    std::function<void(SimBoard&)> prepare;
};

// Board type 1 left by an earlier run of the tool in the high range
// (rail 3 at index 19, 2.217 V).
void HighRange(SimBoard& sim) {
    uint32_t type = 1;
    CMBTypeManager m(nullptr, sim, &type, BOARD_SMBUS0_BASE);
    SetTarget(m, 1, 3, 19);
    m.ApplyRail(3);
}

const Start kStarts[] = {
    {"board type 1", 1, nullptr},
    {"board type 1, high range", 1, HighRange},
    {"board type 2", 2, nullptr},
    {"board type 2, codes out of range",
     2,
     [](SimBoard& sim) {
         sim.Board().deviceSet(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x54), 3, 230);
         sim.Board().deviceSet(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x54), 1, 100);
     }},
    {"board type 4", 4, nullptr},
    {"board type 4, direct mode", 4,
     [](SimBoard& sim) { sim.Board().deviceSet(BOARD_DEV_EC, 0xCFD, 0, 1); }},
};

// A model on a board, watching every write for a rail above its ceiling.
struct Bench {
    explicit Bench(const Start& s) : type(s.type), rails(s.type == 2 ? 8 : 7), sim(s.type) {
        ceiling.assign(rails, 1e9);
        if (s.prepare) s.prepare(sim);
        sim.ClearFault();
        sim.Board().clearLog();
        sim.accesses = 0;
        sim.onAccess = [this](const std::string& line, bool write) {
            if (!write) return;
            for (int r = 0; r < rails; ++r) {
                if (only >= 0 && r != only) continue;
                double v = Highest(ChipVolts(sim, type, r));
                if (v > ceiling[r] + kMillivolt)
                    breaches.push_back(line + ": rail " + std::to_string(r) + " at " + std::to_string(v) +
                                       " V, above " + std::to_string(ceiling[r]) + " V");
            }
        };
    }
    void Build() {
        boardType = type;
        m = std::make_unique<CMBTypeManager>(nullptr, sim, &boardType, BOARD_SMBUS0_BASE);
    }
    std::vector<double> Now() {
        std::vector<double> v(rails);
        for (int r = 0; r < rails; ++r) v[r] = Highest(ChipVolts(sim, type, r));
        return v;
    }
    // Each rail at most at the higher of now and `then` from here on.
    void Ceiling(const std::vector<double>& then) {
        std::vector<double> now = Now();
        for (int r = 0; r < rails; ++r) ceiling[r] = std::max(now[r], then[r]);
    }
    // Rails that the window shows at another voltage than their chips hold.
    std::string Misshown() {
        std::ostringstream out;
        for (int r = 0; r < rails; ++r) {
            const VoltageRail* rail = m->Rail(r);
            std::vector<double> chips = ChipVolts(sim, type, r);
            if (rail->index < 0 || chips.empty()) continue;
            for (double v : chips)
                if (std::fabs(v - rail->value) > kMillivolt)
                    out << "rail " << r << " shows " << rail->value << " V, its chip runs at " << v << " V; ";
        }
        return out.str();
    }

    uint32_t type;
    int rails;
    uint32_t boardType = 0;
    int only = -1;  // watch one rail only
    SimBoard sim;
    std::unique_ptr<CMBTypeManager> m;
    std::vector<double> ceiling;
    std::vector<std::string> breaches;
};

// ---- every transition, without faults ----

// Every pair of old and new index of every rail the tool writes: every
// single step up and down, and every jump that a front panel setting or the
// temperature preset can make, replayed write by write on the chips.
TEST(RailWrites, NoStateBetweenTwoWritesAboveTheHigherEnd) {
    for (const Start& s : kStarts) {
        if (!s.prepare && s.type == 2) continue;  // the same rails as with codes out of range
        SCOPED_TRACE(s.name);
        Bench b(s);
        b.Build();
        int writesToUp6262 = 0;
        auto watch = b.sim.onAccess;
        b.sim.onAccess = [&](const std::string& line, bool write) {
            if (write && (line.rfind("S 60", 0) == 0 || line.rfind("S 6A", 0) == 0)) ++writesToUp6262;
            watch(line, write);
        };
        int pairs = 0;
        for (int r = 0; r < b.rails; ++r) {
            if (ChipVolts(b.sim, s.type, r).empty()) continue;
            SCOPED_TRACE(testing::Message() << "rail " << r);
            const VoltageRail* rail = b.m->Rail(r);
            b.only = r;
            for (int32_t from = rail->lowIndex; from <= rail->highIndex; ++from) {
                for (int32_t to = rail->lowIndex; to <= rail->highIndex; ++to) {
                    if (to == from) continue;
                    b.ceiling[r] = 1e9;
                    SetTarget(*b.m, s.type, r, from);
                    b.m->ApplyRail(r);
                    ASSERT_EQ(from, rail->index);
                    ASSERT_NEAR(TableVolts(*b.m, s.type, r, from), Highest(ChipVolts(b.sim, s.type, r)), kMillivolt);
                    b.ceiling[r] = std::max(TableVolts(*b.m, s.type, r, from), TableVolts(*b.m, s.type, r, to));
                    SetTarget(*b.m, s.type, r, to);
                    b.m->ApplyRail(r);
                    ASSERT_EQ(to, rail->index);
                    for (double v : ChipVolts(b.sim, s.type, r))
                        ASSERT_NEAR(TableVolts(*b.m, s.type, r, to), v, kMillivolt) << from << " -> " << to;
                    ASSERT_TRUE(b.breaches.empty()) << from << " -> " << to << ": " << b.breaches.front();
                    ++pairs;
                }
            }
        }
        printf("%s: %d transitions\n", s.name, pairs);
        EXPECT_GT(pairs, 0);
        EXPECT_EQ(0, writesToUp6262) << "the uP6262 channels are never written";
        EXPECT_EQ(0, b.sim.unlockedConfigAccesses);
    }
}

// ---- each access failed in turn ----

struct Transition {
    int rail;
    int32_t from, to;
};

// Steps at both ends and in the middle of each rail, and the jumps across
// rail 0's register boundaries, rail 3's ranges and the core's VID code 2.
std::vector<Transition> TransitionsOf(const CMBTypeManager& m, uint32_t type, bool direct) {
    std::vector<Transition> t;
    for (int r = 0; r < m.RailCount(); ++r) {
        const VoltageRail* rail = m.Rail(r);
        int32_t lo = rail->lowIndex, hi = rail->highIndex, mid = (lo + hi) / 2;
        for (int32_t at : {lo, mid, hi - 1}) {
            t.push_back({r, at, at + 1});
            t.push_back({r, at + 1, at});
        }
    }
    const Transition type1[] = {{0, 1, 2},   {0, 3, 4},  {0, 5, 6},  {0, 0, 7},  {0, 7, 0},  {3, 15, 16},
                                {3, 20, 15}, {3, 3, 20}, {3, 31, 0}, {3, 0, 31}, {3, 19, 6}, {5, 0, 15}};
    const Transition type4[] = {{0, 176, 177}, {0, 177, 176}, {0, 200, 100}, {0, 100, 200}, {0, 266, 60}};
    if (type == 1) t.insert(t.end(), std::begin(type1), std::end(type1));
    if (type == 4 && !direct) t.insert(t.end(), std::begin(type4), std::end(type4));
    return t;
}

// Faults whose read answers all ones as if the register held them (a port,
// an indexed register or the controller without an answer): the tool cannot
// tell them from a reading, so what the window shows is not checked then
// (the voltages are). Likewise a lost write of the controller's VID apply
// request: no register reads the VID the core runs at back.
bool MayMislead(const SimBoard& sim) {
    if (sim.fault != board::Fault::NoAnswer || sim.faulted.empty()) return false;
    char kind = sim.faulted[0];
    bool read = sim.faulted.find('?') != std::string::npos;
    if (kind == 'E' && sim.faulted.rfind("E CA9=", 0) == 0) return true;
    return (kind == 'P' || kind == 'I' || kind == 'E') && (read || sim.persists);
}

// The one fault the tool cannot see: the GPIO port stops answering right at
// the write of the range switch and reads all ones from then on, which is
// just what the port reads once switched into the low range. The write
// and its read-back then look like a switch that went (a port that had
// stopped before the Apply is caught by the read ahead of the write, one
// that loses only the write by the read-back).
bool Unseen(const SimBoard& sim) {
    return sim.fault == board::Fault::NoAnswer && sim.persists && sim.faulted.rfind("P 801=", 0) == 0;
}

struct Sweep {
    int runs = 0;
    std::vector<std::string> failures;
    void Fail(const std::string& what) {
        if (failures.size() < 20) failures.push_back(what);
    }
};

// One operation with the access numbered `at` failed (at < 0: none); then a
// write of the rail that needs none of the failed one's reads.
void RunOnce(const Start& s, const Transition* t, long at, board::Fault fault, bool persists, Sweep* sweep,
             long* accesses = nullptr) {
    Bench b(s);
    std::ostringstream name;
    name << s.name << (t ? ", rail " + std::to_string(t->rail) + " " + std::to_string(t->from) + " -> " +
                               std::to_string(t->to)
                         : std::string(", start"));
    auto arm = [&] {
        b.sim.accesses = 0;
        b.sim.faultAt = at;
        b.sim.fault = fault;
        b.sim.persists = persists;
    };
    if (!t) {
        // The start's intended state: as the chips are, but for codes brought
        // into range.
        Bench dry(s);
        dry.Build();
        b.Ceiling(dry.Now());
        arm();
        b.Build();
    } else {
        b.Build();
        SetTarget(*b.m, s.type, t->rail, t->from);
        b.m->ApplyRail(t->rail);
        if (b.m->Rail(t->rail)->index != t->from) {
            sweep->Fail(name.str() + ": the chip did not reach the old index");
            return;
        }
        std::vector<double> then = b.Now();
        then[t->rail] = TableVolts(*b.m, s.type, t->rail, t->to);
        b.Ceiling(then);
        arm();
        SetTarget(*b.m, s.type, t->rail, t->to);
        b.m->ApplyRail(t->rail);
    }
    if (accesses) *accesses = b.sim.accesses;
    std::string faulted = b.sim.faulted;
    name << " with access " << at << " (" << faulted << ") " << (fault == board::Fault::Refuse ? "refused" : "unanswered")
         << (persists ? " from then on" : "");
    bool mislead = MayMislead(b.sim);
    bool unseen = Unseen(b.sim);
    b.sim.ClearFault();
    ++sweep->runs;
    if (!unseen)
        for (const std::string& breach : b.breaches) sweep->Fail(name.str() + ": " + breach);
    if (!mislead) {
        std::string wrong = b.Misshown();
        if (!wrong.empty()) sweep->Fail(name.str() + ": " + wrong);
    }
    if (b.sim.unlockedConfigAccesses) sweep->Fail(name.str() + ": configuration ports accessed outside the lock");
    if (at < 0) return;

    // The next Apply, without faults: every known rail to its lowest voltage.
    b.breaches.clear();
    for (int r = 0; r < b.rails; ++r) {
        if (b.m->Rail(r)->index < 0 || ChipVolts(b.sim, s.type, r).empty()) continue;
        std::vector<double> then = b.Now();
        int32_t lowest = LowestIndex(*b.m, s.type, r);
        then[r] = TableVolts(*b.m, s.type, r, lowest);
        b.Ceiling(then);
        SetTarget(*b.m, s.type, r, lowest);
        b.m->ApplyRail(r);
    }
    for (const std::string& breach : b.breaches) sweep->Fail(name.str() + ", then the next Apply: " + breach);
    std::string wrong = b.Misshown();
    if (!wrong.empty() && !mislead) sweep->Fail(name.str() + ", then the next Apply: " + wrong);
}

void SweepOperation(const Start& s, const Transition* t, Sweep* sweep) {
    long accesses = 0;
    RunOnce(s, t, -1, board::Fault::Refuse, false, sweep, &accesses);
    for (long at = 0; at < accesses; ++at)
        for (board::Fault fault : {board::Fault::Refuse, board::Fault::NoAnswer})
            for (bool persists : {false, true}) RunOnce(s, t, at, fault, persists, sweep);
}

TEST(RailWrites, EachAccessFailedInTurn) {
    for (const Start& s : kStarts) {
        SCOPED_TRACE(s.name);
        Sweep sweep;
        SweepOperation(s, nullptr, &sweep);
        Bench plan(s);
        plan.Build();
        bool direct = plan.m->VcoreDirect();
        for (const Transition& t : TransitionsOf(*plan.m, s.type, direct)) {
            if (ChipVolts(plan.sim, s.type, t.rail).empty()) continue;
            SweepOperation(s, &t, &sweep);
        }
        printf("%s: %d runs with one access failed\n", s.name, sweep.runs);
        EXPECT_GT(sweep.runs, 100);
        for (const std::string& f : sweep.failures) ADD_FAILURE() << f;
    }
}

}  // namespace
