/*
 * Joins the library's Surface and the plugin's ShownDialog in one object, so the toolkit can run a
 * dialog. Control goes out through run_own_loop and comes back as the toolkit calls the private
 * overrides, which forward to the dialog or to its thread's message queue. Message boxes the
 * toolkit handles off its thread take a separate path, through answers_message_box.
 */
#include "dialog/window_backend.h"

#include "debug/debug_sink.h"
#include "dialog/window_plugin_loader.h"

#include <cstdio>

namespace platform::dialog {
namespace {

// Holds references to the dialog, the toolkit and the backend's script, so all three must outlive
// it. It has to be constructed on the dialog's thread, because the constructor takes the current
// thread's queue.
class WindowSurface final : public Surface, private ShownDialog {
public:
    WindowSurface(Dialog& dialog, WindowToolkit& toolkit, const WindowBackend::Script& script)
        : dialog_(dialog), toolkit_(toolkit), script_(script), queue_(window::MessageQueue::for_this_thread()) {}

    bool run_own_loop() override {
        if (toolkit_.run(*this)) return true;
        debug_note("dialog %d: no window on this thread; it runs unseen", dialog_.layout().id);
        return false;
    }
    // Only when the toolkit could not take the dialog: it runs unseen.
    void update() override { run_script(); }
    int input_fd() const override { return -1; }
    void read_input() override {}

private:
    const DialogTemplate& layout() const override { return dialog_.layout(); }
    const std::vector<ControlState>& controls() const override { return dialog_.controls(); }
    std::uint64_t state_version() const override { return dialog_.state_version(); }
    bool ended() const override { return dialog_.ended(); }
    bool press(int id) override { return dialog_.press(id); }
    bool choose(int id, int index) override { return dialog_.choose(id, index); }
    void escape() override { dialog_.escape(); }
    void close() override { dialog_.close(); }
    void system_command(unsigned command) override { dialog_.system_command(command); }
    void help() override { dialog_.help(); }
    int wake_fd() const override { return queue_->wake_fd(); }
    void dispatch() override { queue_->dispatch(); }
    void round_done() override { run_script(); }

    // The script does not get a dialog that has ended, and an empty one is skipped because calling
    // an empty std::function throws.
    void run_script() {
        if (script_ && !dialog_.ended()) script_(dialog_);
    }

    Dialog& dialog_;
    WindowToolkit& toolkit_;
    const WindowBackend::Script& script_;
    std::shared_ptr<window::MessageQueue> queue_;
};

}  // namespace

std::shared_ptr<WindowBackend> WindowBackend::load(std::string& why, Script script) {
    // The loader hands out one toolkit per process, so several backends share it.
    std::shared_ptr<WindowToolkit> toolkit = load_window_toolkit(why);
    if (toolkit == nullptr) return nullptr;
    return std::make_shared<WindowBackend>(std::move(toolkit), std::move(script));
}

std::unique_ptr<Surface> WindowBackend::show(Dialog& dialog) {
    return std::make_unique<WindowSurface>(dialog, *toolkit_, script_);
}

bool WindowBackend::answers_message_box(const std::string& text, const std::string& caption, int& answer) {
    switch (toolkit_->message_box_off_thread(text, caption)) {
        case OffThreadBox::not_needed:
            return false;
        case OffThreadBox::answered:
            // The toolkit reports only that the box was answered, not with which button, so the
            // answer is OK.
            answer = window::id_ok;
            return true;
        case OffThreadBox::nowhere:
            break;
    }
    if (script_) return false;
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    answer = window::id_ok;
    return true;
}

}  // namespace platform::dialog
