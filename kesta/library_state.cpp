#include "library_state.h"

#include "errors/error_stores.h"
#include "legacy/legacy_state.h"
#include "link/break_request.h"
#include "port/port_table.h"

namespace kesta {

void reset_library_state() {
    errors::reset_stores();
    port::reset_port_table();
    link::clear_pending_break();
    legacy::reset_records();
}

}  // namespace kesta
