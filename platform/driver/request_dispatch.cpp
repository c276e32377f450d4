/*
 * Turns a control code and a pair of raw buffers into calls on a Board, then packs the result into
 * the output bytes. DispatchRequest clears *returned and picks a handler by code; the handler
 * checks lengths, copies the request into a local, checks parameters and only then asks the board.
 * That copy must come before any write to the output, which may be the same memory as the input.
 * Hardware, MSR and BIOS requests map the board's status through FromBoard, while control
 * operations choose a status themselves. *returned is set just before a success that carries data.
 */
#include "request_dispatch.h"

#include "board_control.h"
#include "io_request.h"

namespace driver {

using board::Board;
using board::CopyBytes;
using board::Status;

namespace {

// A status other than Ok and Failed counts as a bad parameter, so a value added to Status later
// lands there too unless it gets its own case.
RequestStatus FromBoard(Status s) {
    switch (s) {
        case Status::Ok:
            return RequestStatus::Success;
        case Status::Failed:
            return RequestStatus::Unsuccessful;
        default:
            return RequestStatus::InvalidParameter;
    }
}

// Assembles the value byte by byte, lowest first, so p needs no alignment: 11 22 33 44 gives
// 0x44332211. The casts come before the shifts because a plain uint8_t would be promoted to signed
// int.
uint32_t Load32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The inverse of Load32. As the lowest byte goes first, the first n bytes hold the low n bytes of
// v, which the port read relies on.
void Store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// v & (v - 1) clears the lowest set bit, so nothing is left when there was only one: 8 & 7 is 0,
// but 3 & 2 is 2. Zero would pass that test and is excluded first.
bool OneBit(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

bool ValidUnit(uint32_t unit) { return unit == 1 || unit == 2 || unit == 4; }

// Reads check the output length before they call the board, so a reply that cannot fit costs no
// hardware access. Writes carry no reply and leave *returned at the zero set by DispatchRequest.
RequestStatus HardwareAccess(Board& board, const void* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
                             uint32_t* returned) {
    // The size must match exactly; a longer input is refused as well as a shorter one.
    if (inLength != sizeof(IoRequest)) return RequestStatus::InvalidParameter;
    IoRequest r;
    CopyBytes(&r, in, sizeof r);
    // Zero and combined commands stop here. A single bit that has no case goes on to the default
    // branch.
    if (!OneBit(r.command)) return RequestStatus::InvalidParameter;

    switch (r.command) {
        case IOCMD_PORT_READ: {
            // Besides refusing odd widths, this keeps the copy below within the four bytes of the
            // local array.
            if (!ValidUnit(r.width)) return RequestStatus::InvalidParameter;
            if (outLength < r.width) return RequestStatus::BufferTooSmall;
            uint32_t v = 0;
            Status s = board.portRead(r.p.io.port, r.width, &v);
            if (s != Status::Ok) return FromBoard(s);
            // All four bytes go to a local first because out may hold only r.width of them. With
            // width 2 and v = 0x4433 the caller gets 33 44.
            uint8_t bytes[4];
            Store32(bytes, v);
            CopyBytes(out, bytes, r.width);
            *returned = r.width;
            return RequestStatus::Success;
        }
        case IOCMD_PORT_WRITE:
            if (!ValidUnit(r.width)) return RequestStatus::InvalidParameter;
            // All four data bytes are loaded whatever the width; the board gets the width beside
            // the value.
            return FromBoard(board.portWrite(r.p.io.port, r.width, Load32(r.data)));
        case IOCMD_INDEXED_READ: {
            if (outLength < 1) return RequestStatus::BufferTooSmall;
            uint8_t v = 0;
            Status s = board.indexedRead(r.p.indexed.indexPort, r.p.indexed.dataPort, r.p.indexed.reg, &v);
            if (s != Status::Ok) return FromBoard(s);
            out[0] = v;
            *returned = 1;
            return RequestStatus::Success;
        }
        case IOCMD_INDEXED_WRITE:
            return FromBoard(board.indexedWrite(r.p.indexed.indexPort, r.p.indexed.dataPort, r.p.indexed.reg, r.data[0]));
        case IOCMD_PCI_READ:
        // Both forms reply with one dword and differ only in how the register is named: by
        // separate bus, device, function and register fields, or by one combined address.
        case IOCMD_PCI_ADDR_READ: {
            if (outLength < 4) return RequestStatus::BufferTooSmall;
            uint32_t v = 0;
            Status s = r.command == IOCMD_PCI_READ
                           ? board.pciRead(r.p.pci.bus, r.p.pci.device, r.p.pci.function, r.p.pci.reg, &v)
                           : board.pciReadAddress(r.p.pciAddr.address, &v);
            if (s != Status::Ok) return FromBoard(s);
            Store32(out, v);
            *returned = 4;
            return RequestStatus::Success;
        }
        case IOCMD_PCI_WRITE:
            return FromBoard(board.pciWrite(r.p.pci.bus, r.p.pci.device, r.p.pci.function, r.p.pci.reg, Load32(r.data)));
        case IOCMD_PCI_ADDR_WRITE:
            return FromBoard(board.pciWriteAddress(r.p.pciAddr.address, Load32(r.data)));
        case IOCMD_MEM_READ: {
            // Widened before multiplying so that a huge count cannot wrap to a small size: 4 *
            // 0x40000001 is 0x100000004, which 32-bit arithmetic would cut to 4 and let past the
            // length check.
            uint64_t total = uint64_t(r.p.mem.unitSize) * r.p.mem.count;
            if (!ValidUnit(r.p.mem.unitSize) || total == 0) return RequestStatus::InvalidParameter;
            // Passing this check also means that total fits in 32 bits, as the cast below needs.
            if (total > outLength) return RequestStatus::BufferTooSmall;
            // The board writes straight into out, which is possible because r is already a copy.
            // The address range is not checked here; the board's status reports it.
            Status s = board.memoryRead(r.p.mem.address, r.p.mem.unitSize, r.p.mem.count, out);
            if (s != Status::Ok) return FromBoard(s);
            *returned = uint32_t(total);
            return RequestStatus::Success;
        }
        case IOCMD_MEM_WRITE: {
            uint64_t total = uint64_t(r.p.mem.unitSize) * r.p.mem.count;
            // The payload travels inside the request, so its data field sets the limit: at 256
            // bytes, 64 dwords pass and 65 (260 bytes) do not.
            if (!ValidUnit(r.p.mem.unitSize) || total == 0 || total > sizeof r.data)
                return RequestStatus::InvalidParameter;
            return FromBoard(board.memoryWrite(r.p.mem.address, r.p.mem.unitSize, r.p.mem.count, r.data));
        }
        case IOCMD_SMBUS_READ: {
            // For SMBus commands the width field holds the protocol, so ValidUnit does not apply.
            uint32_t protocol = r.width;
            // The one-byte protocol replies with one byte whatever count says; the other protocols
            // reply with count bytes, and a count of 0 is refused below.
            uint32_t need = protocol == SMBUS_PROTOCOL_ONE_BYTE ? 1 : r.p.smbus.count;
            bool known = protocol == SMBUS_PROTOCOL_BYTE_DATA || protocol == SMBUS_PROTOCOL_BLOCK ||
                         protocol == SMBUS_PROTOCOL_ONE_BYTE;
            if (!known || need == 0) return RequestStatus::InvalidParameter;
            if (outLength < need) return RequestStatus::BufferTooSmall;
            Status s = board.smbusRead(protocol, r.p.smbus.controllerType, r.p.smbus.ioBase, r.p.smbus.slave,
                                       r.p.smbus.command, r.p.smbus.count, out);
            if (s != Status::Ok) return FromBoard(s);
            *returned = need;
            return RequestStatus::Success;
        }
        case IOCMD_SMBUS_WRITE:
            // Protocol and count go to the board as they came, and its status alone decides the
            // outcome.
            return FromBoard(board.smbusWrite(r.width, r.p.smbus.controllerType, r.p.smbus.ioBase, r.p.smbus.slave,
                                              r.p.smbus.command, r.p.smbus.count, r.data));
        case IOCMD_EC_READ: {
            if (outLength < 1) return RequestStatus::BufferTooSmall;
            uint8_t v = 0;
            Status s = board.ecRead(r.p.ec.address, &v);
            if (s != Status::Ok) return FromBoard(s);
            out[0] = v;
            *returned = 1;
            return RequestStatus::Success;
        }
        case IOCMD_EC_WRITE:
            return FromBoard(board.ecWrite(r.p.ec.address, r.data[0]));
        case IOCMD_EC_FLASH:
            return FromBoard(board.ecFlash(r.p.flash.command, r.p.flash.parameter));
        default:
            return RequestStatus::InvalidParameter;  // a bit no command uses
    }
}

// The input length picks the direction. Four bytes are a register index and ask for a read with an
// 8-byte reply; twelve are index, low half and high half and ask for a write without a reply.
RequestStatus MsrAccess(Board& board, const void* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
                        uint32_t* returned) {
    uint8_t input[12];
    if (inLength == 4) {
        CopyBytes(input, in, 4);
        if (outLength < 8) return RequestStatus::BufferTooSmall;
        uint64_t v = 0;
        Status s = board.msrRead(Load32(input), &v);
        if (s != Status::Ok) return FromBoard(s);
        Store32(out, uint32_t(v));
        Store32(out + 4, uint32_t(v >> 32));
        *returned = 8;
        return RequestStatus::Success;
    }
    if (inLength == 12) {
        CopyBytes(input, in, 12);
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. Halves 0x16161617 and 1 give 0x116161617.
        uint64_t v = uint64_t(Load32(input + 4)) | uint64_t(Load32(input + 8)) << 32;
        return FromBoard(board.msrWrite(Load32(input), v));
    }
    return RequestStatus::InvalidParameter;
}

// Takes the same request as a memory read and checks it the same way, but passes true as the
// board's last argument and accepts no other command.
RequestStatus BiosCopy(Board& board, const void* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
                       uint32_t* returned) {
    if (inLength != sizeof(IoRequest)) return RequestStatus::InvalidParameter;
    IoRequest r;
    CopyBytes(&r, in, sizeof r);
    // Compared for equality, so a read bit combined with another bit is refused too.
    if (r.command != IOCMD_MEM_READ) return RequestStatus::InvalidParameter;
    uint64_t total = uint64_t(r.p.mem.unitSize) * r.p.mem.count;
    if (!ValidUnit(r.p.mem.unitSize) || total == 0) return RequestStatus::InvalidParameter;
    if (total > outLength) return RequestStatus::BufferTooSmall;
    Status s = board.memoryRead(r.p.mem.address, r.p.mem.unitSize, r.p.mem.count, out, true);
    if (s != Status::Ok) return FromBoard(s);
    *returned = uint32_t(total);
    return RequestStatus::Success;
}

RequestStatus Control(Board& board, const void* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
                      uint32_t* returned) {
    // A minimum, not an exact size as in HardwareAccess, because a flash write carries the slot's
    // bytes after the structure.
    if (inLength < sizeof(BoardControlRequest)) return RequestStatus::InvalidParameter;
    BoardControlRequest q;
    CopyBytes(&q, in, sizeof q);
    // The slots as they are by now: a commit whose time has come has landed.
    board.flashSettle();
    switch (q.op) {
        case BOARD_OP_PING: {
            if (outLength < sizeof(BoardStatus)) return RequestStatus::BufferTooSmall;
            // Read once, so that both 32-bit halves of the reply belong to the same moment.
            uint64_t now = board.nowMs();
            BoardStatus st = {BOARD_CONTROL_MAGIC, BOARD_CONTROL_VERSION, board.type(), board.timeFrozen() ? 1u : 0u,
                              uint32_t(now), uint32_t(now >> 32), board.logCount(), board.logTotal()};
            CopyBytes(out, &st, sizeof st);
            *returned = sizeof st;
            return RequestStatus::Success;
        }
        case BOARD_OP_SELECT:
            return board.select(q.value) ? RequestStatus::Success : RequestStatus::InvalidParameter;
        case BOARD_OP_REG_GET: {
            if (outLength < sizeof(BoardControlReply)) return RequestStatus::BufferTooSmall;
            uint64_t v = 0;
            if (!board.deviceGet(q.kind, q.address, q.reg, &v)) return RequestStatus::Unsuccessful;
            BoardControlReply reply = {uint32_t(v), uint32_t(v >> 32)};
            CopyBytes(out, &reply, sizeof reply);
            *returned = sizeof reply;
            return RequestStatus::Success;
        }
        case BOARD_OP_REG_SET:
            return board.deviceSet(q.kind, q.address, q.reg, uint64_t(q.value) | uint64_t(q.value2) << 32)
                       ? RequestStatus::Success
                       : RequestStatus::Unsuccessful;
        case BOARD_OP_FAULT_SET:
            // The range is checked before the cast, so that only values up to the last fault
            // become a board::Fault.
            if (q.value > BOARD_FAULT_NO_ANSWER) return RequestStatus::InvalidParameter;
            return board.setFault(q.kind, q.address, board::Fault(q.value)) ? RequestStatus::Success
                                                                             : RequestStatus::InvalidParameter;
        case BOARD_OP_FAULT_CLEAR:
            board.clearFaults();
            return RequestStatus::Success;
        case BOARD_OP_LOG_READ: {
            if (outLength < sizeof(BoardLogHeader)) return RequestStatus::BufferTooSmall;
            // The check above keeps the subtraction from wrapping. The division rounds down, so
            // space for part of an entry is left unused.
            uint32_t room = (outLength - sizeof(BoardLogHeader)) / sizeof(BoardLogEntry);
            BoardLogHeader header = {0, board.logTotal(), board.logDropped(), 0};
            // Entries go in behind the space kept for the header, which is copied last because its
            // count is known only now.
            header.count = board.readLog(reinterpret_cast<BoardLogEntry*>(out + sizeof header), room);
            CopyBytes(out, &header, sizeof header);
            // Clearing waits until the entries and totals have been taken, so a read with value 1
            // returns what it removes.
            if (q.value == 1) board.clearLog();
            *returned = sizeof header + header.count * sizeof(BoardLogEntry);
            return RequestStatus::Success;
        }
        case BOARD_OP_LOG_CLEAR:
            board.clearLog();
            return RequestStatus::Success;
        case BOARD_OP_FLASH_READ:
            if (outLength < BOARD_FLASH_SLOT_SIZE) return RequestStatus::BufferTooSmall;
            if (!board.flashRead(q.address, out)) return RequestStatus::InvalidParameter;
            *returned = BOARD_FLASH_SLOT_SIZE;
            return RequestStatus::Success;
        case BOARD_OP_FLASH_WRITE: {
            // The new slot content follows the structure directly, so both must be present in
            // full.
            if (inLength < sizeof q + BOARD_FLASH_SLOT_SIZE) return RequestStatus::InvalidParameter;
            uint8_t bytes[BOARD_FLASH_SLOT_SIZE];
            CopyBytes(bytes, static_cast<const uint8_t*>(in) + sizeof q, sizeof bytes);
            return board.flashWrite(q.address, bytes) ? RequestStatus::Success : RequestStatus::InvalidParameter;
        }
        case BOARD_OP_FLASH_ERASE:
            board.flashErase();
            return RequestStatus::Success;
        case BOARD_OP_TIME:
            // value selects the action; value2 matters only for an advance, where it is the number
            // of milliseconds.
            if (q.value == BOARD_TIME_RUN)
                board.freezeTime(false);
            else if (q.value == BOARD_TIME_FREEZE)
                board.freezeTime(true);
            else if (q.value == BOARD_TIME_ADVANCE)
                board.advanceTime(q.value2);
            else
                return RequestStatus::InvalidParameter;
            return RequestStatus::Success;
        default:
            return RequestStatus::InvalidParameter;
    }
}

}  // namespace

// Looks only at the operation word, so four bytes of input are enough and a request without the
// rest of the structure still counts.
bool IsEmptyRequest(uint32_t code, const void* in, uint32_t inLength) {
    if (code != IOCTL_BOARD_CONTROL || inLength < 4) return false;
    uint32_t op;
    CopyBytes(&op, in, 4);
    return op == BOARD_OP_EMPTY;
}

// A request that holds only the operation word has no size field and gets an empty reply.
// Otherwise the smaller of the two sizes wins: 8 asked with room for 4 gives 4. The request is
// copied first, as the fill may overwrite it.
uint32_t EmptyReply(const void* in, uint32_t inLength, void* out, uint32_t outLength) {
    if (inLength < sizeof(BoardControlRequest)) return 0;
    BoardControlRequest q;
    CopyBytes(&q, in, sizeof q);
    uint32_t n = q.value < outLength ? q.value : outLength;
    board::FillBytes(out, 0, n);
    return n;
}

RequestStatus DispatchRequest(Board& board, uint32_t code, const void* in, uint32_t inLength, void* out,
                              uint32_t outLength, uint32_t* returned) {
    *returned = 0;
    uint8_t* o = static_cast<uint8_t*>(out);
    switch (code) {
        case IOCTL_HW_ACCESS:
            return HardwareAccess(board, in, inLength, o, outLength, returned);
        case IOCTL_MSR_ACCESS:
            return MsrAccess(board, in, inLength, o, outLength, returned);
        case IOCTL_BIOS_COPY:
            return BiosCopy(board, in, inLength, o, outLength, returned);
        case IOCTL_BOARD_CONTROL:
            // Must come before Control, which would refuse a four-byte input and would also settle
            // the flash slots on the board.
            if (IsEmptyRequest(code, in, inLength)) {
                *returned = EmptyReply(in, inLength, out, outLength);
                return RequestStatus::Success;
            }
            return Control(board, in, inLength, o, outLength, returned);
        default:
            return RequestStatus::InvalidDeviceRequest;
    }
}

}  // namespace driver
