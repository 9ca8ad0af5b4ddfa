#pragma once
// The docking station's lines replaced by its byte face, for fuzz targets that
// run whole directory operations thousands of times a second. Linked in place
// of the library's wire (memory_wire.cpp defines every symbol wire.cpp does),
// so the exchanges, block commands and directory code above the lines are the
// library's own; only the nibble-by-nibble handshakes are left out.

#include "legacy_station.h"

namespace fuzz_support {

// The station every wire reaches from now on (none: every handshake fails).
void connect_wire(sim::LegacyStation* station);

}  // namespace fuzz_support
