// The port lock: every program that makes raw byte-wide port accesses through
// KvIoDll (the monitor library and the overclocking tool) serialises each one
// with the others through two named mutexes, KR_OCDECK then KR_OVERCLOCKING.
// A Super I/O configuration sequence holds its own lock (sequence_lock.h)
// around the single accesses it makes; this lock is never held while
// waiting for that one.
#pragma once

#include <windows.h>

namespace portlock {

// Opens both mutexes; when both exist, waits for them in that order, runs
// access, releases them in the reverse order and then sleeps pauseMs (0: no
// pause). When either is missing the access goes ahead at once. Every handle
// opened is closed before it returns. Answers access's result.
BOOL PortLockCall(DWORD pauseMs, BOOL (*access)(void* context), void* context);

template <typename Access>
BOOL WithPortLock(DWORD pauseMs, Access access) {
    return PortLockCall(pauseMs, [](void* c) -> BOOL { return (*static_cast<Access*>(c))(); }, &access);
}

}  // namespace portlock
