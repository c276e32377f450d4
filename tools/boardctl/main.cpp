// board.exe: drives the simulated board behind the stand-in driver through
// its private control code. Used by the tests and by tools/run.sh.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "board_control.h"
#include "devices/led_controller.h"
#include "driver_names.h"

namespace {

// The handlers below parse their arguments by hand and share nothing with this text, so a new
// command or argument has to be entered in both. By the slot formula, slot 1 lies at 0x7F000 and
// slot 8 at 0x78000.
const char kUsage[] =
    "usage: board.exe COMMAND ...\n"
    "  select 1|2|3|4|default       build that board (and at every driver start)\n"
    "  status                       board type, clock and log counters\n"
    "  port get PORT [REG]          the port's byte, or register REG of the chip on it\n"
    "  port set PORT [REG] VALUE\n"
    "  smbus get [BUS:]SLAVE REG    register of an SMBus chip (bus 0 unless given; REG 0x100 and\n"
    "                               up: the chip's own state, see its model's header)\n"
    "  smbus set [BUS:]SLAVE REG VALUE\n"
    "  ec get ADDR | ec set ADDR VALUE\n"
    "  pci get ADDRESS REG          configuration dword (ADDRESS in type-1 form)\n"
    "  mem get ADDR                 one byte of physical memory\n"
    "  msr get N | msr set N VALUE\n"
    "  flash                        last EC flash-slot command, parameter and count;\n"
    "                               the slot firmware's delays, faults and state\n"
    "  flash get N FILE             slot N (1-8, flash address 0x7F000 - (N-1) x 0x1000)\n"
    "                               into FILE (256 bytes)\n"
    "  flash set N FILE             FILE (exactly 256 bytes) into slot N\n"
    "  flash erase                  every slot back to 0xFF\n"
    "  flash delay copy|commit MS   the slot firmware's delays in board time\n"
    "  flash fault none|flag|drop|refuse [N...]\n"
    "                               bit 5 never set / store dropped / commands refused,\n"
    "                               on slots N or on every slot\n"
    "  clock                        base and PCIe clock of the clock generator at 0xD2\n"
    "  fault set port|smbus|ec ADDR refuse|noanswer|none\n"
    "  fault clear\n"
    "  log [clear]                  print the access log (and clear it)\n"
    "  time freeze|run|advance MS\n"
    "  led                          the LED ring controller's pattern and the LEDs lit now\n"
    "Numbers are decimal or 0x-prefixed hexadecimal. Exit status: 0 done, 1 failed, 2 usage.\n";

// Returns the exit status for a wrong command line, so that a handler can end with "return
// Usage()". The text goes to stderr and leaves stdout to results.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Returns the exit status for a request that was understood but failed. An error of 0 prints no
// number; that also happens when the driver call itself succeeded but its reply was too short,
// since Device then holds 0.
int Fail(const char* what, DWORD error = 0) {
    if (error)
        std::fprintf(stderr, "board: %s (error %lu)\n", what, static_cast<unsigned long>(error));
    else
        std::fprintf(stderr, "board: %s\n", what);
    return 1;
}

// Accepts the text only if all of it is one number; on failure *value is left as it was. Base 0
// lets the prefix choose: 0x48 gives 72, 48 gives 48.
bool ParseNumber(const wchar_t* text, unsigned long long* value) {
    // An empty string must be turned away here: wcstoull would consume nothing, leave end at the
    // terminator and pass as 0.
    if (!text || !*text) return false;
    wchar_t* end = nullptr;
    errno = 0;
    unsigned long long v = std::wcstoull(text, &end, 0);
    // errno tells of a number too large for 64 bits, which is why it is cleared before the call;
    // *end tells of characters left over, as in 12z.
    if (errno || *end) return false;
    *value = v;
    return true;
}

// The range check turns 0x100000000 away instead of letting the cast cut it to 0. v is read only
// after ParseNumber has filled it.
bool Parse32(const wchar_t* text, uint32_t* value) {
    unsigned long long v;
    if (!ParseNumber(text, &v) || v > 0xFFFFFFFFull) return false;
    *value = uint32_t(v);
    return true;
}

// "[BUS:]SLAVE" -> BOARD_SMBUS_ADDR; `anyBus` is used when no bus is given.
bool ParseSmbus(const wchar_t* text, uint32_t anyBus, uint32_t* address) {
    // Without a colon the whole text is the slave and the caller's bus stands, unchecked, so that
    // it may be a special value such as BOARD_SMBUS_ANY_BUS. With one, 1:0x48 gives bus 1 and
    // slave 0x48, and a bus above 1 or an empty part is refused.
    std::wstring s(text ? text : L"");
    uint32_t bus = anyBus, slave;
    size_t colon = s.find(L':');
    if (colon != std::wstring::npos) {
        if (!Parse32(s.substr(0, colon).c_str(), &bus) || bus > 1) return false;
        s = s.substr(colon + 1);
    }
    if (!Parse32(s.c_str(), &slave) || slave > 0xFF) return false;
    *address = BOARD_SMBUS_ADDR(bus, slave);
    return true;
}

// Owns the handle to the driver's device and remembers the Windows error of the latest step, first
// of the opening and then of each request. Callers test open() before they send anything. A
// request that succeeds sets the error back to 0.
class Device {
public:
    Device() {
        handle_ = CreateFileW(L"\\\\.\\" HP_DRIVER_GUID, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
        // GetLastError has to be asked right after CreateFileW, before another call can change it.
        error_ = handle_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    }
    ~Device() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    // A copy would close the same handle a second time in its destructor.
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
    DWORD error() const { return error_; }

    // Sends one fixed-size request; what address, reg, value and value2 mean depends on the
    // operation o. Callers that expect a reply of a certain size pass `returned` and compare it
    // themselves, because success alone does not tell how much was filled in.
    bool op(uint32_t o, uint32_t kind, uint32_t address, uint32_t reg, uint32_t value, uint32_t value2, void* out,
            DWORD outLength, DWORD* returned = nullptr) {
        BoardControlRequest q = {o, kind, address, reg, value, value2};
        // DeviceIoControl needs a place for the byte count when it is given no OVERLAPPED, so got
        // is there even if the caller does not ask for it.
        DWORD got = 0;
        BOOL ok = DeviceIoControl(handle_, IOCTL_BOARD_CONTROL, &q, sizeof q, out, outLength, &got, nullptr);
        error_ = ok ? 0 : GetLastError();
        if (returned) *returned = got;
        return ok != FALSE;
    }

    // A control request with its own input (one that carries data after the request).
    bool raw(const void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned) {
        // `returned` must not be null here, since it goes straight to a call without an
        // OVERLAPPED. The cast is needed only because the API declares its input buffer as
        // non-const.
        BOOL ok = DeviceIoControl(handle_, IOCTL_BOARD_CONTROL, const_cast<void*>(in), inLength, out, outLength,
                                  returned, nullptr);
        error_ = ok ? 0 : GetLastError();
        return ok != FALSE;
    }

private:
    HANDLE handle_;
    DWORD error_;
};

// Stores the type in the registry, where it outlasts this process and the running driver.
// KEY_WOW64_64KEY picks the 64-bit view, so a 32-bit build writes to the same key as a 64-bit one.
bool WriteBoardType(DWORD type) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, HP_BOARD_SIM_KEY, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExW(key, HP_BOARD_SIM_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), sizeof type);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// Opens its own Device, unlike the other handlers, because it must also work while the driver is
// not running. A typed number needs a known model, as its biosId is printed afterwards.
int Select(int argc, wchar_t** argv) {
    if (argc != 1) return Usage();
    uint32_t type;
    if (std::wcscmp(argv[0], L"default") == 0)
        type = kBoardDefaultType;
    else if (!Parse32(argv[0], &type) || !FindBoardModel(type))
        return Usage();
    // The registry comes before the driver: the choice then stands even if no driver runs. It also
    // stays written when a running driver refuses the board below.
    if (!WriteBoardType(type)) return Fail("cannot write the board type to the registry", GetLastError());
    Device d;
    if (!d.open()) {
        // Not a failure, so the status is 0: the stored type waits for the next driver start.
        std::printf("board type %u (%s) is chosen; the driver is not running and builds it when it starts\n",
                    unsigned(type), FindBoardModel(type)->biosId);
        return 0;
    }
    if (!d.op(BOARD_OP_SELECT, 0, 0, 0, type, 0, nullptr, 0)) return Fail("the driver refused the board", d.error());
    std::printf("board type %u (%s)\n", unsigned(type), FindBoardModel(type)->biosId);
    return 0;
}

// Log entries carry either the code of a driver command (IOCMD_) or a kind that only the log has
// (BOARD_LOG_), and one switch serves both. An unknown code prints as "?" and does not stop the
// listing.
const char* KindName(uint32_t kind) {
    switch (kind) {
        case IOCMD_PORT_READ: return "port-read";
        case IOCMD_PORT_WRITE: return "port-write";
        case IOCMD_INDEXED_READ: return "indexed-read";
        case IOCMD_INDEXED_WRITE: return "indexed-write";
        case IOCMD_PCI_READ: return "pci-read";
        case IOCMD_PCI_WRITE: return "pci-write";
        case IOCMD_PCI_ADDR_READ: return "pci-addr-read";
        case IOCMD_PCI_ADDR_WRITE: return "pci-addr-write";
        case IOCMD_MEM_READ: return "mem-read";
        case IOCMD_MEM_WRITE: return "mem-write";
        case IOCMD_SMBUS_READ: return "smbus-read";
        case IOCMD_SMBUS_WRITE: return "smbus-write";
        case IOCMD_EC_READ: return "ec-read";
        case IOCMD_EC_WRITE: return "ec-write";
        case IOCMD_EC_FLASH: return "ec-flash";
        case BOARD_LOG_MSR_READ: return "msr-read";
        case BOARD_LOG_MSR_WRITE: return "msr-write";
        case BOARD_LOG_BIOS_COPY: return "bios-copy";
        default: return "?";
    }
}

const char* ResultName(uint32_t result) {
    switch (result) {
        case BOARD_RESULT_OK: return "ok";
        case BOARD_RESULT_FAILED: return "failed";
        case BOARD_RESULT_NO_ANSWER: return "no-answer";
        case BOARD_RESULT_NO_ACK: return "no-ack";
        default: return "?";
    }
}

// The wish to clear travels in the read request itself, as value 1, so no second request is needed
// between which new entries could be lost. A word other than "clear" is a usage error.
int Log(Device& d, int argc, wchar_t** argv) {
    bool clear = argc == 1 && std::wcscmp(argv[0], L"clear") == 0;
    if (argc > 1 || (argc == 1 && !clear)) return Usage();
    // Room for the header and 4096 entries, which the driver fills in as one block.
    std::vector<BYTE> buffer(sizeof(BoardLogHeader) + 4096 * sizeof(BoardLogEntry));
    DWORD got = 0;
    if (!d.op(BOARD_OP_LOG_READ, 0, 0, 0, clear ? 1 : 0, 0, buffer.data(), DWORD(buffer.size()), &got) ||
        got < sizeof(BoardLogHeader))
        return Fail("cannot read the log", d.error());
    BoardLogHeader h;
    // Header and entries are copied out of the byte buffer instead of being read through a cast
    // pointer, which keeps clear of alignment and aliasing rules.
    std::memcpy(&h, buffer.data(), sizeof h);
    std::printf("%u entries (total %u, dropped %u)%s\n", unsigned(h.count), unsigned(h.total), unsigned(h.dropped),
                clear ? ", cleared" : "");
    for (uint32_t i = 0; i < h.count; ++i) {
        BoardLogEntry e;
        // Entry i starts behind the header and the i entries before it.
        std::memcpy(&e, buffer.data() + sizeof h + i * sizeof e, sizeof e);
        std::printf("#%u %s address=0x%X reg=0x%X value=0x%X length=%u width=%u %s\n", unsigned(e.sequence),
                    KindName(e.kind), unsigned(e.address), unsigned(e.reg), unsigned(e.value), unsigned(e.length),
                    unsigned(e.width), ResultName(e.result));
    }
    return 0;
}

// Checks the whole command line before it sends anything, so a misspelt word changes no fault.
// "clear" is an operation of its own, while "none" goes through the set request for a single
// address.
int Fault(Device& d, int argc, wchar_t** argv) {
    if (argc == 1 && std::wcscmp(argv[0], L"clear") == 0) {
        if (!d.op(BOARD_OP_FAULT_CLEAR, 0, 0, 0, 0, 0, nullptr, 0)) return Fail("cannot clear the faults", d.error());
        std::printf("faults cleared\n");
        return 0;
    }
    if (argc != 4 || std::wcscmp(argv[0], L"set") != 0) return Usage();
    uint32_t kind, address, fault;
    if (std::wcscmp(argv[1], L"port") == 0)
        kind = BOARD_DEV_PORT;
    else if (std::wcscmp(argv[1], L"smbus") == 0)
        kind = BOARD_DEV_SMBUS;
    else if (std::wcscmp(argv[1], L"ec") == 0)
        kind = BOARD_DEV_EC;
    else
        return Usage();
    // An SMBus address without a bus becomes BOARD_SMBUS_ANY_BUS here, whereas "smbus get" and
    // "smbus set" take bus 0. With 1:0x48 the fault is set for bus 1.
    bool ok = kind == BOARD_DEV_SMBUS ? ParseSmbus(argv[2], BOARD_SMBUS_ANY_BUS, &address) : Parse32(argv[2], &address);
    if (!ok) return Usage();
    if (std::wcscmp(argv[3], L"refuse") == 0)
        fault = BOARD_FAULT_REFUSE;
    else if (std::wcscmp(argv[3], L"noanswer") == 0)
        fault = BOARD_FAULT_NO_ANSWER;
    else if (std::wcscmp(argv[3], L"none") == 0)
        fault = BOARD_FAULT_NONE;
    else
        return Usage();
    if (!d.op(BOARD_OP_FAULT_SET, kind, address, 0, fault, 0, nullptr, 0)) return Fail("fault refused", d.error());
    std::printf("fault set\n");
    return 0;
}

// The mode goes into value and the milliseconds into value2, which stays 0 for freeze and run.
// Since the number is parsed within the condition, "advance" with a bad number ends in the usage
// text.
int Time(Device& d, int argc, wchar_t** argv) {
    uint32_t mode, ms = 0;
    if (argc == 1 && std::wcscmp(argv[0], L"freeze") == 0)
        mode = BOARD_TIME_FREEZE;
    else if (argc == 1 && std::wcscmp(argv[0], L"run") == 0)
        mode = BOARD_TIME_RUN;
    else if (argc == 2 && std::wcscmp(argv[0], L"advance") == 0 && Parse32(argv[1], &ms))
        mode = BOARD_TIME_ADVANCE;
    else
        return Usage();
    if (!d.op(BOARD_OP_TIME, 0, 0, 0, mode, ms, nullptr, 0)) return Fail("time request refused", d.error());
    return 0;
}

// The LED ring controller (SMBus controller 0, slave 0x48): its pattern and,
// drawn as the ring, the LEDs lit now.
int Led(Device& d) {
    // Reads one controller register. After a failure d.error() still belongs to the read that
    // failed, because the || chains below stop there and send nothing more.
    auto reg = [&](uint32_t r, uint32_t* v) {
        BoardControlReply reply;
        if (!d.op(BOARD_OP_REG_GET, BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0x48), r, 0, 0, &reply, sizeof reply))
            return false;
        *v = reply.value;
        return true;
    };
    uint32_t speed, steps, programs, period, lit, now;
    // All six reads must succeed; the first that fails is taken to mean that the board has no such
    // controller.
    if (!reg(board::LED_REG_SPEED, &speed) || !reg(board::LED_REG_STEPS, &steps) ||
        !reg(board::LED_REG_PROGRAMS, &programs) || !reg(board::LED_REG_PERIOD, &period) ||
        !reg(board::LED_REG_LIT, &lit) || !reg(board::LED_REG_STEP_NOW, &now))
        return Fail("this board has no LED ring controller", d.error());
    std::printf("speed %u (%u ms a step), %u steps, %u programs\n", unsigned(speed), unsigned(period),
                unsigned(steps), unsigned(programs));
    // The pattern has one mask register for each step, in a row from LED_REG_MASK on, so the step
    // count read above sets the number of requests.
    for (uint32_t i = 0; i < steps; ++i) {
        uint32_t mask = 0;
        if (!reg(board::LED_REG_MASK + i, &mask)) return Fail("cannot read the pattern", d.error());
        std::printf("  step %u  0x%03X\n", unsigned(i), unsigned(mask));
    }
    // Bit 0 at the top right, then clockwise.
    auto at = [&](int bit) { return (lit >> bit) & 1 ? '*' : 'o'; };
    std::printf("ring now (step %u, lit 0x%03X):\n", unsigned(now), unsigned(lit));
    // The rows are bits 7 8 9 0, then 6 and 1 at the sides, then 5 4 3 2. A lit value of 0x201 has
    // bits 0 and 9 set and draws the top row as "o o * *".
    std::printf("  %c %c %c %c\n  %c     %c\n  %c %c %c %c\n", at(7), at(8), at(9), at(0), at(6), at(1), at(5),
                at(4), at(3), at(2));
    return 0;
}

// Turns the slot number of the command line, from 1, into the index that the driver takes, from 0:
// slot 1 gives 0. The lower bound keeps n - 1 from wrapping round, and the upper one keeps the
// index usable as a bit number in the fault mask.
bool FlashSlot(const wchar_t* text, uint32_t* index) {
    uint32_t n;
    if (!Parse32(text, &n) || n < 1 || n > BOARD_FLASH_SLOTS) return false;
    *index = n - 1;
    return true;
}

// The flash's registers have no address of their own, so 0 is sent and reg alone selects.
bool FlashRegister(Device& d, uint32_t reg, uint32_t* value) {
    BoardControlReply r;
    if (!d.op(BOARD_OP_REG_GET, BOARD_DEV_EC_FLASH, 0, reg, 0, 0, &r, sizeof r)) return false;
    *value = r.value;
    return true;
}

// Each form is tested for its verb, argument count and slot or number together. Whatever matches
// none of them, such as "get" with slot 0, falls through to the usage text at the end.
int Flash(Device& d, int argc, wchar_t** argv) {
    if (argc == 0) {
        uint32_t c, p, n;
        if (!FlashRegister(d, 0, &c) || !FlashRegister(d, 1, &p) || !FlashRegister(d, 2, &n))
            return Fail("cannot read the flash command record", d.error());
        std::printf("command %u parameter 0x%X count %u\n", unsigned(c), unsigned(p), unsigned(n));
        // The command record above has to be readable, but these registers may be missing: a board
        // without slot firmware is a valid answer and gives status 0.
        uint32_t copy, commit, fault, slots, armed, busy;
        if (!FlashRegister(d, BOARD_FLASH_REG_COPY_MS, &copy) || !FlashRegister(d, BOARD_FLASH_REG_COMMIT_MS, &commit) ||
            !FlashRegister(d, BOARD_FLASH_REG_FAULT, &fault) || !FlashRegister(d, BOARD_FLASH_REG_FAULT_SLOTS, &slots) ||
            !FlashRegister(d, BOARD_FLASH_REG_ARMED, &armed) || !FlashRegister(d, BOARD_FLASH_REG_BUSY, &busy)) {
            std::printf("no slot firmware on this board\n");
            return 0;
        }
        std::printf("copy %u ms commit %u ms faults 0x%X on slots 0x%02X armed 0x%X%s\n", unsigned(copy),
                    unsigned(commit), unsigned(fault), unsigned(slots), unsigned(armed), busy ? " busy" : "");
        return 0;
    }
    std::wstring verb = argv[0];
    if (verb == L"erase" && argc == 1) {
        if (!d.op(BOARD_OP_FLASH_ERASE, 0, 0, 0, 0, 0, nullptr, 0)) return Fail("cannot erase the flash", d.error());
        std::printf("flash erased\n");
        return 0;
    }
    uint32_t slot;
    if (verb == L"get" && argc == 3 && FlashSlot(argv[1], &slot)) {
        BYTE bytes[BOARD_FLASH_SLOT_SIZE];
        DWORD got = 0;
        BoardControlRequest q = {BOARD_OP_FLASH_READ, 0, slot, 0, 0, 0};
        // A short reply counts as failure, so the file is not created unless the whole slot has
        // arrived.
        if (!d.raw(&q, sizeof q, bytes, sizeof bytes, &got) || got != sizeof bytes)
            return Fail("cannot read the slot", d.error());
        FILE* f = _wfopen(argv[2], L"wb");
        if (!f) return Fail("cannot create the file");
        bool ok = std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
        // fclose stands first so that the file is closed even after a failed write. Its result
        // counts too, as buffered bytes may reach the disk only then.
        ok = std::fclose(f) == 0 && ok;
        if (!ok) return Fail("cannot write the file");
        std::printf("slot %u: %u bytes\n", unsigned(slot + 1), unsigned(sizeof bytes));
        return 0;
    }
    if (verb == L"set" && argc == 3 && FlashSlot(argv[1], &slot)) {
        // One byte more than a slot, to notice a file that is too long: 257 bytes or more read as
        // 257 and 255 as 255, and both are refused. The extra byte is never sent.
        std::vector<BYTE> request(sizeof(BoardControlRequest) + BOARD_FLASH_SLOT_SIZE + 1);
        FILE* f = _wfopen(argv[2], L"rb");
        if (!f) return Fail("cannot open the file");
        size_t n = std::fread(request.data() + sizeof(BoardControlRequest), 1, BOARD_FLASH_SLOT_SIZE + 1, f);
        std::fclose(f);
        if (n != BOARD_FLASH_SLOT_SIZE) return Fail("the file is not 256 bytes long");
        BoardControlRequest q = {BOARD_OP_FLASH_WRITE, 0, slot, 0, 0, 0};
        // The driver takes a single input buffer, so the request goes in front of the bytes that
        // fread placed behind its room.
        std::memcpy(request.data(), &q, sizeof q);
        DWORD got = 0;
        if (!d.raw(request.data(), DWORD(sizeof q + BOARD_FLASH_SLOT_SIZE), nullptr, 0, &got))
            return Fail("cannot write the slot", d.error());
        std::printf("slot %u written\n", unsigned(slot + 1));
        return 0;
    }
    uint32_t ms;
    // The number is parsed before the word "copy" or "commit" is looked at; either one being wrong
    // gives the usage text, and nothing is sent.
    if (verb == L"delay" && argc == 3 && Parse32(argv[2], &ms)) {
        uint32_t reg;
        if (std::wcscmp(argv[1], L"copy") == 0)
            reg = BOARD_FLASH_REG_COPY_MS;
        else if (std::wcscmp(argv[1], L"commit") == 0)
            reg = BOARD_FLASH_REG_COMMIT_MS;
        else
            return Usage();
        if (!d.op(BOARD_OP_REG_SET, BOARD_DEV_EC_FLASH, 0, reg, ms, 0, nullptr, 0))
            return Fail("no slot firmware on this board", d.error());
        return 0;
    }
    if (verb == L"fault" && argc >= 2) {
        uint32_t fault;
        if (std::wcscmp(argv[1], L"none") == 0)
            fault = 0;
        else if (std::wcscmp(argv[1], L"flag") == 0)
            fault = BOARD_FLASH_FAULT_NO_FLAG;
        else if (std::wcscmp(argv[1], L"drop") == 0)
            fault = BOARD_FLASH_FAULT_DROP;
        else if (std::wcscmp(argv[1], L"refuse") == 0)
            fault = BOARD_FLASH_FAULT_REFUSE;
        else
            return Usage();
        // One bit for each slot index: slots 1 and 3 give 0x05, and a slot named twice changes
        // nothing. With no slot named the mask stays 0, which stands for the "every slot" of the
        // usage text.
        uint32_t mask = 0;
        for (int i = 2; i < argc; ++i) {
            if (!FlashSlot(argv[i], &slot)) return Usage();
            mask |= 1u << slot;
        }
        // The mask goes before the fault kind, so that the new kind does not meet a mask left by
        // an earlier command. If the mask is refused, the kind is not sent.
        if (!d.op(BOARD_OP_REG_SET, BOARD_DEV_EC_FLASH, 0, BOARD_FLASH_REG_FAULT_SLOTS, mask, 0, nullptr, 0) ||
            !d.op(BOARD_OP_REG_SET, BOARD_DEV_EC_FLASH, 0, BOARD_FLASH_REG_FAULT, fault, 0, nullptr, 0))
            return Fail("no slot firmware on this board", d.error());
        std::printf("flash fault set\n");
        return 0;
    }
    return Usage();
}

int Status(Device& d) {
    BoardStatus s;
    DWORD got = 0;
    // The order of the tests matters: s is not initialised, so magic may be looked at only once
    // the reply is known to have filled the structure.
    if (!d.op(BOARD_OP_PING, 0, 0, 0, 0, 0, &s, sizeof s, &got) || got != sizeof s || s.magic != BOARD_CONTROL_MAGIC)
        return Fail("no answer from the board", d.error());
    // Null for a type that this program has no model for; the status is then printed with "?" as
    // the name.
    const BoardModel* m = FindBoardModel(s.boardType);
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. With
    // nowHigh 1 and nowLow 5 the clock is 4294967301 ms.
    unsigned long long now = (unsigned long long)s.nowHigh << 32 | s.nowLow;
    std::printf("board type %u (%s)\nclock %llu ms%s\nlog %u entries, %u requests\n", unsigned(s.boardType),
                m ? m->biosId : "?", now, s.timeFrozen ? " (frozen)" : "", unsigned(s.logCount), unsigned(s.logTotal));
    return 0;
}

// get/set of one device register: `kind` and the parsed address, register and value.
int Register(Device& d, bool set, uint32_t kind, uint32_t address, uint32_t reg, unsigned long long value,
             const char* format) {
    // A 64-bit value travels as two halves, low in value and high in value2: 0x100000002 is sent
    // as 2 and 1. The reply of a get is joined in the same way below.
    if (set) {
        if (!d.op(BOARD_OP_REG_SET, kind, address, reg, uint32_t(value), uint32_t(value >> 32), nullptr, 0))
            return Fail("no such register", d.error());
        return 0;
    }
    BoardControlReply reply;
    if (!d.op(BOARD_OP_REG_GET, kind, address, reg, 0, 0, &reply, sizeof reply)) return Fail("no such register", d.error());
    unsigned long long v = (unsigned long long)reply.value2 << 32 | reply.value;
    // The format has to hold exactly one conversion for an unsigned long long. Callers choose its
    // width to suit the register; a set does not use it.
    std::printf(format, v);
    std::printf("\n");
    return 0;
}

// Finds the handler for the first word and gives it the arguments behind that word. The result is
// the exit status of the program.
int Run(int argc, wchar_t** argv) {
    if (argc < 1) return Usage();
    std::wstring command = argv[0];
    --argc;
    ++argv;
    // Has to stay ahead of the opening of the device, since a board can be chosen without a
    // running driver.
    if (command == L"select") return Select(argc, argv);
    // Names are checked before the device is opened, so a misspelt command gives the usage text
    // and status 2 even without a driver. A new command must be entered here as well as in the
    // branches below, or it never gets to its branch.
    static const wchar_t* const kCommands[] = {L"status", L"log", L"fault", L"time", L"flash", L"clock",
                                               L"port", L"smbus", L"ec", L"mem", L"msr", L"pci", L"led"};
    bool known = false;
    for (const wchar_t* c : kCommands) known = known || command == c;
    if (!known) return Usage();

    Device d;
    if (!d.open()) return Fail("the driver's device is not there", d.error());
    if (command == L"status") return argc == 0 ? Status(d) : Usage();
    if (command == L"log") return Log(d, argc, argv);
    if (command == L"fault") return Fault(d, argc, argv);
    if (command == L"time") return Time(d, argc, argv);
    if (command == L"led") return argc == 0 ? Led(d) : Usage();
    if (command == L"clock") {
        if (argc != 0) return Usage();
        // The generator's outputs in kHz (its control registers 0x100 and 0x101).
        BoardControlReply cpu, pcie;
        // Both clocks are read before anything is printed, so a failure leaves no half answer on
        // stdout.
        if (!d.op(BOARD_OP_REG_GET, BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0xD2), 0x100, 0, 0, &cpu, sizeof cpu) ||
            !d.op(BOARD_OP_REG_GET, BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(0, 0xD2), 0x101, 0, 0, &pcie, sizeof pcie))
            return Fail("no clock generator on this board", d.error());
        // Whole MHz and the remaining kHz are printed apart, the latter padded to three digits:
        // 100050 gives 100.050, not 100.50.
        std::printf("base clock %u.%03u MHz\nPCIe clock %u.%03u MHz\n", unsigned(cpu.value / 1000),
                    unsigned(cpu.value % 1000), unsigned(pcie.value / 1000), unsigned(pcie.value % 1000));
        return 0;
    }
    if (command == L"flash") return Flash(d, argc, argv);

    // The register commands: NOUN get|set ...
    if (argc < 2) return Usage();
    bool set;
    if (std::wcscmp(argv[0], L"get") == 0)
        set = false;
    else if (std::wcscmp(argv[0], L"set") == 0)
        set = true;
    else
        return Usage();
    // From here a holds the arguments behind get or set and n their number, at least 1 because of
    // the test on argc above. So a[0] can be read without a further check.
    wchar_t** a = argv + 1;
    int n = argc - 1;
    unsigned long long value = 0;
    uint32_t address, reg = 0;
    if (command == L"port") {
        // port get PORT [REG] / port set PORT [REG] VALUE
        int regArgs = n - 1 - (set ? 1 : 0);
        // What remains after the port and, for a set, the value is the optional register. "port
        // set 0x80 5" has n = 2 and no register, so 5 is the value; "port set 0x80 5 6" has one,
        // and the value is 6.
        if (regArgs < 0 || regArgs > 1 || !Parse32(a[0], &address)) return Usage();
        // Stands for the port's own byte as long as no register is named.
        reg = BOARD_REG_BUS;
        if (regArgs == 1 && !Parse32(a[1], &reg)) return Usage();
        // The value is the last argument whether or not a register stands before it.
        if (set && !ParseNumber(a[n - 1], &value)) return Usage();
        return Register(d, set, BOARD_DEV_PORT, address, reg, value, "0x%02llX");
    }
    if (command == L"smbus") {
        // A bus is optional within the first argument and so does not change the count: two
        // arguments for a get, three for a set.
        if (n != (set ? 3 : 2) || !ParseSmbus(a[0], 0, &address) || !Parse32(a[1], &reg)) return Usage();
        if (set && !ParseNumber(a[2], &value)) return Usage();
        return Register(d, set, BOARD_DEV_SMBUS, address, reg, value, "0x%02llX");
    }
    // These three have an address and no register, so reg is sent as 0. They differ in the device
    // kind and in the printed width: two hex digits for a byte, sixteen for an MSR's 64 bits.
    if (command == L"ec" || command == L"mem" || command == L"msr") {
        if (n != (set ? 2 : 1) || !Parse32(a[0], &address)) return Usage();
        if (set && !ParseNumber(a[1], &value)) return Usage();
        if (command == L"ec") return Register(d, set, BOARD_DEV_EC, address, 0, value, "0x%02llX");
        if (command == L"mem") return Register(d, set, BOARD_DEV_MEMORY, address, 0, value, "0x%02llX");
        return Register(d, set, BOARD_DEV_MSR, address, 0, value, "0x%016llX");
    }
    if (command == L"pci") {
        // The address is passed on as typed, already in type-1 form; the register is a separate
        // argument, and a get prints eight hex digits for the dword.
        if (n != (set ? 3 : 2) || !Parse32(a[0], &address) || !Parse32(a[1], &reg)) return Usage();
        if (set && !ParseNumber(a[2], &value)) return Usage();
        return Register(d, set, BOARD_DEV_PCI, address, reg, value, "0x%08llX");
    }
    // Reached only if a name is put into kCommands without a branch of its own.
    return Usage();
}

}  // namespace

// Run gets the arguments without the program's name, so its argv[0] is the command.
int wmain(int argc, wchar_t** argv) {
    int rc = Run(argc - 1, argv + 1);
    std::fflush(stdout);
    return rc;
}
