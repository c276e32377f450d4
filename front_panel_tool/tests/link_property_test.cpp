// The link as a property over thousands of keys: a model of the panel's
// firmware on a line that splits, delays, loses and spoils bytes, the board
// object reading it in virtual time with a window that is busy at times and
// a box that stays up a while. After every key: everything forwarded to the
// other tools is a frame the panel really sent whole, in its time after its
// echo; once the line is quiet, the tool's menu is the panel's.
//
// The seed is printed; FPANEL_SEED=<n> replays one run, FPANEL_KEYS=<n>
// sets the number of keys.
//
// What the line does here is what a real port reports: a spoiled byte
// comes with a line error, an overrun loses bytes with one. A panel that
// breaks off its answer (or never sends its block) is caught only by time:
// another answer within the limit would fill the gap unseen, as the
// protocol has no check, so such a fault is the last thing on the line
// until the tool has dealt with it. A byte spoiled or lost inside an answer
// without any report cannot be told from a real value at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fake_host.h"
#include "frame_ledger.h"
#include "front_panel/board_ctrl.h"

using namespace fpanel;
using fpanel_test::FakeHost;
using fpanel_test::Ledger;
using fpanel_test::MeaningOf;

namespace {

// ---- the panel's firmware ----------------------------------------------------------

// Values in frame order: base clock, CPU, DRAM, VTT, IOH, QPI PLL.
using Values = std::array<int, 6>;

std::vector<int> Codes(int item) {
    std::vector<int> codes;
    switch (item) {
        case 0:
            for (int v = 10000; v <= 30000; v += 100) codes.push_back(v);
            break;
        case 1:
            for (int v = 0; v < 64; ++v) codes.push_back(v);
            break;
        case 2:
            codes = {0xFE, 0xFF};
            for (int v = 0; v < 64; ++v) codes.push_back(v);
            break;
        case 3:
            for (int v = 0; v < 31; ++v) codes.push_back(v);
            break;
        case 4:
            for (int v = 0; v < 36; ++v) codes.push_back(v);
            break;
        case 5:
            for (int v = 0x72; v < 0xAD; ++v) codes.push_back(v);
            break;
    }
    return codes;
}

using Bytes = std::vector<uint8_t>;

// The menu as a path of chosen entries, as the simulated panel keeps it.
class Panel {
public:
    // Values anywhere in their ranges, often ones whose bytes look like an
    // echo or the start of a frame: a block read out of place then makes
    // frames of its own.
    explicit Panel(std::mt19937& rng) {
        for (Values* v : {&m_live, &m_profiles[0], &m_profiles[1], &m_profiles[2]})
            for (int item = 0; item < 6; ++item) {
                std::vector<int> codes = Codes(item), likeFrames;
                // The base clock leads a block: often like an echo.
                for (int c : codes)
                    if (item == 0 ? (c & 0xFF) >= 1 && (c & 0xFF) <= 8
                                  : KindOf(static_cast<uint8_t>(c)) != FrameKind::Ignored)
                        likeFrames.push_back(c);
                if (!likeFrames.empty() && std::uniform_int_distribution<int>(0, 1)(rng)) codes = likeFrames;
                (*v)[item] = codes[std::uniform_int_distribution<size_t>(0, codes.size() - 1)(rng)];
            }
        m_working = m_profiles[0];
    }

    // The frames that follow the echo of key k; nothing when it ignores k.
    std::optional<std::vector<Bytes>> Key(int k) {
        if (k == 1) {
            m_path = {0};
            m_adjusting = false;
            return std::vector<Bytes>{};
        }
        if (k >= 6) {
            int mode = k - 6;
            m_live = m_profiles[mode];
            m_mode = mode;
            m_working = m_profiles[mode];
            m_path = {4, mode, 0};
            m_adjusting = true;
            return std::vector<Bytes>{Block(m_working)};
        }
        if (m_adjusting) {
            if (k == 2) {
                m_adjusting = false;
                return std::vector<Bytes>{};
            }
            if (k == 4 || k == 5) return StepValue(k == 5);
            return std::nullopt;
        }
        if (k == 2) {
            if (m_path.size() == 1) return std::nullopt;
            m_path.pop_back();
            return std::vector<Bytes>{};
        }
        if (k == 3) {
            const char kind = Kind();
            if (kind == 'l') {
                std::vector<Bytes> frames = EnterList();
                m_path.push_back(0);
                return frames;
            }
            if (kind == 'v') {
                m_adjusting = true;
                return EnterValue();
            }
            if (kind == 's') {
                m_profiles[m_mode] = m_working;
                return std::vector<Bytes>{};
            }
            return std::nullopt;
        }
        if (k == 4 || k == 5) {
            int i = m_path.back() + (k == 5 ? 1 : -1);
            if (i < 0 || i >= Entries()) return std::nullopt;
            m_path.back() = i;
            return std::vector<Bytes>{};
        }
        return std::nullopt;
    }

    int Level() const { return static_cast<int>(m_path.size()) - 1 + (m_adjusting ? 1 : 0); }
    int Sel(int level) const {
        if (level < static_cast<int>(m_path.size())) return m_path[level];
        return m_adjusting && level == static_cast<int>(m_path.size()) ? m_path.back() : 0;
    }

private:
    // Kind of the selected entry: l list, v value, s save prompt, f leaf.
    char Kind() const {
        const int page = m_path[0];
        switch (m_path.size()) {
            case 1:
                return page == 0 ? 'f' : 'l';
            case 2:
                if (page == 1) return 'f';
                if (page == 2 || page == 5) return 'v';
                return 'l';
            default:
                return m_path[2] == 6 ? 's' : 'v';
        }
    }
    // Entries of the list the selection is in.
    int Entries() const {
        const int page = m_path[0];
        switch (m_path.size()) {
            case 1:
                return 6;
            case 2:
                return page == 1 || page == 2 ? 6 : page == 5 ? 2 : 3;
            default:
                return 7;
        }
    }
    std::vector<Bytes> EnterList() {
        if (m_path.size() == 1 && m_path[0] == 2) return {Block(m_live)};
        if (m_path.size() == 2) {
            m_mode = m_path[1];
            m_working = m_profiles[m_mode];
            return {Block(m_working)};
        }
        return {};
    }
    std::vector<Bytes> EnterValue() {
        if (m_path[0] == 5) {
            if (m_path[1] == 0) {
                m_smart = 0;
                return {{0x31, static_cast<uint8_t>(m_duty)}};
            }
            m_smart = 1;
            return {{0x33}};
        }
        if (m_path[0] == 2) return {ValueFrame(0x10, m_path[1], m_live)};
        return {ValueFrame(0x20, m_path[2], m_working)};
    }
    std::vector<Bytes> StepValue(bool up) {
        if (m_path[0] == 5) {
            if (m_path[1] == 1) return {};
            m_duty = up ? std::min(127, m_duty + 1) : std::max(0, m_duty - 1);
            return {{0x31, static_cast<uint8_t>(m_duty)}};
        }
        const bool live = m_path[0] == 2;
        const int item = live ? m_path[1] : m_path[2];
        Values& values = live ? m_live : m_working;
        std::vector<int> codes = Codes(item);
        size_t i = 0;
        while (i < codes.size() && codes[i] != values[item]) ++i;
        if (i == codes.size()) i = 0;
        i = up ? std::min(codes.size() - 1, i + 1) : (i == 0 ? 0 : i - 1);
        values[item] = codes[i];
        return {ValueFrame(live ? 0x10 : 0x20, item, values)};
    }
    static Bytes ValueFrame(int base, int item, const Values& v) {
        if (item == 0)
            return {static_cast<uint8_t>(base + 1), static_cast<uint8_t>(v[0] & 0xFF), static_cast<uint8_t>(v[0] >> 8)};
        return {static_cast<uint8_t>(base + 1 + item), static_cast<uint8_t>(v[item])};
    }
    static Bytes Block(const Values& v) {
        Bytes b = {static_cast<uint8_t>(v[0] & 0xFF), static_cast<uint8_t>(v[0] >> 8)};
        for (int i = 1; i < 6; ++i) b.push_back(static_cast<uint8_t>(v[i]));
        return b;
    }

    std::vector<int> m_path = {0};
    bool m_adjusting = false;
    Values m_live{}, m_working{};
    Values m_profiles[3]{};
    int m_mode = 0;
    int m_duty = 64;
    int m_smart = 0;
};

// ---- the line, the window and the run --------------------------------------------

// What may happen to the next answer of the panel.
struct Faults {
    uint32_t slowMs = 0;                // before the echo
    std::optional<size_t> splitAt;      // a gap before byte splitAt
    uint32_t splitMs = 0;
    uint32_t blockLateMs = 0;           // before the block
    bool loseBlock = false;             // the panel does not send it
    std::optional<size_t> cutBlock;     // it sends only so many bytes of it
    std::optional<size_t> spoilAt;      // a byte spoiled, the error reported
    uint8_t spoilAs = 0;
    std::optional<size_t> overrunAt;    // bytes lost, the error reported
    size_t overrunCount = 1;
    std::optional<size_t> breakAt;      // the panel breaks off its answer before this byte

    bool Any() const {
        return slowMs || splitAt || blockLateMs || loseBlock || cutBlock || spoilAt || overrunAt || breakAt;
    }
    // A gap that only time shows: nothing may follow it within the limit.
    bool Unseen() const { return loseBlock || cutBlock || breakAt; }
};

struct Event {
    uint32_t at;
    uint64_t order;
    std::function<void()> run;
};

class World {
public:
    explicit World(uint32_t seed) : m_rng(seed) {
        host.now = 50000;
        host.onKey = [this](PanelKeyCode key) {
            Faults faults = next;
            next = Faults{};
            // A key lost on its way now and then: no echo comes.
            if (Chance(0.01)) return;
            uint32_t at = host.now + Uniform(1, 3);
            At(at, [this, key, faults] { PanelActs(key, faults); });
        };
        host.whileBoxUp = [this] {
            // The box stays up a while; the link is served meanwhile.
            RunUntil(host.now + Uniform(0, 1500));
        };
        host.tools.answer = [this](UINT, WPARAM, LPARAM l) {
            if (m_slowPeer) host.now += Uniform(0, 400);
            return static_cast<LRESULT>(1000 + 10 * ((l >> 16) & 0xFF));
        };
        board.OnLinkOpened(&host.state);
        ArmTimer();
    }

    FakeHost host;
    CDrevikCtrl board{&host};
    std::mt19937 m_rng;
    Panel panel{m_rng};
    Ledger ledger;
    Faults next;  // for the next answer
    bool m_slowPeer = false;

    uint32_t Uniform(uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(m_rng); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }

    void At(uint32_t at, std::function<void()> run) { m_events.push_back({at, m_order++, std::move(run)}); }

    // Runs what is due up to tick `until`, in order of time.
    void RunUntil(uint32_t until) {
        for (;;) {
            size_t best = m_events.size();
            for (size_t i = 0; i < m_events.size(); ++i)
                if (!TickAfter(m_events[i].at, until) &&
                    (best == m_events.size() || TickAfter(m_events[best].at, m_events[i].at) ||
                     (m_events[best].at == m_events[i].at && m_events[i].order < m_events[best].order)))
                    best = i;
            if (best == m_events.size()) break;
            Event e = std::move(m_events[best]);
            m_events.erase(m_events.begin() + static_cast<long>(best));
            if (TickAfter(e.at, host.now)) host.now = e.at;
            e.run();
        }
        if (TickAfter(until, host.now)) host.now = until;
    }
    bool Idle() const { return m_events.empty() || (m_events.size() == 1 && m_timerArmed); }

    // The window handles the port's notice (or its timer).
    void Receive() {
        board.OnReceive(&host.state);
        ArmTimer();
    }
    void ArmTimer() {
        ++m_timerGeneration;
        m_timerArmed = false;
        DWORD due = board.PendingFrameDueIn();
        if (due == INFINITE) return;
        m_timerArmed = true;
        uint64_t generation = m_timerGeneration;
        // The window's timer comes late while it is busy.
        uint32_t late = Chance(0.2) ? Uniform(0, 1500) : 0;
        At(host.now + due + 1 + late, [this, generation] {
            if (generation != m_timerGeneration) return;
            m_timerArmed = false;
            Receive();
        });
    }

    // A person clicks a key of the tool's window.
    void Click(int key) {
        if (!host.link || host.keysDisabled) return;
        board.OnKey(key, &host.state);
        ArmTimer();
    }
    // The panel acts on a key (from the line or from its own button).
    void PanelActs(int key, const Faults& faults) {
        std::optional<std::vector<Bytes>> frames = panel.Key(key);
        if (!frames) return;
        Answer(static_cast<uint8_t>(key), *frames, faults);
    }

    // Lays the echo and its frames on the line, after what is on its way.
    void Answer(uint8_t echo, const std::vector<Bytes>& frames, const Faults& f) {
        struct Out {
            uint8_t byte;
            uint32_t gap;
            int frame;  // -1: the echo
            bool spoiled = false, lost = false, reported = false;
        };
        std::vector<Out> out = {{echo, f.slowMs, -1}};
        for (size_t i = 0; i < frames.size(); ++i) {
            Bytes bytes = frames[i];
            uint32_t gap = 0;
            if (bytes.size() == kBlockSize) {
                if (f.loseBlock) continue;
                if (f.cutBlock) bytes.resize(*f.cutBlock);
                gap = f.blockLateMs;
            }
            for (size_t b = 0; b < bytes.size(); ++b)
                out.push_back({bytes[b], b == 0 ? gap : 0, static_cast<int>(i)});
        }
        if (f.splitAt && *f.splitAt < out.size()) out[*f.splitAt].gap += f.splitMs;
        if (f.spoilAt && *f.spoilAt < out.size()) {
            out[*f.spoilAt].byte ^= f.spoilAs ? f.spoilAs : 0xFF;
            out[*f.spoilAt].spoiled = out[*f.spoilAt].reported = true;
        }
        if (f.overrunAt && *f.overrunAt < out.size())
            for (size_t b = *f.overrunAt; b < out.size() && b < *f.overrunAt + f.overrunCount; ++b)
                out[b].lost = out[b].reported = true;
        if (f.breakAt)
            for (size_t b = *f.breakAt; b < out.size(); ++b) out[b].lost = true;

        // Times on the line, in order after what is on its way.
        uint32_t t = TickAfter(m_lineFree, host.now) ? m_lineFree : host.now;
        std::vector<uint32_t> at(out.size());
        for (size_t b = 0; b < out.size(); ++b) at[b] = t += out[b].gap;
        m_lineFree = t;
        bool pendingReport = false;
        for (size_t b = 0; b < out.size(); ++b) {
            if (out[b].reported) pendingReport = true;
            if (out[b].lost) continue;
            host.input.emplace_back(out[b].byte, at[b]);
            if (pendingReport) host.LineErrorAt(at[b]);
            pendingReport = false;
            At(at[b] + Notice(), [this] { Receive(); });
        }
        if (pendingReport) {
            host.LineErrorAt(at.back());
            At(at.back() + Notice(), [this] { Receive(); });
        }

        // The frames that came whole, unspoiled and in their time after an
        // echo that came unspoiled may be forwarded.
        const Out& e = out[0];
        if (e.lost || e.spoiled) return;
        for (size_t i = 0; i < frames.size(); ++i) {
            bool whole = false, intact = true, inTime = true;
            for (size_t b = 0; b < out.size(); ++b) {
                if (out[b].frame != static_cast<int>(i)) continue;
                whole = true;
                intact = intact && !out[b].lost && !out[b].spoiled;
                inTime = inTime && !TickAfter(at[b], at[0] + kBlockTimeoutMs);
            }
            size_t sent = 0;
            for (const Out& o : out) sent += o.frame == static_cast<int>(i);
            if (whole && intact && inTime && sent == frames[i].size())
                ledger.Sent(MeaningOf(frames[i], frames[i].size() == kBlockSize));
        }
    }
    // When the window gets to the port's notice: at once, or after a while
    // busy with something else.
    uint32_t Notice() { return Chance(0.1) ? Uniform(50, 1500) : Uniform(1, 30); }

    bool InStep() const {
        if (host.state.level != panel.Level()) return false;
        for (int l = 0; l <= host.state.level && l < 4; ++l)
            if (host.state.sel[l] != panel.Sel(l)) return false;
        return true;
    }

    std::string State() const {
        std::ostringstream s;
        s << "tool L" << host.state.level << " [" << host.state.sel[0] << " " << host.state.sel[1] << " "
          << host.state.sel[2] << " " << host.state.sel[3] << "] link " << host.link << ", panel L" << panel.Level()
          << " [" << panel.Sel(0) << " " << panel.Sel(1) << " " << panel.Sel(2) << " " << panel.Sel(3) << "]";
        return s.str();
    }

    // Lets the line and the tool come to rest (bounded).
    bool Settle() {
        for (int round = 0; round < 400; ++round) {
            if (Idle() && board.PendingFrameDueIn() == INFINITE && TickAfter(host.now, m_lineFree)) return true;
            RunUntil(host.now + 100);
        }
        return false;
    }

private:
    std::vector<Event> m_events;
    uint64_t m_order = 0;
    uint64_t m_timerGeneration = 0;
    bool m_timerArmed = false;
    uint32_t m_lineFree = 0;
};

uint32_t EnvNumber(const char* name, uint32_t otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : otherwise;
}

// Faults for one answer, most answers clean.
Faults RandomFaults(World& w) {
    Faults f;
    if (w.Chance(0.45)) return f;
    switch (w.Uniform(0, 8)) {
        case 0:
            f.slowMs = w.Uniform(0, 1500);
            break;
        case 1:
            f.splitAt = w.Chance(0.5) ? 1 : w.Uniform(2, 8);
            f.splitMs = w.Uniform(0, 2000);
            break;
        case 2:
            f.blockLateMs = w.Uniform(0, 1600);
            break;
        case 3:
            f.loseBlock = true;
            break;
        case 4:
            f.cutBlock = w.Uniform(0, 6);
            break;
        case 5:
        case 6:
            f.spoilAt = w.Uniform(0, 9);
            f.spoilAs = static_cast<uint8_t>(w.Uniform(1, 255));
            break;
        case 7:
            f.overrunAt = w.Uniform(0, 9);
            f.overrunCount = w.Uniform(1, 4);
            break;
        case 8:
            // Not before the echo: a lone echo lost without a report would
            // leave the panel moved where nothing shows it.
            f.breakAt = w.Uniform(1, 9);
            break;
    }
    return f;
}

// Mostly keys that move through the menu, now and then home or a profile.
int RandomKey(World& w) {
    static const int kKeys[] = {1, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 5, 6, 7, 8};
    return kKeys[w.Uniform(0, sizeof(kKeys) / sizeof(kKeys[0]) - 1)];
}

}  // namespace

TEST(LinkProperty, ForwardsOnlyWholeFramesAndComesBackInStep) {
    const uint32_t seed = EnvNumber("FPANEL_SEED", std::random_device{}());
    const uint32_t keys = EnvNumber("FPANEL_KEYS", 4000);
    printf("link property: seed %u (FPANEL_SEED=%u replays it), %u keys\n", seed, seed, keys);
    World w(seed);
    ASSERT_TRUE(w.Settle());
    ASSERT_TRUE(w.host.link) << "the link did not come up";
    int boxes = 0, stuck = 0, clean = 0;
    for (uint32_t k = 0; k < keys; ++k) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", key " + std::to_string(k));
        const int boxesBefore = w.host.transmitErrors;
        w.m_slowPeer = w.Chance(0.1);
        Faults first = RandomFaults(w);
        const int key = RandomKey(w);
        const bool atPanel = w.Chance(0.5);
        if (atPanel) {
            w.PanelActs(key, first);
        } else {
            w.next = first;
            w.Click(key);
            if (w.next.Any()) first = Faults{};  // no key went out
            w.next = Faults{};
        }
        // Sometimes a second key close behind, unless the first answer has a
        // gap only time can show.
        bool second = !first.Unseen() && w.Chance(0.25);
        if (second) {
            w.RunUntil(w.host.now + w.Uniform(0, 800));
            const int key2 = RandomKey(w);
            if (w.Chance(0.5)) {
                w.PanelActs(key2, RandomFaults(w));
            } else {
                w.next = RandomFaults(w);
                w.Click(key2);
                w.next = Faults{};
            }
        }
        ASSERT_TRUE(w.Settle()) << "the link never came to rest; " << w.State();
        std::string wrong = w.ledger.Check(w.host.tools.requests);
        ASSERT_EQ("", wrong) << w.State();
        w.ledger.Settled();
        if (!w.host.link) {
            // The display says not connected: the person presses key 1 on
            // the panel, as the tool waits for nothing else.
            ++stuck;
            w.PanelActs(1, Faults{});
            ASSERT_TRUE(w.Settle());
            ASSERT_TRUE(w.host.link) << w.State();
        }
        ASSERT_TRUE(w.InStep()) << w.State();
        if (std::getenv("FPANEL_TRACE")) fprintf(stderr, "key %u %s %d now %u written %zu req %zu box %d %s\n", k, atPanel ? "panel" : "click", key, w.host.now, w.host.written.size(), w.host.tools.requests.size(), w.host.transmitErrors, w.State().c_str());
        if (!first.Any() && !second && !w.m_slowPeer) {
            ++clean;
            EXPECT_EQ(boxesBefore, w.host.transmitErrors) << "a box for a clean exchange";
        }
        boxes += w.host.transmitErrors - boxesBefore;
    }
    printf("link property: %u keys, %d clean, %zu requests forwarded, %d boxes, %d times not connected\n", keys,
           clean, w.ledger.Forwarded(), boxes, stuck);
    EXPECT_GT(w.ledger.Forwarded(), keys / 10) << "hardly anything forwarded";
}
