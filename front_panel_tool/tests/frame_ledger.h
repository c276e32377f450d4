// What the front panel tool may forward: the requests each frame the
// panel sent gives the other tools, and a ledger that matches the requests
// the tools received, in order, to frames the panel really sent whole.
#pragma once

#include <windows.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "front_panel/frame_cutter.h"
#include "front_panel/requests.h"

namespace fpanel_test {

// One request as the other tool gets it: sent (wParam, lParam) or posted lParam.
struct Atom {
    bool posted;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Atom& o) const { return posted == o.posted && wParam == o.wParam && lParam == o.lParam; }
};

inline Atom Rail(uint8_t item, uint8_t code) {
    return {false, 0, fpanel::RailRequest(item, fpanel::MapCode(item, code))};
}

// The requests a frame can give, in order; the first may be left out when
// it is the base clock (it only goes out when applied).
struct Meant {
    std::vector<Atom> atoms;
    bool clockFirst = false;
};

// A frame's bytes as the panel sent them; block: it was sent as the value
// block an echo announced.
inline Meant MeaningOf(const std::vector<uint8_t>& f, bool block) {
    using fpanel::FrameKind;
    Meant m;
    if (block) {
        m.clockFirst = true;
        m.atoms = {{false, 1, static_cast<LPARAM>(f[0] | f[1] << 8)}, Rail(fpanel::kItemCpu, f[2]),
                   Rail(fpanel::kItemDram, f[3]),                       Rail(fpanel::kItemVtt, f[4]),
                   Rail(fpanel::kItemIoh, f[5]),                        Rail(fpanel::kItemQpiPll, f[6])};
        return m;
    }
    static const uint8_t kItems[] = {fpanel::kItemCpu, fpanel::kItemDram, fpanel::kItemVtt, fpanel::kItemIoh,
                                     fpanel::kItemQpiPll};
    switch (fpanel::KindOf(f[0])) {
        case FrameKind::Clock:
            m.clockFirst = true;
            m.atoms = {{false, 1, static_cast<LPARAM>(f[1] | f[2] << 8)}};
            break;
        case FrameKind::Voltage:
            m.atoms = {Rail(kItems[(f[0] & 0x0F) - 2], f[1])};
            break;
        case FrameKind::Duty:
            m.atoms = {{true, 0, fpanel::FanDutyCommand(f[1])}};
            break;
        case FrameKind::Smart:
            m.atoms = {{true, 0, 0}};
            break;
        default:
            break;
    }
    return m;
}

// Matches the requests, in order, to frames the panel sent whole and in
// time: each frame's requests in one run, frames in the order sent (a frame
// the tool had reason to drop may be skipped).
class Ledger {
public:
    void Sent(const Meant& m) { m_frames.push_back(m); }
    // Frames sent before now can no longer be forwarded (the tool acts on
    // what it reads at once and the line is at rest).
    void Settled() { m_next = m_frames.size(); }

    // Empty when every request so far has its frame; else what went wrong.
    // Requests: anything with sent, wParam and lParam. A frame's requests
    // that have begun to come and are not all there yet are no fault until
    // the last check (final).
    template <class Request>
    std::string Check(const std::vector<Request>& requests, bool final = true) {
        while (m_seen < requests.size()) {
            bool found = false, begun = false;
            for (size_t j = m_next; j < m_frames.size() && !found; ++j) {
                const Meant& f = m_frames[j];
                for (size_t start = 0; start < (f.clockFirst ? 2u : 1u) && start < f.atoms.size() && !found; ++start) {
                    const size_t run = f.atoms.size() - start;
                    const size_t there = requests.size() - m_seen < run ? requests.size() - m_seen : run;
                    bool same = true;
                    for (size_t a = 0; a < there && same; ++a) {
                        const Request& r = requests[m_seen + a];
                        same = f.atoms[start + a] == Atom{!r.sent, r.wParam, r.lParam};
                    }
                    if (!same) continue;
                    if (there < run) {
                        begun = true;
                        continue;
                    }
                    found = true;
                    m_seen += run;
                    m_next = j + 1;
                }
            }
            if (!found && begun && !final) return "";
            if (!found) {
                const Request& r = requests[m_seen];
                std::ostringstream out;
                out << "request " << m_seen << " (" << (r.sent ? "sent" : "posted") << " wParam " << r.wParam
                    << " lParam 0x" << std::hex << r.lParam << ") is no frame the panel sent whole";
                return out.str();
            }
        }
        return "";
    }
    size_t Forwarded() const { return m_seen; }

private:
    std::vector<Meant> m_frames;
    size_t m_seen = 0;
    size_t m_next = 0;
};

}  // namespace fpanel_test
