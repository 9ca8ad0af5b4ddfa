#pragma once

namespace kesta {

// Puts every library-wide record (error stores, port table, pending break,
// the older player's open table and error word; its devices are freed)
// back to its state at load, so tests start from a known library.
void reset_library_state();

}  // namespace kesta
