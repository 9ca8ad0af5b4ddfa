#pragma once
// Running a dialog modally on the calling thread. The loop waits for the
// thread's messages (sent from other threads, message_queue.h) and for the
// backend's input at once, runs them, and lets the backend update the
// surface, until the dialog procedure ends the dialog; the result it gave is
// returned. The procedure first gets msg_init_dialog, last msg_destroy.

#include "dialog/backend.h"
#include "dialog/dialog.h"

#include <cstdint>

namespace platform::dialog {

std::intptr_t run_modal(const DialogTemplate& layout, DialogProcedure procedure, Backend& backend);

}  // namespace platform::dialog
