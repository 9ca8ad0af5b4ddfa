#include "dialog/backend_choice.h"

#include "debug/debug_sink.h"
#include "dialog/headless_backend.h"
#include "dialog/tty/tty_backend.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace platform::dialog {
namespace {

std::mutex choice_lock;
std::shared_ptr<Backend> chosen;

std::shared_ptr<Backend> from_environment() {
    const char* named = std::getenv("KESTA_UI");
    if (named != nullptr && *named != '\0') {
        if (std::shared_ptr<Backend> backend = make_backend(named)) return backend;
        debug_note("KESTA_UI=%s is not a dialog backend (headless, tty); using headless", named);
        return std::make_shared<HeadlessBackend>();
    }
    if (::isatty(STDERR_FILENO) == 1) return std::make_shared<TtyBackend>();
    return std::make_shared<HeadlessBackend>();
}

}  // namespace

std::shared_ptr<Backend> make_backend(const std::string& name) {
    if (name == "headless") return std::make_shared<HeadlessBackend>();
    if (name == "tty") return std::make_shared<TtyBackend>();
    return nullptr;
}

std::shared_ptr<Backend> ui_backend() {
    const std::lock_guard guard(choice_lock);
    if (chosen == nullptr) {
        chosen = from_environment();
        debug_note("dialogs: %s", chosen->name().c_str());
    }
    return chosen;
}

void set_ui_backend(std::shared_ptr<Backend> backend) {
    const std::lock_guard guard(choice_lock);
    chosen = std::move(backend);
}

}  // namespace platform::dialog
