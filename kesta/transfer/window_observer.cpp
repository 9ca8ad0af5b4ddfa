/*
 * Passes a transfer's messages on to the window handle it was built with, and shows warnings
 * through the dialog backend in use at that moment.
 */
#include "transfer/window_observer.h"

#include "dialog/backend_choice.h"
#include "dialog/message_box.h"

namespace kesta::transfer {

void warn_in_message_box(const char* text, const char* caption) {
    platform::dialog::message_box(*platform::dialog::ui_backend(), text, caption);
}

void WindowObserver::send(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
    platform::window::send_message(window_, {message, wparam, lparam});
}

}  // namespace kesta::transfer
