// Cuts the panel's byte stream into frames and decides which of them count.
// The bytes carry no framing and no check: a frame is known only by its
// first byte and by where it stands in an exchange (the echo of a key and
// the frames that answer it). So one rule holds for the whole link:
//
//   A value is applied or forwarded only from a frame that came whole
//   within its limit after the echo that announced it (an awaited value
//   block within kBlockTimeoutMs of its echo, a value or fan frame within
//   kAnswerTimeoutMs of the echo it follows). Anything else ends the
//   exchange: a byte that cannot start a frame, a frame with no echo before
//   it, a frame or block that does not come whole in time, a line error the
//   port reports, a key whose echo never comes, and from outside a port
//   that opens again (start, resume, refused suspend). Then nothing that
//   belongs to the abandoned exchange is read: the line is drained until it
//   has been quiet for kQuietMs, key 1 goes out, and only its echo coming on
//   its own (nothing behind it for kQuietMs) puts the link back in step,
//   with panel and tool both on the clock page.
//
// Every byte carries the tick of its arrival on the line, so frames are
// timed by when their bytes came, not by when the tool got round to reading
// them; a wait is judged only after everything that has come was read.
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
    Ignored,  // any other first byte: no frame starts with it
    Block,    // the 7-byte value block, when one is awaited
};

constexpr size_t kBlockSize = 7;
// The panel sends a block right behind the echo that announces it.
constexpr uint32_t kBlockTimeoutMs = 1000;
// The other frames of an answer follow its echo as closely.
constexpr uint32_t kAnswerTimeoutMs = 1000;
// A key the panel acts on is answered at once.
constexpr uint32_t kEchoTimeoutMs = 1000;
// How long the line must stay silent before the link starts over, and
// after the echo of the key 1 that starts it.
constexpr uint32_t kQuietMs = 200;
// Keys 1 sent to start over before the link only waits for the panel.
constexpr int kStartTries = 3;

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

// Why an exchange was abandoned.
enum class Abandon {
    BlockLate,   // the awaited block did not come whole in time
    FrameLate,   // a frame of an answer did not come whole in time
    Stray,       // a byte that starts no frame, or a frame with no echo before it
    LineError,   // the port reported a line error or a break
    NoEcho,      // nothing came for a key that was sent
};

// What the link asks of its owner.
enum class Step {
    None,      // nothing now
    Frame,     // a whole frame to act on
    Abandoned, // the exchange under way is given up; the link starts over
    SendKey1,  // the line is quiet: key 1 goes out to start over
    InStep,    // key 1's echo came on its own: panel and tool are home
};

class FrameCutter {
public:
    // Bytes of one read with each one's tick of arrival; lineError when the
    // port reported a line error or a break with them (or with no byte).
    void Feed(const uint8_t* data, const uint32_t* arrivals, size_t count, bool lineError = false);
    // The next step as of nowMs: call until None, acting on each. A wait
    // is judged over only with waitsOver, once everything that has come was
    // read (the bytes that end it may be waiting); else only by arrivals.
    Step Next(uint32_t nowMs, Frame* frame, Abandon* why, bool waitsOver = true);

    // The echo just handled announces a value block.
    void AwaitBlock(const Frame& echo) { m_blockDue = echo.arrived + kBlockTimeoutMs; }
    bool BlockAwaited() const { return m_blockDue.has_value(); }
    // A key went out at nowMs: its echo is due (while in step).
    void KeySent(uint32_t nowMs);
    // The port opened (again): whatever was on its way is no longer read;
    // the link starts over once the line is quiet.
    void Restart(uint32_t nowMs);
    // The port closed: nothing is read or sent until it opens again.
    void Close();

    bool InStep() const { return m_phase == Phase::InStep; }
    // Milliseconds from nowMs until Next has something to do without
    // further input (0: now); nothing when only input can move it.
    std::optional<uint32_t> DueInMs(uint32_t nowMs) const;

private:
    enum class Phase {
        Closed,     // no port
        Draining,   // waiting for a quiet line, reading nothing
        Starting,   // key 1 sent, waiting for its echo on its own
        InStep,     // frames are read
    };

    Step NextInStep(uint32_t nowMs, bool waitsOver, Frame* frame, Abandon* why);
    Step NextDraining(uint32_t nowMs, bool waitsOver);
    Step NextStarting(uint32_t nowMs, bool waitsOver);
    Step Abandons(Abandon reason, uint32_t nowMs, Abandon* why);
    void Drain(uint32_t nowMs);
    void Drop(size_t count);
    std::optional<uint32_t> Due() const;

    // A frame is at most 7 bytes and is cut as soon as it is whole, so only
    // a partial one is kept between reads; one read adds what was read.
    static constexpr size_t kCapacity = 256;
    uint8_t m_bytes[kCapacity] = {};
    uint32_t m_arrived[kCapacity] = {};
    size_t m_count = 0;
    bool m_lineError = false;

    Phase m_phase = Phase::Closed;
    // In step: the answer under way (its echo's arrival), the awaited block
    // and the echo of the last key sent.
    std::optional<uint32_t> m_answer;
    std::optional<uint32_t> m_blockDue;
    std::optional<uint32_t> m_echoDue;
    // Draining: the line is quiet from then on.
    uint32_t m_quietFrom = 0;
    // Starting: when key 1 went out, how many were sent, and an echo 1 that
    // waits to be seen on its own.
    uint32_t m_keySentAt = 0;
    int m_tries = 0;
    std::optional<uint32_t> m_echoOne;
};

}  // namespace fpanel
