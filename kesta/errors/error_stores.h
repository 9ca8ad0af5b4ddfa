#pragma once
// The library-wide last-error stores. Device records carry a store of their
// own. None is locked: each holds whatever was written last by any thread.

#include <cstdint>

namespace kesta::errors {

void set_y25_library_error(std::int32_t error);  // kept as a signed 16-bit value
std::int32_t y25_library_error();

void set_shared_error(std::int32_t error);
std::int32_t take_shared_error();  // reads and clears

void reset_stores();

}  // namespace kesta::errors
