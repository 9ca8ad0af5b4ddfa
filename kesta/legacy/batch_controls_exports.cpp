// The controls of the docking station's batch dialog a host reads to follow a
// batch (its own progress line, a script): the same numbers the dialog has.
#include "kesta/kesta_ext.h"
#include "resources/dialog_ids.h"

KESTA_API void kesta_ext_batch_dialog_controls(KestaBatchControls* controls) {
    if (controls == nullptr) return;
    controls->batch_bar = kesta::resources::batch_ids.batch_bar;
    controls->file_bar = kesta::resources::batch_ids.file_bar;
    controls->file_text = kesta::resources::batch_ids.file_text;
    controls->cancel_button = kesta::resources::cancel_button;
}
