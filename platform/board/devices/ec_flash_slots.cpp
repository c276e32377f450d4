/*
 * Runs the slot firmware without a timer: command() only records a deadline for a copy or commit,
 * and settle() carries out what has come due. The command, host access and control-register read
 * paths call settle() first, so they see the state as of the current board time. A store passes
 * from window_ through commitData_ to flash, and a copy goes from flash straight into window_.
 */
#include "devices/ec_flash_slots.h"

#include "board/board.h"

namespace board {

int EcFlashSlots::SlotOfAddress(uint32_t address) {
    // The upper bound comes first because the unsigned subtraction below would wrap. 0x7D000 gives
    // slot 2, while 0x77000 gives 8 and is refused.
    if (address > BOARD_FLASH_FIRST_ADDRESS || (address & 0xFFF) != 0) return -1;
    uint32_t n = (BOARD_FLASH_FIRST_ADDRESS - address) >> 12;
    return n < BOARD_FLASH_SLOTS ? int(n) : -1;
}

// A commit still pending is discarded, so its slot keeps the old bytes. Delays and faults return
// to their defaults too.
void EcFlashSlots::reset() {
    FillBytes(window_, 0, sizeof window_);
    status_ = BOARD_FLASH_STATUS_PATTERN;
    armed_ = 0;
    copyPending_ = false;
    copySlot_ = 0;
    copyAt_ = 0;
    commitPending_ = false;
    commitDropped_ = false;
    commitSlot_ = 0;
    commitAt_ = 0;
    FillBytes(commitData_, 0, sizeof commitData_);
    copyMs_ = kDefaultCopyMs;
    commitMs_ = kDefaultCommitMs;
    faults_ = 0;
    faultSlots_ = 0;
}

uint64_t EcFlashSlots::now() const { return board() ? board()->nowMs() : 0; }

// With `all` set, a pending commit finishes ahead of its deadline; a copy still waits for its own.
void EcFlashSlots::settle(bool all) {
    if (!board()) return;
    uint64_t t = now();
    // A copy taken during a commit is due after it, so the commit goes first.
    if (commitPending_ && (all || t >= commitAt_)) {
        // A dropped commit stays busy for the full delay and just skips the write.
        if (!commitDropped_) board()->flashWrite(uint32_t(commitSlot_), commitData_);
        commitPending_ = false;
    }
    // A commit taken after the copy can still be running when the copy comes due, and then the
    // copy waits for it.
    if (copyPending_ && t >= copyAt_ && !commitPending_) {
        board()->flashRead(uint32_t(copySlot_), window_);
        status_ |= BOARD_FLASH_COPY_DONE;
        copyPending_ = false;
    }
}

// An empty slot mask applies the fault to every slot; otherwise bit n selects slot n, so 0x05 hits
// slots 0 and 2.
bool EcFlashSlots::faulted(uint32_t fault, int slot) const {
    if (!(faults_ & fault)) return false;
    return faultSlots_ == 0 || (slot >= 0 && (faultSlots_ >> slot) & 1u);
}

bool EcFlashSlots::command(uint32_t command, uint32_t parameter) {
    settle(false);
    int slot = SlotOfAddress(parameter);
    if (slot < 0 || faulted(BOARD_FLASH_FAULT_REFUSE, slot)) return false;
    uint64_t t = now();
    switch (command) {
        // Under the no-flag fault the command is accepted, yet nothing is copied and any earlier
        // pending copy is cancelled.
        case BOARD_FLASH_CMD_COPY:
            // Bit 5 stays as it is: clearing it is the host's part.
            copyPending_ = !faulted(BOARD_FLASH_FAULT_NO_FLAG, slot);
            copySlot_ = slot;
            // With the default delays, a commit taken at 0 ends at 40, so a copy requested at 10
            // is due at 45 rather than 15.
            copyAt_ = (commitPending_ && commitAt_ > t ? commitAt_ : t) + copyMs_;
            return true;
        case BOARD_FLASH_CMD_ARM:
            armed_ = parameter;
            return true;
        case BOARD_FLASH_CMD_STORE:
            // A refusal here leaves the slot armed, so the same store can be repeated once the
            // commit is over.
            if (armed_ != parameter || commitPending_) return false;
            armed_ = 0;
            // The snapshot lets the host change the window during the commit without affecting
            // what reaches the slot.
            CopyBytes(commitData_, window_, sizeof commitData_);
            commitDropped_ = faulted(BOARD_FLASH_FAULT_DROP, slot);
            commitSlot_ = slot;
            commitAt_ = t + commitMs_;
            commitPending_ = true;
            return true;
        default:
            return false;
    }
}

bool EcFlashSlots::ramRead(uint32_t address, uint8_t* value) {
    settle(false);
    return ramPeek(address, value);
}

bool EcFlashSlots::ramWrite(uint32_t address, uint8_t value) {
    settle(false);
    // With the copy-done bit masked out on both sides, that bit is the only one a host write can
    // change.
    if (address == BOARD_FLASH_STATUS &&
        (value & ~BOARD_FLASH_COPY_DONE) != (BOARD_FLASH_STATUS_PATTERN & ~BOARD_FLASH_COPY_DONE))
        return false;
    return ramPoke(address, value);
}

bool EcFlashSlots::ramPeek(uint32_t address, uint8_t* value) {
    if (address == BOARD_FLASH_STATUS) {
        *value = status_;
        return true;
    }
    // One unsigned comparison checks both ends: an address below the window wraps to a huge
    // offset.
    if (address - BOARD_FLASH_WINDOW >= BOARD_FLASH_SLOT_SIZE) return false;
    *value = window_[address - BOARD_FLASH_WINDOW];
    return true;
}

// Stores any status value, since the pattern check is made in ramWrite().
bool EcFlashSlots::ramPoke(uint32_t address, uint8_t value) {
    if (address == BOARD_FLASH_STATUS) {
        status_ = value;
        return true;
    }
    if (address - BOARD_FLASH_WINDOW >= BOARD_FLASH_SLOT_SIZE) return false;
    window_[address - BOARD_FLASH_WINDOW] = value;
    return true;
}

// Settling first keeps the busy register from reporting a commit whose time has passed.
bool EcFlashSlots::peek(uint32_t reg, uint32_t* value) {
    settle(false);
    switch (reg) {
        case BOARD_FLASH_REG_COPY_MS:
            *value = copyMs_;
            return true;
        case BOARD_FLASH_REG_COMMIT_MS:
            *value = commitMs_;
            return true;
        case BOARD_FLASH_REG_FAULT:
            *value = faults_;
            return true;
        case BOARD_FLASH_REG_FAULT_SLOTS:
            *value = faultSlots_;
            return true;
        case BOARD_FLASH_REG_ARMED:
            *value = armed_;
            return true;
        case BOARD_FLASH_REG_BUSY:
            *value = commitPending_ ? 1u : 0u;
            return true;
        default:
            return false;
    }
}

// The armed and busy registers cannot be set. A new delay applies to later commands, as pending
// deadlines are already fixed.
bool EcFlashSlots::poke(uint32_t reg, uint32_t value) {
    switch (reg) {
        case BOARD_FLASH_REG_COPY_MS:
            copyMs_ = value;
            return true;
        case BOARD_FLASH_REG_COMMIT_MS:
            commitMs_ = value;
            return true;
        case BOARD_FLASH_REG_FAULT:
            if (value & ~uint32_t(BOARD_FLASH_FAULT_NO_FLAG | BOARD_FLASH_FAULT_DROP | BOARD_FLASH_FAULT_REFUSE))
                return false;
            faults_ = value;
            return true;
        case BOARD_FLASH_REG_FAULT_SLOTS:
            // With eight slots, a mask of 0x100 or above names a slot that does not exist.
            if (value >> BOARD_FLASH_SLOTS) return false;
            faultSlots_ = value;
            return true;
        default:
            return false;
    }
}

// Goes through ramRead(), so due work is settled first, whereas poke() below writes directly
// without settling.
bool EcFlashRam::peek(uint32_t address, uint32_t* value) {
    uint8_t b = 0;
    if (!claims(address) || !firmware_->ramRead(address, &b)) return false;
    *value = b;
    return true;
}

bool EcFlashRam::poke(uint32_t address, uint32_t value) {
    return claims(address) && firmware_->ramPoke(address, uint8_t(value));
}

}  // namespace board
