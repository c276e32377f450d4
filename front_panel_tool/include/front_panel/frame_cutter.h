// Cuts the panel's byte stream into frames by their length, whatever the
// reads that brought the bytes: a frame may be split over reads and one
// read may hold several frames. A frame whose bytes have not all come
// 500 ms after its first one is dropped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fpanel {

enum class FrameKind {
    Echo,     // 1-8: the key the panel acted on
    Clock,    // 0x11 / 0x21: base clock, bytes 1 (low) and 2 (high)
    Voltage,  // 0x12-0x16 / 0x22-0x26: a voltage code in byte 1
    Duty,     // 0x31: fan PWM duty in byte 1
    Smart,    // 0x33: smart fan chosen
    Ignored,  // any other first byte
    Block,    // the 7-byte value block, when one is expected
};

constexpr size_t kBlockSize = 7;
constexpr uint32_t kFrameTimeoutMs = 500;

struct Frame {
    FrameKind kind = FrameKind::Ignored;
    uint8_t bytes[kBlockSize] = {};
    size_t length = 0;
};

// The kind and length of a frame that starts with `first`.
FrameKind KindOf(uint8_t first);
size_t LengthOf(FrameKind kind);

class FrameCutter {
public:
    // Bytes of one read, arrived at nowMs (a millisecond clock that may wrap).
    void Feed(const uint8_t* data, size_t count, uint32_t nowMs);
    // The next whole frame, cut as a block when one is expected now.
    bool Next(bool expectBlock, Frame* frame);
    // Bytes of a frame that has not come whole.
    bool HasPartial() const { return m_count > 0; }
    // Milliseconds until the partial frame is due to be dropped (0 when overdue).
    uint32_t DueInMs(uint32_t nowMs) const;
    // Drops a partial frame whose first byte came kFrameTimeoutMs or more
    // ago; true when one was dropped.
    bool Expire(uint32_t nowMs);
    void Clear() { m_count = 0; }

private:
    // A frame is at most 7 bytes: only a partial one is ever kept, so the
    // buffer never holds more than 6 bytes between calls; one read adds at
    // most what the caller read.
    static constexpr size_t kCapacity = 256;
    uint8_t m_bytes[kCapacity] = {};
    uint32_t m_arrived[kCapacity] = {};
    size_t m_count = 0;
};

}  // namespace fpanel
