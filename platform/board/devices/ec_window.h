// A chip whose registers lie scattered over the embedded controller's RAM
// claims only those addresses: one EcWindow per stretch, all handing their
// accesses to the chip (an EcBank). Each window's reset resets the chip, so
// the chip must tolerate being reset once per window.
#pragma once

#include <stdint.h>

#include "board/device.h"

namespace board {

class EcBank {
public:
    virtual void bankReset() = 0;
    virtual bool bankRead(uint32_t address, uint8_t* value) = 0;
    virtual bool bankWrite(uint32_t address, uint8_t value) = 0;
    virtual bool bankPeek(uint32_t address, uint32_t* value) = 0;
    virtual bool bankPoke(uint32_t address, uint32_t value) = 0;

protected:
    ~EcBank() = default;
};

class EcWindow : public EcRegion {
public:
    constexpr EcWindow(const char* name, EcBank* bank, uint32_t first, uint32_t count)
        : EcRegion(name, first, count), bank_(bank) {}

    void reset() override { bank_->bankReset(); }
    bool readByte(uint32_t address, uint8_t* value) override { return bank_->bankRead(address, value); }
    bool writeByte(uint32_t address, uint8_t value) override { return bank_->bankWrite(address, value); }
    bool peek(uint32_t address, uint32_t* value) override { return claims(address) && bank_->bankPeek(address, value); }
    bool poke(uint32_t address, uint32_t value) override { return claims(address) && bank_->bankPoke(address, value); }
    // The chip behind the window (tests reach its outputs through it).
    EcBank* bank() const { return bank_; }

private:
    EcBank* bank_;
};

}  // namespace board
