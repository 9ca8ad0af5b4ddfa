#pragma once
// Dialogs with no screen: a script (a test, or a host with nobody at the
// keyboard) sees each dialog after every round of messages, reads its
// controls and presses its buttons. Without a script a dialog runs until its
// procedure ends it, and message boxes are answered OK at once, their text
// written to standard error so it is not lost.

#include "dialog/backend.h"

#include <functional>

namespace platform::dialog {

class HeadlessBackend final : public Backend {
public:
    using Script = std::function<void(Dialog&)>;
    explicit HeadlessBackend(Script script = {}) : script_(std::move(script)) {}

    std::string name() const override { return "headless"; }
    std::unique_ptr<Surface> show(Dialog& dialog) override;
    bool answers_message_box(const std::string& text, const std::string& caption, int& answer) override;

private:
    Script script_;
};

}  // namespace platform::dialog
