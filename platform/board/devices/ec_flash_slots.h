// The embedded controller's flash-slot firmware: eight 256-byte profile
// slots in the BIOS flash (the board's flash memory, see Board::flashRead),
// reached through EC RAM:
//   0x200-0x2FF  the window a slot is copied into and stored from
//   0xCF0        status: bit 5 "copy done"; the other bits are a fixed
//                pattern, and a write that changes them is refused
// Commands on the flash-slot entry, parameter = a slot's flash address
// (0x7F000 - n * 0x1000):
//   3  copies the slot into the window and then sets bit 5, once the copy
//      delay has passed; it never clears bit 5 (only the host does), so a
//      bit left set is still set while the copy runs. A later 3 replaces a
//      copy still running.
//   1  arms the slot for a store
//   2  on the armed address: takes the window and commits it to the slot,
//      which keeps its old bytes until the commit delay has passed. One
//      commit at a time: another 2 meanwhile is refused.
// The EC RAM keeps answering during a commit; a 3 taken meanwhile starts
// copying when the commit is done. Other commands, other addresses and 2
// without 1 are refused. The delays run on board time; faults
// (BOARD_FLASH_FAULT_*) and delays are set through the control registers
// BOARD_FLASH_REG_*.
//
// The window and the status register are two EC RAM regions that forward
// to the firmware object (EcFlashRam below).
#pragma once

#include <stdint.h>

#include "board/device.h"
#include "board_control.h"

namespace board {

class EcFlashSlots : public EcFlashHandler {
public:
    static constexpr uint32_t kDefaultCopyMs = 5;
    static constexpr uint32_t kDefaultCommitMs = 40;

    constexpr explicit EcFlashSlots(const char* name) : EcFlashHandler(name) {}

    void reset() override;
    bool command(uint32_t command, uint32_t parameter) override;
    void settle(bool all) override;
    bool peek(uint32_t reg, uint32_t* value) override;
    bool poke(uint32_t reg, uint32_t value) override;

    // EC RAM of the window and the status register.
    bool ramRead(uint32_t address, uint8_t* value);
    bool ramWrite(uint32_t address, uint8_t value);
    bool ramPeek(uint32_t address, uint8_t* value);
    bool ramPoke(uint32_t address, uint8_t value);

    // Slot index of a flash address, -1 for any other address.
    static int SlotOfAddress(uint32_t address);

private:
    uint64_t now() const;
    bool faulted(uint32_t fault, int slot) const;

    uint8_t window_[BOARD_FLASH_SLOT_SIZE] = {};
    uint8_t status_ = BOARD_FLASH_STATUS_PATTERN;
    uint32_t armed_ = 0;        // flash address armed by command 1
    bool copyPending_ = false;  // command 3 taken, copy not yet done
    int copySlot_ = 0;
    uint64_t copyAt_ = 0;       // board time the pending copy is done
    bool commitPending_ = false;  // command 2 taken, the slot not yet written
    bool commitDropped_ = false;  // ... and it will keep its bytes
    int commitSlot_ = 0;
    uint64_t commitAt_ = 0;     // board time the pending commit is done
    uint8_t commitData_[BOARD_FLASH_SLOT_SIZE] = {};
    uint32_t copyMs_ = kDefaultCopyMs;
    uint32_t commitMs_ = kDefaultCommitMs;
    uint32_t faults_ = 0;
    uint32_t faultSlots_ = 0;
};

// A stretch of EC RAM served by the slot firmware.
class EcFlashRam : public EcRegion {
public:
    constexpr EcFlashRam(const char* name, EcFlashSlots* firmware, uint32_t first, uint32_t count)
        : EcRegion(name, first, count), firmware_(firmware) {}

    bool readByte(uint32_t address, uint8_t* value) override { return firmware_->ramRead(address, value); }
    bool writeByte(uint32_t address, uint8_t value) override { return firmware_->ramWrite(address, value); }
    bool peek(uint32_t address, uint32_t* value) override;
    bool poke(uint32_t address, uint32_t value) override;

private:
    EcFlashSlots* firmware_;
};

}  // namespace board
