#pragma once
// What the kernel's parport driver says about the ports it found, read from
// /proc/sys/dev/parport/parportN: where each port's registers sit, what it
// can do, and which driver holds it now. Both real backends take their ports
// from here, so a port on an add-in card (PCIe cards sit wherever the
// firmware put them, 0xd010 say) is found like the one on the mainboard.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ParportEntry {
    unsigned number = 0;          // N of parportN, which is also /dev/parportN
    std::uint16_t base = 0;       // the data register; 0 for a port with no I/O base
    std::uint16_t second_base = 0;  // the ECP block (its ECR at +2); 0 when it has none
    bool tristate = false;        // the data lines can turn to input
    bool ecp = false;

    // A port with no I/O base is a USB printer adapter: the kernel talks to
    // it in packets, so its lines cannot be driven one by one.
    bool usb_adapter() const { return base == 0; }
    // Where the extended control register answers, or 0 when it has none.
    std::uint16_t ecr() const { return second_base == 0 ? 0 : static_cast<std::uint16_t>(second_base + 2); }
};

// Every parportN under `proc_root` whose base-addr can be read, in number
// order. A missing root (parport not loaded) gives none.
std::vector<ParportEntry> list_parports(const std::string& proc_root);

// The device that holds parportN now, from devices/active: "" when it reads
// "none" or cannot be read, else the holder's name ("lp0", "ppdev0", ...).
std::string active_holder(const std::string& proc_root, unsigned number);

// N of a name "parportN" (the kernel's and /dev's); false for any other name.
bool parport_number(const std::string& name, unsigned& number);

// "0x378"
std::string hex_address(unsigned value);

}  // namespace platform
