// A named mutex held by a thread of its own, as another program holds it:
// taken when made; let go by Release(), or left abandoned by Abandon() (its
// thread ends holding it). Still held at the end, it is released then.
#pragma once

#include <windows.h>

#include <thread>

namespace test_support {

class HeldMutex {
public:
    explicit HeldMutex(const wchar_t* name)
        : mutex_(CreateMutexW(nullptr, FALSE, name)), go_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = std::thread([this, taken] {
            WaitForSingleObject(mutex_, INFINITE);
            SetEvent(taken);
            WaitForSingleObject(go_, INFINITE);
            if (!abandon_) ReleaseMutex(mutex_);
        });
        held_ = mutex_ && WaitForSingleObject(taken, 10000) == WAIT_OBJECT_0;
        CloseHandle(taken);
    }
    HeldMutex(const HeldMutex&) = delete;
    HeldMutex& operator=(const HeldMutex&) = delete;
    ~HeldMutex() {
        Release();
        CloseHandle(go_);
        if (mutex_) CloseHandle(mutex_);
    }
    bool Held() const { return held_; }
    void Release() { End(false); }
    void Abandon() { End(true); }

private:
    void End(bool abandon) {
        if (!thread_.joinable()) return;
        abandon_ = abandon;
        SetEvent(go_);
        thread_.join();
    }

    HANDLE mutex_;
    HANDLE go_;
    std::thread thread_;
    bool abandon_ = false;
    bool held_ = false;
};

}  // namespace test_support
