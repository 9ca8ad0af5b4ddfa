#include "library_state.h"

namespace kesta {

LibraryState& library() {
    static LibraryState state;
    return state;
}

void LibraryState::reset() {
    port::forget_backend();
    port_table.reset();
    cancel_word.clear();
    progress_listener.reset();
    error_stores.reset();
    error_text.fill('\0');
    ui_name_text.clear();
    refusal_text.clear();
    handles.clear();
    map_states.reset();
    legacy::reset_records();
    batch.reset();
    record_pages.reset();
}

}  // namespace kesta
