// Turns one device control request into board requests: checks sizes,
// command bits and parameters, performs the access and fills the reply.
// Portable, so that the driver and a plain test program share it.
#pragma once

#include <stdint.h>

#include "board/board.h"

namespace driver {

enum class RequestStatus : uint8_t {
    Success,
    InvalidParameter,      // malformed, or not something the board can be asked
    BufferTooSmall,        // the reply does not fit the output buffer
    Unsuccessful,          // the hardware refused or did not answer
    InvalidDeviceRequest,  // unknown control code
};

// in and out may be the same buffer (buffered I/O): the input is copied
// before anything is written. *returned: bytes written to out on success.
RequestStatus DispatchRequest(board::Board& board, uint32_t code, const void* in, uint32_t inLength, void* out,
                              uint32_t outLength, uint32_t* returned);

// The empty control request, answered without the board or its lock.
bool IsEmptyRequest(uint32_t code, const void* in, uint32_t inLength);

// Fills the empty request's reply (as many zero bytes as it asks for, at
// most outLength) and returns its size.
uint32_t EmptyReply(const void* in, uint32_t inLength, void* out, uint32_t outLength);

}  // namespace driver
