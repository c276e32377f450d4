// An SMBus host controller function (class 0x0C05): BAR4 holds its I/O base.
// Requests name a controller by that base and by the type code that its
// vendor gives (smbus_types.h).
#pragma once

#include <stdint.h>

#include "devices/pci_config_function.h"
#include "smbus_types.h"

namespace board {

class SmbusHostFunction : public PciConfigFunction {
public:
    constexpr SmbusHostFunction(const char* name, uint8_t bus, uint8_t device, uint8_t function)
        : PciConfigFunction(name, bus, device, function) {}

    uint16_t ioBase() { return uint16_t(readConfig(SMBUS_PCI_BASE_BAR) & 0xFFFCu); }
    uint32_t smbusType() const { return vendor() == SMBUS_PCI_VENDOR_INTEL ? SMBUS_TYPE_INTEL : SMBUS_TYPE_OTHER; }
};

}  // namespace board
