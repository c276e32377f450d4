// The lock of a Super I/O configuration sequence. The key (0x87 0x01 0x55
// 0x55), the register accesses and the exit write are several requests;
// another program's key or exit among them breaks both sequences (reads
// answer 0xFF, writes go nowhere or to another logical device). Every
// program that enters a configuration mode holds this named mutex from its
// first key byte to its exit write.
//
// Lock order: the sequence lock first, then, inside it, the port lock of
// each single access (port_lock.h); nothing takes the sequence lock while
// holding the port lock, so two programs never hold them crosswise.
#pragma once

#include <windows.h>

namespace portlock {

// A sequence is a few dozen requests; one that holds the lock for seconds
// belongs to a program that hangs, and breaking into it would break both.
constexpr DWORD kSequenceWaitMs = 5000;

// Creates or opens the mutex and waits for it. A mutex whose holder ended
// without releasing it (abandoned) is taken over: the chip may be left in
// configuration mode, which the next key leaves harmless. Answers the held
// handle, or null when the lock was not had in time (the caller then does
// not enter the sequence).
HANDLE AcquireSequenceLock(DWORD waitMs = kSequenceWaitMs);
// Releases and closes a handle AcquireSequenceLock answered (null: nothing).
void ReleaseSequenceLock(HANDLE held);

// The lock as a member of an access object: taken by one sequence at a time,
// released by the same thread.
class SequenceLock {
public:
    SequenceLock() = default;
    SequenceLock(const SequenceLock&) = delete;
    SequenceLock& operator=(const SequenceLock&) = delete;
    ~SequenceLock() { Release(); }
    bool Acquire() {
        held_ = AcquireSequenceLock();
        return held_ != nullptr;
    }
    void Release() {
        ReleaseSequenceLock(held_);
        held_ = nullptr;
    }

private:
    HANDLE held_ = nullptr;
};

}  // namespace portlock
