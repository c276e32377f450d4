/*
 * Serves a PCI configuration space from 64 dwords and a parallel table of writable bits. reset()
 * fills both from the configured description, bus writes change only the bits the table allows,
 * and poke() bypasses it.
 */
#include "devices/pci_config_function.h"

namespace board {

void PciConfigFunction::reset() {
    for (uint32_t i = 0; i < 64; ++i) {
        config_[i] = 0;
        writable_[i] = 0;
    }
    // Without a description the space stays zero and ignores bus writes.
    if (!init_) return;
    config_[0] = uint32_t(init_->vendor) | (uint32_t(init_->device) << 16);
    // Command: I/O, memory and bus master enabled and changeable; status reads 0x0280.
    config_[1] = 0x02800007u;
    writable_[1] = 0x000007FFu;
    config_[2] = (init_->classCode << 8) | init_->revision;
    config_[3] = uint32_t(init_->headerType) << 16;
    writable_[3] = 0x0000FF00u;  // latency timer
    config_[11] = uint32_t(init_->vendor) | (0x5000u << 16);  // subsystem ids
    // Runs last so that an entry can override the defaults above, write mask included; of
    // duplicate entries the later one wins.
    for (uint32_t i = 0; i < init_->regCount; ++i) {
        const PciRegInit& r = init_->regs[i];
        config_[r.reg >> 2] = r.value;
        writable_[r.reg >> 2] = r.writeMask;
    }
}

uint32_t PciConfigFunction::readConfig(uint8_t reg) { return config_[reg >> 2]; }

void PciConfigFunction::writeConfig(uint8_t reg, uint32_t value) {
    uint32_t i = reg >> 2;
    // Writing 0xFFFFFFFF to a command dword of 0x02800007 with mask 0x7FF gives 0x028007FF: the
    // status half is kept.
    config_[i] = (config_[i] & ~writable_[i]) | (value & writable_[i]);
}

bool PciConfigFunction::peek(uint32_t reg, uint32_t* value) {
    if (reg > 0xFF) return false;
    *value = config_[reg >> 2];
    return true;
}

bool PciConfigFunction::poke(uint32_t reg, uint32_t value) {
    if (reg > 0xFF) return false;
    config_[reg >> 2] = value;
    return true;
}

}  // namespace board
