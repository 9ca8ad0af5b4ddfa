/*
 * Settles on one dialog backend at the first call of ui_backend() and keeps it in chosen, which is
 * read and written under choice_lock. The environment decides through from_environment(), which
 * uses make_backend() for a name given in KESTA_UI.
 */
#include "dialog/backend_choice.h"

#include "debug/debug_sink.h"
#include "dialog/headless_backend.h"
#include "dialog/tty/tty_backend.h"
#include "dialog/window_backend.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace platform::dialog {
namespace {

std::mutex choice_lock;
std::shared_ptr<Backend> chosen;

bool display_named() {
    // A variable set to an empty string counts as unset.
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

std::shared_ptr<Backend> terminal_or_headless() {
    if (::isatty(STDERR_FILENO) == 1) return std::make_shared<TtyBackend>();
    return std::make_shared<HeadlessBackend>();
}

std::shared_ptr<Backend> from_environment() {
    const char* named = std::getenv("KESTA_UI");
    if (named != nullptr && *named != '\0') {
        if (std::shared_ptr<Backend> backend = make_backend(named)) return backend;
        // make_backend() has already noted why the window failed, so this goes straight to the
        // fallback.
        if (std::string(named) == "window") return terminal_or_headless();
        debug_note("KESTA_UI=%s is not a dialog backend (window, tty, headless); using headless", named);
        return std::make_shared<HeadlessBackend>();
    }
    if (display_named()) {
        std::string why;
        if (std::shared_ptr<Backend> backend = WindowBackend::load(why)) return backend;
        debug_note("dialogs: no windows (%s)", why.c_str());
    }
    return terminal_or_headless();
}

}  // namespace

std::shared_ptr<Backend> make_backend(const std::string& name) {
    if (name == "headless") return std::make_shared<HeadlessBackend>();
    if (name == "tty") return std::make_shared<TtyBackend>();
    if (name == "window") {
        std::string why;
        if (std::shared_ptr<Backend> backend = WindowBackend::load(why)) return backend;
        debug_note("dialogs: no windows (%s)", why.c_str());
    }
    return nullptr;
}

std::shared_ptr<Backend> ui_backend() {
    // Held through the whole choice, so two threads asking at once get the same backend.
    const std::lock_guard guard(choice_lock);
    if (chosen == nullptr) {
        chosen = from_environment();
        debug_note("dialogs: %s", chosen->name().c_str());
    }
    return chosen;
}

// Passing null makes the next ui_backend() choose from the environment again. Callers that already
// hold the old backend keep it alive through their own shared_ptr.
void set_ui_backend(std::shared_ptr<Backend> backend) {
    const std::lock_guard guard(choice_lock);
    chosen = std::move(backend);
}

}  // namespace platform::dialog
