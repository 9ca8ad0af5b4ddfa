#pragma once

namespace kesta {

// Puts every library-wide record (error stores, port table, pending break)
// back to its state at load, so tests start from a known library.
void reset_library_state();

}  // namespace kesta
