/*
 * Cuts the panel's byte stream into frames, using each byte's arrival tick to decide whether it
 * still belongs to the exchange under way. After Restart it drains until the line is quiet, asks
 * for key 1, waits for an echo 1 that stands alone, and is then in step. Line errors, stray bytes
 * and missed deadlines in step lead back to draining. The caller passes input to Feed, calls Next
 * until it returns Step::None, and sets waitsOver only when all input has been read. Bytes and
 * ticks lie in two parallel arrays that must move together.
 */
#include "front_panel/frame_cutter.h"

#include <cstring>

namespace fpanel {

// Block is not among the results, since a block may begin with any byte and is known only from the
// echo before it. The 0x1_ and 0x2_ codes are treated alike: 0x15 and 0x25 are both Voltage, while
// 0x17 is Ignored.
FrameKind KindOf(uint8_t first) {
    if (first >= 1 && first <= 8) return FrameKind::Echo;
    if (first == 0x11 || first == 0x21) return FrameKind::Clock;
    if ((first >= 0x12 && first <= 0x16) || (first >= 0x22 && first <= 0x26)) return FrameKind::Voltage;
    if (first == 0x31) return FrameKind::Duty;
    if (first == 0x33) return FrameKind::Smart;
    return FrameKind::Ignored;
}

// Lengths include the first byte, so a Clock frame is its code plus two value bytes. Echo, Smart
// and Ignored are the code alone.
size_t LengthOf(FrameKind kind) {
    switch (kind) {
        case FrameKind::Clock:
            return 3;
        case FrameKind::Voltage:
        case FrameKind::Duty:
            return 2;
        case FrameKind::Block:
            return kBlockSize;
        default:
            return 1;
    }
}

namespace {

// Whether tick `at` is at or after `due`.
bool Reached(uint32_t at, uint32_t due) { return !TickAfter(due, at); }

}  // namespace

void FrameCutter::Feed(const uint8_t* data, const uint32_t* arrivals, size_t count, bool lineError) {
    if (m_phase == Phase::Closed) return;
    // The error stays set until the current phase deals with it, even when it came without bytes.
    m_lineError = m_lineError || lineError;
    while (count > 0) {
        if (m_count == kCapacity) {
            // More than a read's worth without a call to Next: what is kept
            // can no longer be placed in an exchange.
            m_count = 0;
            m_lineError = true;
        }
        // A read larger than the room left is copied in pieces; the next round then finds the
        // buffer full and takes the overflow path above.
        size_t take = kCapacity - m_count < count ? kCapacity - m_count : count;
        std::memcpy(m_bytes + m_count, data, take);
        std::memcpy(m_arrived + m_count, arrivals, take * sizeof(m_arrived[0]));
        m_count += take;
        data += take;
        arrivals += take;
        count -= take;
    }
}

// The count must not exceed m_count, or the unsigned difference wraps. The ranges can overlap,
// hence memmove.
void FrameCutter::Drop(size_t count) {
    std::memmove(m_bytes, m_bytes + count, m_count - count);
    std::memmove(m_arrived, m_arrived + count, (m_count - count) * sizeof(m_arrived[0]));
    m_count -= count;
}

// While starting, the wait for key 1 runs from m_keySentAt instead, so no echo deadline is set
// then.
void FrameCutter::KeySent(uint32_t nowMs) {
    if (m_phase == Phase::InStep) m_echoDue = nowMs + kEchoTimeoutMs;
}

// Kept bytes and m_tries are left alone: NextDraining still needs the arrival ticks, and
// NextStarting drains again between tries without losing count of them.
void FrameCutter::Drain(uint32_t nowMs) {
    m_phase = Phase::Draining;
    m_quietFrom = nowMs;
    m_answer.reset();
    m_blockDue.reset();
    m_echoDue.reset();
    m_echoOne.reset();
}

void FrameCutter::Restart(uint32_t nowMs) {
    m_tries = 0;
    Drain(nowMs);
}

// The phase is set after Drain, which would otherwise leave it at Draining. From here Feed drops
// input and Next returns None until Restart.
void FrameCutter::Close() {
    Drain(0);
    m_phase = Phase::Closed;
    m_count = 0;
    m_lineError = false;
}

Step FrameCutter::Abandons(Abandon reason, uint32_t nowMs, Abandon* why) {
    *why = reason;
    // A broken exchange gets a full new set of tries for key 1.
    m_tries = 0;
    Drain(nowMs);
    return Step::Abandoned;
}

Step FrameCutter::Next(uint32_t nowMs, Frame* frame, Abandon* why, bool waitsOver) {
    switch (m_phase) {
        case Phase::Closed:
            return Step::None;
        case Phase::Draining:
            return NextDraining(nowMs, waitsOver);
        case Phase::Starting:
            return NextStarting(nowMs, waitsOver);
        case Phase::InStep:
            return NextInStep(nowMs, waitsOver, frame, why);
    }
    return Step::None;
}

// A line error comes first, as no kept byte can be relied on after it. An incomplete frame stays
// in the buffer and gives None until the rest arrives or its time runs out.
Step FrameCutter::NextInStep(uint32_t nowMs, bool waitsOver, Frame* frame, Abandon* why) {
    if (m_lineError) return Abandons(Abandon::LineError, nowMs, why);
    if (m_blockDue) {
        // The awaited block: the next 7 bytes, whatever the first of them.
        const uint32_t due = *m_blockDue;
        // Only bytes that would belong to the block are tested; an eighth byte may come later than
        // the deadline.
        for (size_t i = 0; i < kBlockSize && i < m_count; ++i)
            if (TickAfter(m_arrived[i], due)) return Abandons(Abandon::BlockLate, nowMs, why);
        // Before waitsOver is set the missing bytes may merely be unread, so a deadline that has
        // passed does not count yet.
        if (m_count < kBlockSize)
            return waitsOver && Reached(nowMs, due) ? Abandons(Abandon::BlockLate, nowMs, why) : Step::None;
        frame->kind = FrameKind::Block;
    } else {
        if (m_count == 0) {
            // Only once nothing at all has come is a key unanswered.
            if (waitsOver && m_echoDue && Reached(nowMs, *m_echoDue)) return Abandons(Abandon::NoEcho, nowMs, why);
            return Step::None;
        }
        frame->kind = KindOf(m_bytes[0]);
        if (frame->kind == FrameKind::Ignored) return Abandons(Abandon::Stray, nowMs, why);
        if (frame->kind == FrameKind::Echo) {
            // Each echo opens a new time window, and the value frames that follow are measured
            // from it, not from their own first byte.
            m_answer = m_arrived[0];
            m_echoDue.reset();
        } else {
            // A frame of the answer to the last echo, as long as it lasts.
            if (!m_answer || TickAfter(m_arrived[0], *m_answer + kAnswerTimeoutMs))
                return Abandons(Abandon::Stray, nowMs, why);
            const uint32_t due = *m_answer + kAnswerTimeoutMs;
            const size_t length = LengthOf(frame->kind);
            for (size_t i = 1; i < length && i < m_count; ++i)
                if (TickAfter(m_arrived[i], due)) return Abandons(Abandon::FrameLate, nowMs, why);
            if (m_count < length)
                return waitsOver && Reached(nowMs, due) ? Abandons(Abandon::FrameLate, nowMs, why) : Step::None;
        }
    }
    frame->length = LengthOf(frame->kind);
    frame->arrived = m_arrived[0];
    // Bytes beyond the frame's length are zero, so nothing of an earlier, longer frame remains in
    // the caller's object.
    std::memset(frame->bytes, 0, sizeof(frame->bytes));
    std::memcpy(frame->bytes, m_bytes, frame->length);
    Drop(frame->length);
    if (frame->kind == FrameKind::Block) m_blockDue.reset();
    return Step::Frame;
}

// Each late byte moves the start of the quiet time forward. With the last byte at tick 1000, key 1
// is asked for at 1000 + kQuietMs at the earliest.
Step FrameCutter::NextDraining(uint32_t nowMs, bool waitsOver) {
    // Everything that comes now belongs to what was abandoned.
    for (size_t i = 0; i < m_count; ++i)
        if (TickAfter(m_arrived[i], m_quietFrom)) m_quietFrom = m_arrived[i];
    m_count = 0;
    if (m_lineError) {
        m_lineError = false;
        if (TickAfter(nowMs, m_quietFrom)) m_quietFrom = nowMs;
    }
    if (!waitsOver || !Reached(nowMs, m_quietFrom + kQuietMs)) return Step::None;
    m_phase = Phase::Starting;
    // Taken before the caller writes the key, so that a genuine echo cannot seem older than the
    // key.
    m_keySentAt = nowMs;
    ++m_tries;
    return Step::SendKey1;
}

// Looks for a byte 1 with nothing behind it for kQuietMs. In the bytes 1, 5 arriving close
// together, the 5 cancels the 1 and the search goes on.
Step FrameCutter::NextStarting(uint32_t nowMs, bool waitsOver) {
    if (m_lineError) {
        m_lineError = false;
        m_count = 0;
        Drain(nowMs);
        return Step::None;
    }
    size_t i = 0;
    for (; i < m_count; ++i) {
        const uint32_t at = m_arrived[i];
        // Key 1's echo stood alone long enough: what follows is read in step.
        if (m_echoOne && Reached(at, *m_echoOne + kQuietMs)) break;
        // Bytes close behind an echo 1 show it was part of something else;
        // bytes from before the key are the old exchange's.
        m_echoOne.reset();
        if (m_bytes[i] == 1 && !TickAfter(m_keySentAt, at)) m_echoOne = at;
    }
    // Judged bytes go; if the loop stopped early, the byte that came after the quiet time stays
    // and is the first one read in step.
    Drop(i);
    if (m_echoOne && (m_count > 0 || (waitsOver && Reached(nowMs, *m_echoOne + kQuietMs)))) {
        // Key 1 brings no frames: what follows must come with an echo.
        m_phase = Phase::InStep;
        m_echoOne.reset();
        return Step::InStep;
    }
    // After the last try the phase stays Starting without sending more keys, so a late echo 1 can
    // still bring the link up.
    if (waitsOver && !m_echoOne && m_tries < kStartTries && Reached(nowMs, m_keySentAt + kEchoTimeoutMs))
        Drain(nowMs);
    return Step::None;
}

// Gives the tick at which Next could act without new input. It must follow the same waits as the
// phase methods, or the caller would wake too late or for nothing.
std::optional<uint32_t> FrameCutter::Due() const {
    switch (m_phase) {
        case Phase::Closed:
            return std::nullopt;
        case Phase::Draining:
            return m_quietFrom + kQuietMs;
        case Phase::Starting:
            if (m_echoOne) return *m_echoOne + kQuietMs;
            if (m_tries < kStartTries) return m_keySentAt + kEchoTimeoutMs;
            return std::nullopt;
        case Phase::InStep:
            if (m_blockDue) return m_blockDue;
            if (m_count > 0 && m_answer) return *m_answer + kAnswerTimeoutMs;
            return m_echoDue;
    }
    return std::nullopt;
}

std::optional<uint32_t> FrameCutter::DueInMs(uint32_t nowMs) const {
    std::optional<uint32_t> due = Due();
    if (!due) return std::nullopt;
    // The unsigned difference holds across the wrap of the tick counter: due 0x10 at now
    // 0xFFFFFFF0 is 32 ms away.
    return TickAfter(*due, nowMs) ? *due - nowMs : 0;
}

}  // namespace fpanel
