#include "front_panel/frame_cutter.h"

#include <cstring>

namespace fpanel {

FrameKind KindOf(uint8_t first) {
    if (first >= 1 && first <= 8) return FrameKind::Echo;
    if (first == 0x11 || first == 0x21) return FrameKind::Clock;
    if ((first >= 0x12 && first <= 0x16) || (first >= 0x22 && first <= 0x26)) return FrameKind::Voltage;
    if (first == 0x31) return FrameKind::Duty;
    if (first == 0x33) return FrameKind::Smart;
    return FrameKind::Ignored;
}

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

void FrameCutter::Feed(const uint8_t* data, const uint32_t* arrivals, size_t count) {
    while (count > 0) {
        if (m_count == kCapacity) {
            // More than one read's worth without a call to Next: the oldest
            // bytes can no longer be told apart from the stream; start afresh.
            m_count = 0;
        }
        size_t take = kCapacity - m_count < count ? kCapacity - m_count : count;
        std::memcpy(m_bytes + m_count, data, take);
        std::memcpy(m_arrived + m_count, arrivals, take * sizeof(m_arrived[0]));
        m_count += take;
        data += take;
        arrivals += take;
        count -= take;
    }
}

void FrameCutter::Drop(size_t count) {
    std::memmove(m_bytes, m_bytes + count, m_count - count);
    std::memmove(m_arrived, m_arrived + count, (m_count - count) * sizeof(m_arrived[0]));
    m_count -= count;
}

Cut FrameCutter::Next(std::optional<uint32_t> blockDue, Frame* frame) {
    if (m_count == 0) return Cut::None;
    FrameKind kind = blockDue ? FrameKind::Block : KindOf(m_bytes[0]);
    size_t length = LengthOf(kind);
    frame->kind = kind;
    frame->arrived = m_arrived[0];
    // The first byte that came too late ends what stands before it.
    for (size_t i = 0; i < length && i < m_count; ++i) {
        bool late = blockDue ? TickAfter(m_arrived[i], *blockDue) : m_arrived[i] - m_arrived[0] >= kFrameTimeoutMs;
        if (!late) continue;
        frame->length = i;
        Drop(i);
        return Cut::Dropped;
    }
    if (m_count < length) return Cut::None;
    frame->length = length;
    std::memset(frame->bytes, 0, sizeof(frame->bytes));
    std::memcpy(frame->bytes, m_bytes, length);
    Drop(length);
    return Cut::Whole;
}

std::optional<uint32_t> FrameCutter::DueInMs(uint32_t nowMs, std::optional<uint32_t> blockDue) const {
    uint32_t due;
    if (blockDue)
        due = *blockDue;
    else if (m_count > 0)
        due = m_arrived[0] + kFrameTimeoutMs;
    else
        return std::nullopt;
    return TickAfter(due, nowMs) ? due - nowMs : 0;
}

bool FrameCutter::Expire(uint32_t nowMs, std::optional<uint32_t> blockDue) {
    std::optional<uint32_t> due = DueInMs(nowMs, blockDue);
    if (!due || *due > 0) return false;
    m_count = 0;
    return true;
}

}  // namespace fpanel
