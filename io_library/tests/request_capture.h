// Captures the requests the library would send to the driver and answers
// them, in place of DeviceIoControl.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "request_channel.h"

struct CapturedRequest {
    HANDLE device;
    DWORD code;
    std::vector<uint8_t> input;
    DWORD outSize;
};

class RequestCapture {
public:
    // How the fake driver answers: success flag, bytes it fills in and
    // reports, and the byte pattern it writes.
    struct Reply {
        BOOL ok = TRUE;
        bool fullLength = true;   // report outSize bytes returned
        DWORD returned = 0;       // used when fullLength is false
        uint8_t fillBase = 0xC0;  // out[i] = fillBase + i
    };

    RequestCapture() {
        current_ = this;
        kvio::g_deviceControlHook = &RequestCapture::Hook;
    }
    ~RequestCapture() {
        kvio::g_deviceControlHook = nullptr;
        current_ = nullptr;
    }

    std::vector<CapturedRequest> requests;
    Reply reply;
    // Optional: answers a request itself (fills out, sets *returned).
    std::function<BOOL(const CapturedRequest&, void* out, DWORD* returned)> answer;

private:
    static BOOL Hook(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* returned) {
        RequestCapture* self = current_;
        CapturedRequest r{device, code, {}, outSize};
        const uint8_t* bytes = static_cast<const uint8_t*>(in);
        r.input.assign(bytes, bytes + inSize);
        self->requests.push_back(r);
        if (self->answer) return self->answer(r, out, returned);
        uint8_t* o = static_cast<uint8_t*>(out);
        DWORD n = self->reply.fullLength ? outSize : self->reply.returned;
        for (DWORD i = 0; i < outSize; ++i) o[i] = static_cast<uint8_t>(self->reply.fillBase + i);
        *returned = n;
        return self->reply.ok;
    }

    static inline RequestCapture* current_ = nullptr;
};
