/*
 * Derives the count on demand from an anchor (a host time and the count at that moment) plus the
 * time since then at the current rate. Reset, a write and a base clock change each move the
 * anchor.
 */
#include "devices/time_stamp_counter.h"

#include "board/board.h"

namespace board {

uint64_t MulDiv64(uint64_t a, uint64_t b, uint64_t c) {
    // a * b = a * hi * 2^32 + a * lo; each part stays below 2^64.
    uint64_t hi = b >> 32, lo = b & 0xFFFFFFFFu;
    uint64_t upper = a * hi;
    uint64_t q = upper / c, r = upper % c;
    // r is below c, so r << 32 and a * lo each stay below 2^63 and their sum fits.
    return (q << 32) + ((r << 32) + a * lo) / c;
}

uint64_t TimeStampCounter::rateHz() const {
    return source_ ? source_->baseClockHz() * ratioTimesTwo_ / 2 : 0;
}

uint64_t TimeStampCounter::now() const { return board() ? board()->hostNanoseconds() : 0; }

uint64_t TimeStampCounter::countAt(uint64_t ns) const {
    uint64_t elapsed = ns > anchorNs_ ? ns - anchorNs_ : 0;
    // The remainder is below 10^9, which keeps it within the bound of MulDiv64().
    uint64_t seconds = elapsed / 1000000000u, rest = elapsed % 1000000000u;
    uint64_t rate = rateHz();
    return anchorCount_ + seconds * rate + MulDiv64(rest, rate, 1000000000u);
}

void TimeStampCounter::reset() {
    anchorNs_ = now();
    anchorCount_ = 0;
}

bool TimeStampCounter::readMsr(uint64_t* value) {
    *value = countAt(now());
    return true;
}

bool TimeStampCounter::writeMsr(uint64_t value) {
    anchorNs_ = now();
    anchorCount_ = value;
    return true;
}

void TimeStampCounter::baseClockChanging() {
    // Must run while the source still reports the old rate, since countAt() applies it to all the
    // time since the old anchor.
    uint64_t ns = now();
    anchorCount_ = countAt(ns);
    anchorNs_ = ns;
}

}  // namespace board
