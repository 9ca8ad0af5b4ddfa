/*
 * Gives C callers windows whose messages are answered by their own callback. Create wraps the
 * callback and its context in a handler, and send_message delivers to a window by handle. Handles
 * cross the C boundary as opaque KestaWindow pointers, converted only by the two helpers.
 */
#include "errors/export_guard.h"
#include "kesta/kesta_ext.h"
#include "window/window.h"

namespace errors = kesta::errors;

namespace {

platform::window::Handle handle_of(KestaWindow* window) { return reinterpret_cast<platform::window::Handle>(window); }

KestaWindow* window_of(platform::window::Handle handle) { return reinterpret_cast<KestaWindow*>(handle); }

}  // namespace

extern "C" {

KESTA_API KestaWindow* kesta_ext_create_window(KestaWindowProc proc, void* context) {
    return errors::guarded(__func__, errors::Store::none, nullptr, [&]() -> KestaWindow* {
        if (proc == nullptr) return nullptr;
        // The handler keeps context as a bare pointer, so its target must outlive the window. The
        // callback's return value becomes the handler's answer to the message.
        return window_of(platform::window::create_window(
            [proc, context](platform::window::Handle self, const platform::window::Message& message) {
                return proc(context, window_of(self), message.id, message.wparam, message.lparam);
            }));
    });
}

KESTA_API void kesta_ext_destroy_window(KestaWindow* window) {
    errors::guarded(__func__, errors::Store::none, [&]() {
        platform::window::destroy_window(handle_of(window));
    });
}

KESTA_API intptr_t kesta_ext_send_message(KestaWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return errors::guarded(__func__, errors::Store::none, 0, [&]() -> intptr_t {
        return platform::window::send_message(handle_of(window), {message, wparam, lparam});
    });
}

}  // extern "C"
