/*
 * Lets a C caller choose the dialog backend, and read or press the controls of a dialog it was
 * handed. The opaque KestaDialog pointer is a Dialog underneath, cast in both directions here. A
 * headless script receives that pointer and can pass it to the dialog calls, which look controls
 * up by id. Every body runs inside the export guard.
 */
#include "dialog/backend_choice.h"
#include "dialog/dialog.h"
#include "dialog/headless_backend.h"
#include "errors/export_guard.h"
#include "ui/ui_records.h"
#include "kesta/kesta_ext.h"

#include <algorithm>
#include <cstring>

namespace errors = kesta::errors;

namespace {

using platform::dialog::ControlState;
using platform::dialog::Dialog;

// Dereferences without a check, so callers test for null first.
const Dialog& dialog_of(const KestaDialog* dialog) { return *reinterpret_cast<const Dialog*>(dialog); }

// Gives null for a null dialog as well as for an unknown id, so callers need one test. The pointer
// refers into the dialog's own control list and is not a copy.
const ControlState* control_of(const KestaDialog* dialog, int32_t id) {
    if (dialog == nullptr) return nullptr;
    const auto& controls = dialog_of(dialog).controls();
    const auto found =
        std::find_if(controls.begin(), controls.end(), [id](const ControlState& c) { return c.layout->id == id; });
    return found == controls.end() ? nullptr : &*found;
}

}  // namespace

extern "C" {

KESTA_API int32_t kesta_ext_use_ui(const char* name) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        if (name == nullptr) return 0;
        std::shared_ptr<platform::dialog::Backend> backend = platform::dialog::make_backend(name);
        // A name that yields no backend returns 0 and leaves the current one in place.
        if (backend == nullptr) return 0;
        platform::dialog::set_ui_backend(std::move(backend));
        return 1;
    });
}

KESTA_API void kesta_ext_use_headless_script(KestaDialogScript script, void* context) {
    errors::guarded(__func__, errors::Store::none, [&]() {
        platform::dialog::HeadlessBackend::Script run;
        if (script != nullptr) {
            // The script and context pointers are captured by value, so what context points to
            // must stay valid for as long as this backend can run the script. A null script leaves
            // the function empty.
            run = [script, context](Dialog& dialog) { script(context, reinterpret_cast<KestaDialog*>(&dialog)); };
        }
        platform::dialog::set_ui_backend(std::make_shared<platform::dialog::HeadlessBackend>(std::move(run)));
    });
}

KESTA_API const char* kesta_ext_ui_name(void) {
    return errors::guarded(__func__, errors::Store::none, "", [&]() -> const char* {
        // Kept in the library so that the pointer stays good for the caller.
        std::string& name = kesta::ui::ui_name_text();
        // Overwriting the shared string can invalidate a pointer returned by an earlier call, so a
        // caller that needs the name longer copies it.
        name = platform::dialog::ui_backend()->name();
        return name.c_str();
    });
}

KESTA_API int32_t kesta_ext_dialog_id(const KestaDialog* dialog) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        return dialog == nullptr ? 0 : dialog_of(dialog).layout().id;
    });
}

KESTA_API int32_t kesta_ext_dialog_text(const KestaDialog* dialog, int32_t control, char* text, uint32_t size) {
    return errors::guarded(__func__, errors::Store::none, -1, [&]() -> int32_t {
        const ControlState* state = control_of(dialog, control);
        // -1 tells a missing control from one whose text is empty, which gives 0.
        if (state == nullptr) return -1;
        if (text != nullptr && size > 0) {
            // One byte is held back for the terminating zero. "Hello" with a size of 4 copies
            // "Hel" and still returns 5.
            const std::size_t copied = std::min<std::size_t>(state->text.size(), size - 1);
            std::memcpy(text, state->text.data(), copied);
            text[copied] = '\0';
        }
        // The full length comes back even when the text was cut or no buffer was given, so a
        // caller can ask first and then allocate that length plus one.
        return static_cast<int32_t>(state->text.size());
    });
}

KESTA_API int32_t kesta_ext_dialog_state(const KestaDialog* dialog, int32_t control, KestaControlState* state) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        const ControlState* found = control_of(dialog, control);
        // On failure the caller's record is left untouched.
        if (found == nullptr || state == nullptr) return 0;
        *state = {.kind = static_cast<int32_t>(found->layout->kind),
                  .enabled = found->enabled ? 1 : 0,
                  .visible = found->visible ? 1 : 0,
                  .range_low = found->range_low,
                  .range_high = found->range_high,
                  .position = found->position,
                  .selection = found->selection};
        return 1;
    });
}

KESTA_API int32_t kesta_ext_dialog_press(KestaDialog* dialog, int32_t control) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> int32_t {
        if (dialog == nullptr) return 0;
        return reinterpret_cast<Dialog*>(dialog)->press(control) ? 1 : 0;
    });
}

}  // extern "C"
