// Cuts the panel's byte stream into frames by their length, whatever the
// reads that brought the bytes: a frame may be split over reads and one
// read may hold several frames. Every byte carries the tick of its arrival
// on the line, so frames are timed by when their bytes came, not by when
// the tool got round to reading them. A frame whose bytes have not all come
// 500 ms after its first one is dropped; a value block that the panel
// announced has a deadline of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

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
// The panel sends a block right behind the echo that announces it; one
// whose last byte has not come this long after that echo is lost.
constexpr uint32_t kBlockTimeoutMs = 1000;

struct Frame {
    FrameKind kind = FrameKind::Ignored;
    uint8_t bytes[kBlockSize] = {};
    size_t length = 0;
    uint32_t arrived = 0;  // tick of its first byte's arrival
};

// The kind and length of a frame that starts with `first`.
FrameKind KindOf(uint8_t first);
size_t LengthOf(FrameKind kind);

// Ticks compare across the wrap of the millisecond clock.
inline bool TickAfter(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

enum class Cut {
    None,     // no whole frame yet
    Whole,    // a frame
    Dropped,  // a frame (or the awaited block) that did not come whole in time is given up
};

class FrameCutter {
public:
    // Bytes of one read with each one's tick of arrival.
    void Feed(const uint8_t* data, const uint32_t* arrivals, size_t count);
    // The next frame: the awaited block when blockDue is given (the tick by
    // which its last byte must have come), else cut by its first byte. On
    // Dropped, frame->kind and frame->length tell what was given up and how
    // many bytes of it went (a block that never began takes no byte).
    Cut Next(std::optional<uint32_t> blockDue, Frame* frame);
    // Bytes of a frame that has not come whole.
    bool HasPartial() const { return m_count > 0; }
    // Milliseconds from nowMs until what is awaited is overdue (0 when it
    // is); nothing when nothing is awaited.
    std::optional<uint32_t> DueInMs(uint32_t nowMs, std::optional<uint32_t> blockDue) const;
    // Gives up, as of nowMs, a frame whose bytes have not all come in time
    // or the awaited block; true when one was given up. Read what has come
    // and cut it first: only then is the wait over.
    bool Expire(uint32_t nowMs, std::optional<uint32_t> blockDue);
    void Clear() { m_count = 0; }

private:
    void Drop(size_t count);

    // A frame is at most 7 bytes: only a partial one is ever kept, so the
    // buffer never holds more than 6 bytes between calls; one read adds at
    // most what the caller read.
    static constexpr size_t kCapacity = 256;
    uint8_t m_bytes[kCapacity] = {};
    uint32_t m_arrived[kCapacity] = {};
    size_t m_count = 0;
};

}  // namespace fpanel
