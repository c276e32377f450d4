// SMBus controller type codes: what GetSMBusType reports, what the panel
// publishes in SmbusInfo.type, and what every SMBus request carries at +8.
// The stand-in driver picks the host controller's register protocol by it.
#pragma once

#include <stdint.h>

enum : uint32_t {
    SMBUS_TYPE_NONE = 0,   // no SMBus host controller (class 0x0C05) found on bus 0
    SMBUS_TYPE_INTEL = 1,  // controller 0 is an Intel (vendor 0x8086) host controller
    SMBUS_TYPE_OTHER = 2,  // controller 0 is of any other vendor
};

// PCI identification of an SMBus host controller function.
enum : uint32_t {
    SMBUS_PCI_CLASS = 0x0C05,     // base class 0x0C (serial bus), subclass 0x05 (SMBus)
    SMBUS_PCI_BASE_BAR = 0x20,    // BAR4: the controller's I/O base
    SMBUS_PCI_VENDOR_INTEL = 0x8086,
};
