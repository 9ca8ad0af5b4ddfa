/*
 * Owns the single process-wide record and hands out references to its parts, so that each folder's
 * code works on shared state without knowing the whole. The accessors add no locking of their own;
 * a caller follows the rule of the part it reaches.
 */
#include "library_state.h"

#include "ui/ui_records.h"

namespace kesta {

// Built on the first call; C++ makes that construction happen once even when threads arrive
// together.
LibraryState& library() {
    static LibraryState state;
    return state;
}

// Each folder's way to its own records.
namespace port {
BackendSlot& backend_slot() { return library().backend; }
PortTable& port_table() { return library().port_table; }
ClaimRecords& claim_records() { return library().port_claims; }
std::string& refusal_text() { return library().refusal_text; }
}  // namespace port
namespace errors {
ErrorStores& stores() { return library().error_stores; }
std::array<char, 256>& error_text_buffer() { return library().error_text; }
}  // namespace errors
namespace ui {
std::string& ui_name_text() { return library().ui_name_text; }
}  // namespace ui
namespace link {
HandleRegistry& handles() { return library().handles; }
}  // namespace link
namespace legacy {
LibraryRecords& records() { return library().legacy; }
BatchRecord& batch_record() { return library().batch; }
}  // namespace legacy
namespace media {
MapStates& map_states() { return library().map_states; }
RecordPages& record_pages() { return library().record_pages; }
}  // namespace media
namespace copy {
CancelWord& cancel_word() { return library().cancel_word; }
ProgressListenerSlot& progress_listener_slot() { return library().progress_listener; }
}  // namespace copy

// Members are put back in place and the record itself is never replaced, so references handed out
// by the accessors still refer to the same objects afterwards.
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
