/*
 * Hands each dialog to a script in place of a screen, once per update() of its surface.
 */
#include "dialog/headless_backend.h"

#include "window/message.h"

#include <cstdio>

namespace platform::dialog {
namespace {

class HeadlessSurface final : public Surface {
public:
    HeadlessSurface(Dialog& dialog, const HeadlessBackend::Script& script) : dialog_(dialog), script_(script) {}

    void update() override {
        if (script_) script_(dialog_);
    }
    int input_fd() const override { return -1; }
    void read_input() override {}

private:
    Dialog& dialog_;
    // Refers to the script inside the backend, so the backend must outlive the surfaces it shows.
    const HeadlessBackend::Script& script_;
};

}  // namespace

std::unique_ptr<Surface> HeadlessBackend::show(Dialog& dialog) {
    return std::make_unique<HeadlessSurface>(dialog, script_);
}

bool HeadlessBackend::answers_message_box(const std::string& text, const std::string& caption, int& answer) {
    // With a script, the box is shown as a dialog so that the script can answer it.
    if (script_) return false;
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    answer = window::id_ok;
    return true;
}

}  // namespace platform::dialog
