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

void FrameCutter::Feed(const uint8_t* data, size_t count, uint32_t nowMs) {
    while (count > 0) {
        if (m_count == kCapacity) {
            // More than one read's worth without a call to Next: the oldest
            // bytes can no longer be told apart from the stream; start afresh.
            m_count = 0;
        }
        size_t take = kCapacity - m_count < count ? kCapacity - m_count : count;
        std::memcpy(m_bytes + m_count, data, take);
        for (size_t i = 0; i < take; ++i) m_arrived[m_count + i] = nowMs;
        m_count += take;
        data += take;
        count -= take;
    }
}

bool FrameCutter::Next(bool expectBlock, Frame* frame) {
    if (m_count == 0) return false;
    FrameKind kind = expectBlock ? FrameKind::Block : KindOf(m_bytes[0]);
    size_t length = LengthOf(kind);
    if (m_count < length) return false;
    frame->kind = kind;
    frame->length = length;
    std::memset(frame->bytes, 0, sizeof(frame->bytes));
    std::memcpy(frame->bytes, m_bytes, length);
    std::memmove(m_bytes, m_bytes + length, m_count - length);
    std::memmove(m_arrived, m_arrived + length, (m_count - length) * sizeof(m_arrived[0]));
    m_count -= length;
    return true;
}

uint32_t FrameCutter::DueInMs(uint32_t nowMs) const {
    if (m_count == 0) return 0;
    uint32_t age = nowMs - m_arrived[0];
    return age >= kFrameTimeoutMs ? 0 : kFrameTimeoutMs - age;
}

bool FrameCutter::Expire(uint32_t nowMs) {
    if (m_count == 0 || nowMs - m_arrived[0] < kFrameTimeoutMs) return false;
    m_count = 0;
    return true;
}

}  // namespace fpanel
