#include "transfer/window_observer.h"

#include "dialog/backend_choice.h"
#include "dialog/message_box.h"

namespace kesta::transfer {

void WindowObserver::send(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
    platform::window::send_message(window_, {message, wparam, lparam});
}

void WindowObserver::total_known(std::uint32_t total) {
    if (on_total_) on_total_(total);
}

void WindowObserver::warn(const char* text, const char* caption) {
    platform::dialog::message_box(*platform::dialog::ui_backend(), text, caption);
}

}  // namespace kesta::transfer
