/*
 * Emulates a board's hardware: I/O ports, indexed registers, PCI configuration space, memory,
 * SMBus, embedded controller and MSRs, plus an injectable clock and stored flash slots. select()
 * empties the board and lets BuildBoardModel fill it again, with attach() and addMsr() guarding
 * the fixed-size tables. A bus call checks its arguments, consults the fault table for ports,
 * SMBus and EC, finds the device, performs the access and logs the outcome. Calls rejected as
 * Status::Invalid leave no log entry. deviceGet() and deviceSet() reach the same devices from the
 * control side, skipping the fault table and adding no log entry of their own.
 */
#include "board/board.h"

#include "board/models.h"
#include "devices/smbus_host.h"

namespace board {

namespace {

bool ValidWidth(uint32_t width) { return width == 1 || width == 2 || width == 4; }

// Width 4 is handled apart because shifting a 32-bit value by 32 is undefined in C++. Width 2
// gives (1 << 16) - 1 = 0xFFFF. Callers check ValidWidth first.
uint32_t WidthMask(uint32_t width) { return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

// Packs up to four leading bytes, lowest first, into the value field of a log entry: 12 34 56 78
// in hex becomes 0x78563412. Shorter data leaves the upper bytes zero, and length 0 never touches
// data.
uint32_t FirstBytes(const uint8_t* data, uint32_t length) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < length && i < 4; ++i) v |= uint32_t(data[i]) << (8 * i);
    return v;
}

// Builds the address form that pciReadAddress decodes, so both kinds of PCI access log comparable
// addresses. Bus 0, device 31, function 3, register 0x40 gives 0x80000000 | 0xF800 | 0x300 | 0x40
// = 0x8000FB40. The low two register bits are dropped because accesses are whole dwords.
uint32_t PciAddress(uint32_t bus, uint32_t device, uint32_t function, uint32_t reg) {
    return 0x80000000u | (bus << 16) | (device << 11) | (function << 8) | (reg & 0xFC);
}

}  // namespace

// --- clock ------------------------------------------------------------------

void Board::setClock(ClockFn fn, void* context) {
    clock_ = fn;
    clockContext_ = context;
    // The origin is sampled after the new clock is installed, so it is on the same scale as later
    // readings. Board time then restarts at 0, unfrozen and with no offset.
    origin_ = hostNow();
    frozen_ = false;
    frozenAt_ = 0;
    offset_ = 0;
}

// offset_ is added in both states, so a change to it shows even while the clock is frozen.
uint64_t Board::nowMs() const { return (frozen_ ? frozenAt_ : hostNow() - origin_) + offset_; }

void Board::freezeTime(bool frozen) {
    // Only a real change of state does anything. Freezing twice must not move frozenAt_, and
    // unfreezing a running clock must not rewind it.
    if (frozen && !frozen_) {
        // Stored without offset_, which nowMs() adds itself. With origin 1000, freezing at host
        // time 1500 stores 500; unfreezing at 9000 sets the origin to 8500, so the clock resumes
        // at 500.
        frozenAt_ = hostNow() - origin_;
        frozen_ = true;
    } else if (!frozen && frozen_) {
        // Go on from where the clock stood.
        origin_ = hostNow() - frozenAt_;
        frozen_ = false;
    }
}

void Board::setHostTimer(HostTimerFn fn, void* context) {
    timer_ = fn;
    timerContext_ = context;
}

// Without a timer the millisecond host clock is scaled up, so 3 ms becomes 3000000 ns and the
// result moves in steps of a million. It uses hostNow() and not nowMs(), so freezing and offset_
// have no effect here.
uint64_t Board::hostNanoseconds() const { return timer_ ? timer_(timerContext_) : hostNow() * 1000000u; }

// --- model ------------------------------------------------------------------

void Board::detachAll() {
    // Sized for every table filled to capacity, the 1 being the single flash handler. SMBus hosts
    // need no room of their own, since attachSmbusHost() also puts them in pci_. A new device
    // table must be added to this sum and to the loops below.
    Device* all[kMaxPortDevices + kSmbusBuses * kMaxSmbusDevices + kMaxEcRegions + kMaxPciFunctions +
                kMaxMemoryRegions + 1 + kMaxMsrDevices];
    uint32_t n = 0;
    for (uint32_t i = 0; i < portCount_; ++i) all[n++] = ports_[i];
    for (uint32_t b = 0; b < kSmbusBuses; ++b)
        for (uint32_t i = 0; i < smbusCount_[b]; ++i) all[n++] = smbus_[b][i];
    for (uint32_t i = 0; i < ecRegionCount_; ++i) all[n++] = ecRegions_[i];
    for (uint32_t i = 0; i < pciCount_; ++i) all[n++] = pci_[i];
    for (uint32_t i = 0; i < memoryCount_; ++i) all[n++] = memory_[i];
    if (flash_) all[n++] = flash_;
    for (uint32_t i = 0; i < msrDeviceCount_; ++i) all[n++] = msrDevices_[i];
    // Devices are only unlinked, not deleted, so their storage stays the business of whoever
    // supplied them. The pointers have to be gathered before the counts below are zeroed.
    for (uint32_t i = 0; i < n; ++i) all[i]->board_ = nullptr;

    portCount_ = 0;
    for (uint32_t b = 0; b < kSmbusBuses; ++b) {
        smbusCount_[b] = 0;
        hosts_[b] = nullptr;
    }
    ecRegionCount_ = 0;
    pciCount_ = 0;
    memoryCount_ = 0;
    flash_ = nullptr;
    // Plain MSRs are values held in the board itself, so dropping the count is enough to forget
    // them.
    msrCount_ = 0;
    msrDeviceCount_ = 0;
}

// Switches the board to another model. An unknown type is turned down before anything changes, but
// once the old model is detached there is no way back: if BuildBoardModel fails, type_ already
// holds the new type. The stored flash slots are not among the state reset here.
bool Board::select(uint32_t type) {
    if (!FindBoardModel(type)) return false;
    // Must come before detachAll(), which clears flash_ and would turn this call into a no-op,
    // leaving the old handler unsettled.
    flashSettle(true);
    detachAll();
    clearFaults();
    ecStoreCount_ = 0;
    flashCommand_ = flashParameter_ = flashCount_ = 0;
    clearLog();
    // clearLog() keeps the running total so that entry numbers go on rising; a new model starts
    // numbering from 1 again.
    logTotal_ = 0;
    type_ = type;
    return BuildBoardModel(*this, type);
}

// Last step of each successful attach. The back pointer is set before reset(), so a device can
// already reach its board while resetting. By then it is also in its table, and lookups find it.
void Board::adopt(Device* device) {
    device->board_ = this;
    device->reset();
}

// Adds a port device if its inclusive range fits the 64K port space and overlaps no other. This
// keeps portDevice() unambiguous, as a port has at most one owner. A refused device is left
// untouched and is not reset.
bool Board::attach(PortDevice* device) {
    if (!device || portCount_ == kMaxPortDevices || device->portCount() == 0) return false;
    uint32_t first = device->firstPort();
    uint32_t last = first + device->portCount() - 1;
    if (last > 0xFFFF) return false;
    for (uint32_t i = 0; i < portCount_; ++i) {
        uint32_t f = ports_[i]->firstPort();
        uint32_t l = f + ports_[i]->portCount() - 1;
        // Two inclusive ranges meet when each starts no later than the other ends. With 0x2E to
        // 0x2F taken, a device starting at 0x2F is refused and one starting at 0x30 is accepted.
        if (first <= l && f <= last) return false;  // ranges overlap
    }
    ports_[portCount_++] = device;
    adopt(device);
    return true;
}

bool Board::attach(uint32_t bus, SmbusDevice* device) {
    if (!device || bus >= kSmbusBuses || smbusCount_[bus] == kMaxSmbusDevices) return false;
    // One slave address may be used once per bus; the same address on another bus is no conflict.
    if (smbusDevice(bus, device->address())) return false;
    smbus_[bus][smbusCount_[bus]++] = device;
    adopt(device);
    return true;
}

bool Board::attach(EcRegion* device) {
    if (!device || ecRegionCount_ == kMaxEcRegions || device->addressCount() == 0) return false;
    // Working with the last address rather than the end lets a region reach 0xFFFFFFFF without
    // wrapping. First address 0xFFFFFFF0 with count 0x20 wraps to 0x0F, which the next line
    // catches.
    uint32_t last = device->firstAddress() + (device->addressCount() - 1);
    if (last < device->firstAddress()) return false;
    for (uint32_t i = 0; i < ecRegionCount_; ++i) {
        const EcRegion* r = ecRegions_[i];
        uint32_t l = r->firstAddress() + (r->addressCount() - 1);
        if (device->firstAddress() <= l && r->firstAddress() <= last) return false;
    }
    ecRegions_[ecRegionCount_++] = device;
    adopt(device);
    return true;
}

bool Board::attach(PciFunction* device) {
    if (!device || pciCount_ == kMaxPciFunctions) return false;
    if (pciFunction(device->bus(), device->deviceNumber(), device->functionNumber())) return false;
    pci_[pciCount_++] = device;
    adopt(device);
    return true;
}

bool Board::attach(MemoryRegion* device) {
    if (!device || memoryCount_ == kMaxMemoryRegions || device->size() == 0) return false;
    uint64_t first = device->base();
    // Computed in 64 bits so that a region may end exactly at 4 GiB: base 0xFFFF0000 with size
    // 0x10000 gives 0x100000000, which passes. The ranges here are half-open, hence the strict
    // comparisons in the overlap test.
    uint64_t end = first + device->size();
    if (end > 0x100000000ull) return false;
    for (uint32_t i = 0; i < memoryCount_; ++i) {
        uint64_t f = memory_[i]->base();
        uint64_t e = f + memory_[i]->size();
        if (first < e && f < end) return false;
    }
    memory_[memoryCount_++] = device;
    adopt(device);
    return true;
}

bool Board::attach(EcFlashHandler* device) {
    if (!device || flash_) return false;
    flash_ = device;
    adopt(device);
    return true;
}

bool Board::attach(MsrDevice* device) {
    if (!device || msrDeviceCount_ == kMaxMsrDevices || msrDevice(device->index())) return false;
    msrDevices_[msrDeviceCount_++] = device;
    adopt(device);
    return true;
}

// Registers a host controller twice: as a PCI function, so configuration accesses reach it, and in
// hosts_, so findSmbusBus() can resolve transactions to this bus.
bool Board::attachSmbusHost(uint32_t bus, SmbusHostFunction* host) {
    if (!host || bus >= kSmbusBuses || hosts_[bus]) return false;
    // The bus slot is filled only after the PCI attach succeeds. Otherwise a refused host would
    // stay reachable through hosts_ without being attached.
    if (!attach(static_cast<PciFunction*>(host))) return false;
    hosts_[bus] = host;
    return true;
}

// Adds a register that is just a stored value. The mask marks the bits msrWrite() may change, and
// a mask of 0 makes the register read-only. An index already held by a plain register or an
// MsrDevice is refused.
bool Board::addMsr(uint32_t index, uint64_t value, uint64_t writeMask) {
    if (msrCount_ == kMaxMsrs || findMsr(index) || msrDevice(index)) return false;
    msrs_[msrCount_++] = Msr{index, value, writeMask};
    return true;
}

// --- lookups ----------------------------------------------------------------

PortDevice* Board::portDevice(uint32_t port) const {
    for (uint32_t i = 0; i < portCount_; ++i)
        if (ports_[i]->claims(port)) return ports_[i];
    return nullptr;
}

SmbusDevice* Board::smbusDevice(uint32_t bus, uint8_t slave) const {
    if (bus >= kSmbusBuses) return nullptr;
    // Bit 0 of an SMBus address byte is the read/write flag, so 0xA1 and 0xA0 name the same slave.
    // The device's own address() is not masked, so it must have bit 0 clear to be found.
    slave &= 0xFE;
    for (uint32_t i = 0; i < smbusCount_[bus]; ++i)
        if (smbus_[bus][i]->address() == slave) return smbus_[bus][i];
    return nullptr;
}

EcRegion* Board::ecRegion(uint32_t address) const {
    for (uint32_t i = 0; i < ecRegionCount_; ++i)
        if (ecRegions_[i]->claims(address)) return ecRegions_[i];
    return nullptr;
}

PciFunction* Board::pciFunction(uint32_t bus, uint32_t device, uint32_t function) const {
    for (uint32_t i = 0; i < pciCount_; ++i) {
        PciFunction* f = pci_[i];
        if (f->bus() == bus && f->deviceNumber() == device && f->functionNumber() == function) return f;
    }
    return nullptr;
}

MemoryRegion* Board::memoryRegion(uint32_t address, uint32_t length) const {
    for (uint32_t i = 0; i < memoryCount_; ++i)
        if (memory_[i]->contains(address, length)) return memory_[i];
    return nullptr;
}

MsrDevice* Board::msrDevice(uint32_t index) const {
    for (uint32_t i = 0; i < msrDeviceCount_; ++i)
        if (msrDevices_[i]->index() == index) return msrDevices_[i];
    return nullptr;
}

Board::Msr* Board::findMsr(uint32_t index) {
    for (uint32_t i = 0; i < msrCount_; ++i)
        if (msrs_[i].index == index) return &msrs_[i];
    return nullptr;
}

// Finds the bus whose host currently reports this I/O base and type, or -1. The base is asked of
// the host on each call and not cached, so a changed base takes effect at once.
int Board::findSmbusBus(uint32_t type, uint16_t ioBase) const {
    // A base of 0 never matches, even if a host reports 0.
    if (ioBase == 0) return -1;
    for (uint32_t b = 0; b < kSmbusBuses; ++b)
        if (hosts_[b] && hosts_[b]->ioBase() == ioBase && hosts_[b]->smbusType() == type) return int(b);
    return -1;
}

// --- faults -----------------------------------------------------------------

bool Board::setFault(uint32_t kind, uint32_t address, Fault fault) {
    switch (kind) {
        case BOARD_DEV_PORT:
            if (address > 0xFFFF) return false;
            break;
        case BOARD_DEV_SMBUS: {
            uint32_t bus = address >> 8;
            if (bus >= kSmbusBuses && bus != BOARD_SMBUS_ANY_BUS) return false;
            // Drops the read/write bit so that one entry covers both directions of a slave.
            address &= 0xFFFE;
            break;
        }
        case BOARD_DEV_EC:
            break;
        default:
            return false;
    }
    if (fault != Fault::None && fault != Fault::Refuse && fault != Fault::NoAnswer) return false;
    // At most one entry exists per kind and address: setting a fault again replaces it, and
    // Fault::None removes it.
    for (uint32_t i = 0; i < faultCount_; ++i) {
        if (faults_[i].kind == kind && faults_[i].address == address) {
            if (fault == Fault::None)
                faults_[i] = faults_[--faultCount_];
            else
                faults_[i].fault = fault;
            return true;
        }
    }
    // Clearing a fault that was never set counts as success, and is tested before the capacity so
    // that it also works with a full table.
    if (fault == Fault::None) return true;
    if (faultCount_ == kMaxFaults) return false;
    faults_[faultCount_++] = FaultEntry{kind, address, fault};
    return true;
}

void Board::clearFaults() { faultCount_ = 0; }

Fault Board::faultFor(uint32_t kind, uint32_t address) const {
    for (uint32_t i = 0; i < faultCount_; ++i)
        if (faults_[i].kind == kind && faults_[i].address == address) return faults_[i].fault;
    return Fault::None;
}

// Refuse on any byte wins over no answer.
Fault Board::portFault(uint32_t port, uint32_t width) const {
    Fault result = Fault::None;
    for (uint32_t i = 0; i < width; ++i) {
        Fault f = faultFor(BOARD_DEV_PORT, port + i);
        if (f == Fault::Refuse) return f;
        if (f == Fault::NoAnswer) result = f;
    }
    return result;
}

// A fault set for the specific bus wins over one set for any bus. With NoAnswer on bus 0 and
// Refuse on any bus, the slave gives no answer on bus 0 and refuses on the others.
Fault Board::smbusFault(uint32_t bus, uint8_t slave) const {
    Fault f = faultFor(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(bus, slave));
    return f != Fault::None ? f : faultFor(BOARD_DEV_SMBUS, BOARD_SMBUS_ADDR(BOARD_SMBUS_ANY_BUS, slave));
}

// --- log --------------------------------------------------------------------

void Board::log(uint32_t kind, uint32_t address, uint32_t reg, uint32_t value, uint32_t length, uint32_t width,
                uint32_t result) {
    // Incremented first, so entries are numbered from 1. The number keeps counting when entries
    // are overwritten, which lets a reader notice gaps.
    ++logTotal_;
    // Ring buffer: logNext_ is the slot to write next. Once the buffer is full that slot holds the
    // oldest entry, which is overwritten and counted in logDropped_.
    log_[logNext_] = BoardLogEntry{logTotal_, kind, address, reg, value, length, width, result};
    logNext_ = (logNext_ + 1) % kLogSize;
    if (logCount_ < kLogSize)
        ++logCount_;
    else
        ++logDropped_;
}

// Copies the newest entries, at most max of them, in order from older to newer, and returns how
// many. The log itself is left as it was.
uint32_t Board::readLog(BoardLogEntry* out, uint32_t max) const {
    uint32_t n = max < logCount_ ? max : logCount_;
    // kLogSize is added before subtracting to keep the unsigned sum from going below zero. If
    // kLogSize were 8, logNext_ 2 and logCount_ 5, the oldest entry would be at (2 + 8 - 5) % 8 =
    // 5.
    uint32_t oldest = (logNext_ + kLogSize - logCount_) % kLogSize;
    uint32_t skip = logCount_ - n;
    for (uint32_t i = 0; i < n; ++i) out[i] = log_[(oldest + skip + i) % kLogSize];
    return n;
}

// logNext_ can stay where it is, because readLog() finds the oldest entry from logNext_ and
// logCount_ together.
void Board::clearLog() {
    logCount_ = 0;
    logDropped_ = 0;
}

// --- ports ------------------------------------------------------------------

bool Board::rawPortRead(uint32_t port, uint32_t width, uint32_t* value) {
    PortDevice* d = portDevice(port);
    // Ranges are contiguous, so a device that claims both the first and the last byte owns the
    // whole access and gets it in one piece, at its full width.
    if (d && d->claims(port + width - 1)) return d->read(uint16_t(port), width, value);
    // Spread over several devices or unclaimed bytes (which read 0xFF).
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; ++i) {
        uint8_t b = 0xFF;
        PortDevice* p = portDevice(port + i);
        // An unclaimed byte is no error, but a claiming device that fails ends the whole read.
        // Lower bytes have been read from their devices by then.
        if (p && !p->readByte(uint16_t(port + i), &b)) return false;
        // The lowest port supplies the lowest byte: a two-byte read giving 0x12 from a device and
        // nothing from the next port yields 0xFF12.
        v |= uint32_t(b) << (8 * i);
    }
    *value = v;
    return true;
}

bool Board::rawPortWrite(uint32_t port, uint32_t width, uint32_t value) {
    PortDevice* d = portDevice(port);
    if (d && d->claims(port + width - 1)) return d->write(uint16_t(port), width, value);
    for (uint32_t i = 0; i < width; ++i) {
        PortDevice* p = portDevice(port + i);
        // Bytes go out from the lowest port upwards. If one fails, those already written are not
        // undone. Unclaimed ports swallow their byte.
        if (p && !p->writeByte(uint16_t(port + i), uint8_t(value >> (8 * i)))) return false;
    }
    return true;
}

Status Board::portRead(uint32_t port, uint32_t width, uint32_t* value) {
    // The last byte must stay within 0xFFFF: width 2 is allowed at 0xFFFE but not at 0xFFFF.
    if (!ValidWidth(width) || port > 0x10000 - width) return Status::Invalid;
    Fault f = portFault(port, width);
    if (f == Fault::Refuse) {
        log(IOCMD_PORT_READ, port, 0, 0, 0, width, BOARD_RESULT_FAILED);
        return Status::Failed;
    }
    // An unanswered read still succeeds, as on a real bus, and gives all ones. Only Refuse makes
    // the call fail.
    if (f == Fault::NoAnswer) {
        *value = WidthMask(width);
        log(IOCMD_PORT_READ, port, 0, *value, 0, width, BOARD_RESULT_NO_ANSWER);
        return Status::Ok;
    }
    uint32_t v = 0;
    bool ok = rawPortRead(port, width, &v);
    // The caller's value is set only on success, and trimmed to the width in case a device returns
    // more bits.
    if (ok) *value = v & WidthMask(width);
    log(IOCMD_PORT_READ, port, 0, ok ? *value : 0, 0, width, ok ? BOARD_RESULT_OK : BOARD_RESULT_FAILED);
    return ok ? Status::Ok : Status::Failed;
}

Status Board::portWrite(uint32_t port, uint32_t width, uint32_t value) {
    if (!ValidWidth(width) || port > 0x10000 - width) return Status::Invalid;
    value &= WidthMask(width);
    Fault f = portFault(port, width);
    if (f == Fault::Refuse) {
        log(IOCMD_PORT_WRITE, port, 0, value, 0, width, BOARD_RESULT_FAILED);
        return Status::Failed;
    }
    // The write is lost but reported as Ok, so the caller can't tell; only the log shows that no
    // device got it.
    if (f == Fault::NoAnswer) {
        log(IOCMD_PORT_WRITE, port, 0, value, 0, width, BOARD_RESULT_NO_ANSWER);
        return Status::Ok;
    }
    bool ok = rawPortWrite(port, width, value);
    log(IOCMD_PORT_WRITE, port, 0, value, 0, width, ok ? BOARD_RESULT_OK : BOARD_RESULT_FAILED);
    return ok ? Status::Ok : Status::Failed;
}

// Selects a register through the index port and then reads the data port. In the log, the length
// field carries the data port.
Status Board::indexedRead(uint32_t indexPort, uint32_t dataPort, uint8_t reg, uint8_t* value) {
    if (indexPort > 0xFFFF || dataPort > 0xFFFF) return Status::Invalid;
    // Both ports are checked before either is touched, so a fault on the data port alone also
    // keeps the index register from being changed.
    Fault fi = portFault(indexPort, 1);
    Fault fd = portFault(dataPort, 1);
    if (fi == Fault::Refuse || fd == Fault::Refuse) {
        log(IOCMD_INDEXED_READ, indexPort, reg, 0, dataPort, 1, BOARD_RESULT_FAILED);
        return Status::Failed;
    }
    if (fi == Fault::NoAnswer || fd == Fault::NoAnswer) {
        *value = 0xFF;
        log(IOCMD_INDEXED_READ, indexPort, reg, 0xFF, dataPort, 1, BOARD_RESULT_NO_ANSWER);
        return Status::Ok;
    }
    uint32_t v = 0;
    // The order matters: the index write selects what the data read returns. If the index write
    // fails, the data port is not read.
    bool ok = rawPortWrite(indexPort, 1, reg) && rawPortRead(dataPort, 1, &v);
    if (ok) *value = uint8_t(v);
    log(IOCMD_INDEXED_READ, indexPort, reg, ok ? v & 0xFF : 0, dataPort, 1,
        ok ? BOARD_RESULT_OK : BOARD_RESULT_FAILED);
    return ok ? Status::Ok : Status::Failed;
}

Status Board::indexedWrite(uint32_t indexPort, uint32_t dataPort, uint8_t reg, uint8_t value) {
    if (indexPort > 0xFFFF || dataPort > 0xFFFF) return Status::Invalid;
    Fault fi = portFault(indexPort, 1);
    Fault fd = portFault(dataPort, 1);
    if (fi == Fault::Refuse || fd == Fault::Refuse) {
        log(IOCMD_INDEXED_WRITE, indexPort, reg, value, dataPort, 1, BOARD_RESULT_FAILED);
        return Status::Failed;
    }
    if (fi == Fault::NoAnswer || fd == Fault::NoAnswer) {
        log(IOCMD_INDEXED_WRITE, indexPort, reg, value, dataPort, 1, BOARD_RESULT_NO_ANSWER);
        return Status::Ok;
    }
    bool ok = rawPortWrite(indexPort, 1, reg) && rawPortWrite(dataPort, 1, value);
    log(IOCMD_INDEXED_WRITE, indexPort, reg, value, dataPort, 1, ok ? BOARD_RESULT_OK : BOARD_RESULT_FAILED);
    return ok ? Status::Ok : Status::Failed;
}

// --- PCI --------------------------------------------------------------------

Status Board::pciRead(uint32_t bus, uint32_t device, uint32_t function, uint8_t reg, uint32_t* value) {
    if (bus > 255 || device > 31 || function > 7) return Status::Invalid;
    PciFunction* f = pciFunction(bus, device, function);
    *value = f ? f->readConfig(uint8_t(reg & 0xFC)) : 0xFFFFFFFFu;
    log(IOCMD_PCI_READ, PciAddress(bus, device, function, reg), reg, *value, 0, 4, BOARD_RESULT_OK);
    return Status::Ok;
}

Status Board::pciWrite(uint32_t bus, uint32_t device, uint32_t function, uint8_t reg, uint32_t value) {
    if (bus > 255 || device > 31 || function > 7) return Status::Invalid;
    PciFunction* f = pciFunction(bus, device, function);
    if (f) f->writeConfig(uint8_t(reg & 0xFC), value);
    log(IOCMD_PCI_WRITE, PciAddress(bus, device, function, reg), reg, value, 0, 4, BOARD_RESULT_OK);
    return Status::Ok;
}

// Without bit 31 no configuration cycle happens: reads give all ones.
Status Board::pciReadAddress(uint32_t address, uint32_t* value) {
    PciFunction* f = nullptr;
    if (address & 0x80000000u) f = pciFunction((address >> 16) & 0xFF, (address >> 11) & 31, (address >> 8) & 7);
    *value = f ? f->readConfig(uint8_t(address & 0xFC)) : 0xFFFFFFFFu;
    log(IOCMD_PCI_ADDR_READ, address, address & 0xFF, *value, 0, 4, BOARD_RESULT_OK);
    return Status::Ok;
}

Status Board::pciWriteAddress(uint32_t address, uint32_t value) {
    if (address & 0x80000000u) {
        PciFunction* f = pciFunction((address >> 16) & 0xFF, (address >> 11) & 31, (address >> 8) & 7);
        if (f) f->writeConfig(uint8_t(address & 0xFC), value);
    }
    log(IOCMD_PCI_ADDR_WRITE, address, address & 0xFF, value, 0, 4, BOARD_RESULT_OK);
    return Status::Ok;
}

// --- memory -----------------------------------------------------------------

Status Board::memoryRead(uint32_t address, uint32_t unit, uint32_t count, uint8_t* out, bool biosCopy) {
    uint64_t total = uint64_t(unit) * count;
    if (!ValidWidth(unit) || total == 0 || total > 0xFFFFFFFFull) return Status::Invalid;
    MemoryRegion* r = memoryRegion(address, uint32_t(total));
    if (!r) return Status::Invalid;
    bool ok = r->read(address - r->base(), unit, out, uint32_t(total));
    log(biosCopy ? uint32_t(BOARD_LOG_BIOS_COPY) : uint32_t(IOCMD_MEM_READ), address, 0, ok ? FirstBytes(out, uint32_t(total)) : 0,
        uint32_t(total), unit, ok ? BOARD_RESULT_OK : BOARD_RESULT_FAILED);
    return ok ? Status::Ok : Status::Failed;
}

Status Board::memoryWrite(uint32_t address, uint32_t unit, uint32_t count, const uint8_t* data) {
    uint64_t total = uint64_t(unit) * count;
    if (!ValidWidth(unit) || total == 0 || total > 256) return Status::Invalid;
    MemoryRegion* r = memoryRegion(address, uint32_t(total));
    if (!r) return Status::Invalid;
    bool ok = r->write(address - r->base(), unit, data, uint32_t(total));
    log(IOCMD_MEM_WRITE, address, 0, FirstBytes(data, uint32_t(total)), uint32_t(total), unit,
        ok ? BOARD_RESULT_OK : BOARD_RESULT_FAILED);
    return ok ? Status::Ok : Status::Failed;
}

// --- SMBus ------------------------------------------------------------------

// Resolves the controller and slave of a transaction: the answering device,
// or the result a missing controller, a fault or an absent slave gives.
uint32_t Board::smbusTarget(uint32_t type, uint16_t ioBase, uint8_t slave, uint32_t& where, SmbusDevice*& device) const {
    int bus = findSmbusBus(type, ioBase);
    where = BOARD_SMBUS_ADDR(bus < 0 ? BOARD_SMBUS_ANY_BUS : uint32_t(bus), slave);
    device = nullptr;
    if (bus < 0) return BOARD_RESULT_FAILED;
    Fault f = smbusFault(uint32_t(bus), slave);
    SmbusDevice* d = smbusDevice(uint32_t(bus), slave);
    if (f == Fault::Refuse) return BOARD_RESULT_FAILED;
    if (f == Fault::NoAnswer || !d) return BOARD_RESULT_NO_ACK;
    device = d;
    return BOARD_RESULT_OK;
}

Status Board::smbusRead(uint32_t protocol, uint32_t type, uint16_t ioBase, uint8_t slave, uint8_t command,
                        uint8_t count, uint8_t* out) {
    uint32_t length;
    switch (protocol) {
        case SMBUS_PROTOCOL_BYTE_DATA:
            if (count != 1) return Status::Invalid;
            length = 1;
            break;
        case SMBUS_PROTOCOL_BLOCK:
            if (count == 0) return Status::Invalid;
            length = count;
            break;
        case SMBUS_PROTOCOL_ONE_BYTE:
            length = 1;
            break;
        default:
            return Status::Invalid;
    }
    slave &= 0xFE;
    uint32_t where = 0;
    SmbusDevice* d = nullptr;
    uint32_t result = smbusTarget(type, ioBase, slave, where, d);
    if (result == BOARD_RESULT_OK) {
        bool ok;
        if (protocol == SMBUS_PROTOCOL_BYTE_DATA)
            ok = d->readByteData(command, out);
        else if (protocol == SMBUS_PROTOCOL_BLOCK)
            ok = d->readBlock(command, out, length);
        else
            ok = d->receiveByte(out);
        if (!ok) result = BOARD_RESULT_FAILED;
    }
    bool ok = result == BOARD_RESULT_OK;
    log(IOCMD_SMBUS_READ, where, command, ok ? FirstBytes(out, length) : 0, length, protocol, result);
    return ok ? Status::Ok : Status::Failed;
}

Status Board::smbusWrite(uint32_t protocol, uint32_t type, uint16_t ioBase, uint8_t slave, uint8_t command,
                         uint8_t count, const uint8_t* data) {
    uint32_t length;
    switch (protocol) {
        case SMBUS_PROTOCOL_BYTE_DATA:
            if (count != 1) return Status::Invalid;
            length = 1;
            break;
        case SMBUS_PROTOCOL_BLOCK:
            length = count;
            break;
        case SMBUS_PROTOCOL_ONE_BYTE:
            length = 0;  // the byte sent is the command
            break;
        default:
            return Status::Invalid;
    }
    slave &= 0xFE;
    uint32_t where = 0;
    SmbusDevice* d = nullptr;
    uint32_t result = smbusTarget(type, ioBase, slave, where, d);
    if (result == BOARD_RESULT_OK) {
        bool ok;
        if (protocol == SMBUS_PROTOCOL_BYTE_DATA)
            ok = d->writeByteData(command, data[0]);
        else if (protocol == SMBUS_PROTOCOL_BLOCK)
            ok = d->writeBlock(command, data, length);
        else
            ok = d->sendByte(command);
        if (!ok) result = BOARD_RESULT_FAILED;
    }
    uint32_t value = protocol == SMBUS_PROTOCOL_ONE_BYTE ? command : FirstBytes(data, length);
    log(IOCMD_SMBUS_WRITE, where, command, value, length, protocol, result);
    return result == BOARD_RESULT_OK ? Status::Ok : Status::Failed;
}

// --- embedded controller ----------------------------------------------------

bool Board::rawEcRead(uint32_t address, uint8_t* value) {
    if (EcRegion* r = ecRegion(address)) return r->readByte(address, value);
    *value = 0;
    for (uint32_t i = 0; i < ecStoreCount_; ++i)
        if (ecStore_[i].address == address) *value = ecStore_[i].value;
    return true;
}

bool Board::rawEcWrite(uint32_t address, uint8_t value) {
    if (EcRegion* r = ecRegion(address)) return r->writeByte(address, value);
    for (uint32_t i = 0; i < ecStoreCount_; ++i) {
        if (ecStore_[i].address == address) {
            ecStore_[i].value = value;
            return true;
        }
    }
    if (ecStoreCount_ == kEcStoreSize) return false;
    ecStore_[ecStoreCount_++] = EcCell{address, value};
    return true;
}

Status Board::ecRead(uint32_t address, uint8_t* value) {
    Fault f = faultFor(BOARD_DEV_EC, address);
    if (f == Fault::Refuse) {
        log(IOCMD_EC_READ, address, 0, 0, 1, 1, BOARD_RESULT_FAILED);
        return Status::Failed;
    }
    if (f == Fault::NoAnswer) {
        *value = 0xFF;
        log(IOCMD_EC_READ, address, 0, 0xFF, 1, 1, BOARD_RESULT_NO_ANSWER);
        return Status::Ok;
    }
    uint8_t v = 0;
    bool ok = rawEcRead(address, &v);
    if (ok) *value = v;
    log(IOCMD_EC_READ, address, 0, ok ? v : 0, 1, 1, ok ? BOARD_RESULT_OK : BOARD_RESULT_FAILED);
    return ok ? Status::Ok : Status::Failed;
}

Status Board::ecWrite(uint32_t address, uint8_t value) {
    Fault f = faultFor(BOARD_DEV_EC, address);
    if (f == Fault::Refuse) {
        log(IOCMD_EC_WRITE, address, 0, value, 1, 1, BOARD_RESULT_FAILED);
        return Status::Failed;
    }
    if (f == Fault::NoAnswer) {
        log(IOCMD_EC_WRITE, address, 0, value, 1, 1, BOARD_RESULT_NO_ANSWER);
        return Status::Ok;
    }
    bool ok = rawEcWrite(address, value);
    log(IOCMD_EC_WRITE, address, 0, value, 1, 1, ok ? BOARD_RESULT_OK : BOARD_RESULT_FAILED);
    return ok ? Status::Ok : Status::Failed;
}

Status Board::ecFlash(uint32_t command, uint32_t parameter) {
    flashCommand_ = command;
    flashParameter_ = parameter;
    ++flashCount_;
    bool ok = flash_ ? flash_->command(command, parameter) : true;
    log(IOCMD_EC_FLASH, command, parameter, 0, 0, 0, ok ? BOARD_RESULT_OK : BOARD_RESULT_FAILED);
    return ok ? Status::Ok : Status::Failed;
}

// --- MSRs -------------------------------------------------------------------

Status Board::msrRead(uint32_t index, uint64_t* value) {
    if (MsrDevice* d = msrDevice(index)) {
        uint64_t v = 0;
        bool ok = d->readMsr(&v);
        if (ok) *value = v;
        log(BOARD_LOG_MSR_READ, index, uint32_t(v >> 32), uint32_t(v), 8, 0, ok ? BOARD_RESULT_OK : BOARD_RESULT_FAILED);
        return ok ? Status::Ok : Status::Failed;
    }
    Msr* m = findMsr(index);
    if (m) *value = m->value;
    uint64_t v = m ? m->value : 0;
    log(BOARD_LOG_MSR_READ, index, uint32_t(v >> 32), uint32_t(v), 8, 0, m ? BOARD_RESULT_OK : BOARD_RESULT_FAILED);
    return m ? Status::Ok : Status::Failed;
}

// Unknown and read-only registers refuse the write; bits outside the mask keep their value.
Status Board::msrWrite(uint32_t index, uint64_t value) {
    MsrDevice* d = msrDevice(index);
    Msr* m = d ? nullptr : findMsr(index);
    bool ok = d ? d->writeMsr(value) : m && m->writeMask != 0;
    if (ok && m) m->value = (m->value & ~m->writeMask) | (value & m->writeMask);
    log(BOARD_LOG_MSR_WRITE, index, uint32_t(value >> 32), uint32_t(value), 8, 0,
        ok ? BOARD_RESULT_OK : BOARD_RESULT_FAILED);
    return ok ? Status::Ok : Status::Failed;
}

// --- control side -----------------------------------------------------------

bool Board::deviceGet(uint32_t kind, uint32_t address, uint32_t reg, uint64_t* value) {
    uint32_t v = 0;
    switch (kind) {
        case BOARD_DEV_PORT: {
            if (address > 0xFFFF) return false;
            if (reg == BOARD_REG_BUS) {
                if (!rawPortRead(address, 1, &v)) return false;
                *value = v & 0xFF;
                return true;
            }
            PortDevice* d = portDevice(address);
            if (!d || !d->peek(reg, &v)) return false;
            *value = v;
            return true;
        }
        case BOARD_DEV_SMBUS: {
            SmbusDevice* d = smbusDevice(address >> 8, uint8_t(address));
            if (!d || !d->peek(reg, &v)) return false;
            *value = v;
            return true;
        }
        case BOARD_DEV_EC: {
            EcRegion* r = ecRegion(address);
            if (r) {
                if (!r->peek(address, &v)) return false;
                *value = v & 0xFF;
                return true;
            }
            uint8_t b = 0;
            rawEcRead(address, &b);
            *value = b;
            return true;
        }
        case BOARD_DEV_PCI: {
            PciFunction* f = pciFunction((address >> 16) & 0xFF, (address >> 11) & 31, (address >> 8) & 7);
            if (!f || !f->peek(reg, &v)) return false;
            *value = v;
            return true;
        }
        case BOARD_DEV_MEMORY: {
            MemoryRegion* r = memoryRegion(address, 1);
            if (!r || !r->peek(address - r->base(), &v)) return false;
            *value = v & 0xFF;
            return true;
        }
        case BOARD_DEV_MSR: {
            if (MsrDevice* d = msrDevice(address)) return d->readMsr(value);
            Msr* m = findMsr(address);
            if (!m) return false;
            *value = m->value;
            return true;
        }
        case BOARD_DEV_EC_FLASH:
            if (reg == 0)
                *value = flashCommand_;
            else if (reg == 1)
                *value = flashParameter_;
            else if (reg == 2)
                *value = flashCount_;
            else if (!flash_ || !flash_->peek(reg, &v))
                return false;
            else
                *value = v;
            return true;
        default:
            return false;
    }
}

bool Board::deviceSet(uint32_t kind, uint32_t address, uint32_t reg, uint64_t value) {
    switch (kind) {
        case BOARD_DEV_PORT: {
            if (address > 0xFFFF) return false;
            if (reg == BOARD_REG_BUS) return rawPortWrite(address, 1, uint32_t(value & 0xFF));
            PortDevice* d = portDevice(address);
            return d && d->poke(reg, uint32_t(value));
        }
        case BOARD_DEV_SMBUS: {
            SmbusDevice* d = smbusDevice(address >> 8, uint8_t(address));
            return d && d->poke(reg, uint32_t(value));
        }
        case BOARD_DEV_EC: {
            EcRegion* r = ecRegion(address);
            if (r) return r->poke(address, uint32_t(value & 0xFF));
            return rawEcWrite(address, uint8_t(value));
        }
        case BOARD_DEV_PCI: {
            PciFunction* f = pciFunction((address >> 16) & 0xFF, (address >> 11) & 31, (address >> 8) & 7);
            return f && f->poke(reg, uint32_t(value));
        }
        case BOARD_DEV_MEMORY: {
            MemoryRegion* r = memoryRegion(address, 1);
            return r && r->poke(address - r->base(), uint32_t(value & 0xFF));
        }
        case BOARD_DEV_MSR: {
            if (MsrDevice* d = msrDevice(address)) return d->writeMsr(value);
            Msr* m = findMsr(address);
            if (!m) return false;
            m->value = value;
            return true;
        }
        case BOARD_DEV_EC_FLASH:
            return reg > 2 && flash_ && flash_->poke(reg, uint32_t(value));
        default:
            return false;
    }
}

// --- flash slots --------------------------------------------------------------

bool Board::flashRead(uint32_t slot, uint8_t* out) const {
    if (slot >= BOARD_FLASH_SLOTS) return false;
    const uint8_t* from = flashInverted_ + slot * BOARD_FLASH_SLOT_SIZE;
    for (uint32_t i = 0; i < BOARD_FLASH_SLOT_SIZE; ++i) out[i] = uint8_t(~from[i]);
    return true;
}

bool Board::flashWrite(uint32_t slot, const uint8_t* data) {
    if (slot >= BOARD_FLASH_SLOTS) return false;
    uint8_t* to = flashInverted_ + slot * BOARD_FLASH_SLOT_SIZE;
    for (uint32_t i = 0; i < BOARD_FLASH_SLOT_SIZE; ++i) to[i] = uint8_t(~data[i]);
    ++flashGeneration_;
    return true;
}

void Board::flashSettle(bool all) {
    if (flash_) flash_->settle(all);
}

void Board::flashErase() {
    FillBytes(flashInverted_, 0, sizeof flashInverted_);
    ++flashGeneration_;
}

void Board::flashSave(uint8_t* image) const {
    for (uint32_t i = 0; i < BOARD_FLASH_IMAGE_SIZE; ++i) image[i] = uint8_t(~flashInverted_[i]);
}

bool Board::flashLoad(const uint8_t* image, uint32_t length) {
    if (length != BOARD_FLASH_IMAGE_SIZE) return false;
    for (uint32_t i = 0; i < BOARD_FLASH_IMAGE_SIZE; ++i) flashInverted_[i] = uint8_t(~image[i]);
    ++flashGeneration_;
    return true;
}

}  // namespace board
