/*
 * Two sides of a pretend copy talk through window messages: the procedure starts the worker, and
 * the worker's messages come back to that procedure. The break word is the state they share for
 * cancelling. Completion is passed on as a close message, so one case ends the dialog. The
 * procedure captures a bare this, so the FakeCopy must outlive it.
 */
#include "fake_copy.h"

#include <chrono>
#include <string>

namespace platform_test {

using platform::dialog::Dialog;
using platform::window::Message;

namespace {

struct Progress {
    int percent;
    int seconds_left;
};

}  // namespace

void FakeCopy::work(platform::window::Handle dialog) {
    for (int step = 1; step <= steps_ && break_code_ == 0; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(step_ms_));
        // Integer division rounds down: 3 steps give 33, 66 and 100 percent. With zero steps the
        // loop body never runs, so nothing divides by zero.
        Progress progress{step * 100 / steps_, steps_ - step};
        // The message carries the address of a local, so the handler has to read the record before
        // this call returns.
        platform::window::send_message(dialog, {progress_message, 0, reinterpret_cast<std::intptr_t>(&progress)});
    }
    const std::intptr_t code = break_code_ != 0 ? break_code_.load() : 1;
    platform::window::send_message(dialog, {complete_message, static_cast<std::uintptr_t>(code)});
}

platform::dialog::DialogProcedure FakeCopy::procedure() {
    return [this](Dialog& dialog, const Message& message) {
        received.push_back(message.id);
        // A default-constructed id stands for no thread, so the first message fixes which thread
        // counts as the dialog's.
        if (dialog_thread_ == std::thread::id()) dialog_thread_ = std::this_thread::get_id();
        if (std::this_thread::get_id() != dialog_thread_) wrong_thread = true;
        switch (message.id) {
            case platform::window::msg_init_dialog:
                dialog.set_text(1018, "C:\\MP3\\song.mp3");
                dialog.set_text(1023, "1234KB");
                dialog.set_progress_range(1019, 0, 100);
                worker_ = std::thread([this, window = dialog.window()] { work(window); });
                return true;
            case progress_message: {
                const auto* progress = reinterpret_cast<const Progress*>(message.lparam);
                dialog.set_progress_position(1019, progress->percent);
                // Pads to two digits: 7 becomes "07 sec".
                dialog.set_text(1024, (progress->seconds_left < 10 ? "0" : "") +
                                          std::to_string(progress->seconds_left) + " sec");
                dialog.set_text(1022, std::to_string(100 + progress->percent) + " KB/sec");
                return true;
            }
            case platform::window::msg_command:
                if ((message.wparam & 0xFFFF) == 2) break_code_ = user_break;
                if ((message.wparam & 0xFFFF) == 3) dialog.set_text(1018, "Skip pressed");
                return true;
            case complete_message:
                platform::window::send_message(dialog.window(), {platform::window::msg_close, message.wparam});
                return true;
            case platform::window::msg_close:
                // Casting back to signed restores a negative break code such as -15.
                dialog.end(static_cast<std::intptr_t>(message.wparam));
                return true;
            default:
                return false;
        }
    };
}

}  // namespace platform_test
