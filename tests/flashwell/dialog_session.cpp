/*
 * Drives the main dialog through a headless backend with a scripted user and gathers what that
 * user saw. The backend calls the script with a dialog, and the script picks its answer by the
 * dialog's id. The main dialog is met repeatedly: one call carries out the plan, later calls look
 * on while the test runs, and the last takes a snapshot and closes. Flags kept between calls mark
 * how far the script has come, and the results go into a Session that run_dialog owns and returns.
 */
#include "dialog_session.h"

#include "resources.h"

#include "dialog/headless_backend.h"
#include "dialog/message_box.h"
#include "window/message.h"

namespace flashwell_testing {
namespace {

using platform::dialog::ControlKind;
using platform::dialog::ControlState;
using platform::dialog::Dialog;
namespace window = platform::window;

std::string labels_of(const Dialog& dialog) {
    std::string text;
    for (const ControlState& control : dialog.controls()) {
        if (control.layout->kind != ControlKind::label) continue;
        if (!text.empty()) text += "\n";
        text += control.text;
    }
    return text;
}

// Throws instead of returning null, so a control missing from the template ends the run and
// callers can use the result unchecked.
const ControlState& control_of(const Dialog& dialog, int id) {
    for (const ControlState& control : dialog.controls()) {
        if (control.layout->id == id) return control;
    }
    throw std::logic_error("no control " + std::to_string(id));
}

class UserScript {
public:
    UserScript(const Plan& plan, Session& session) : plan_(plan), session_(session) {}

    void operator()(Dialog& dialog) {
        switch (dialog.layout().id) {
            case platform::dialog::message_box_id:
                answer_box(dialog);
                break;
            case flashwell::about_dialog_id:
                session_.about_texts.push_back(labels_of(dialog));
                dialog.press(window::id_ok);
                break;
            case flashwell::main_dialog_id:
                work_main(dialog);
                break;
            default:
                break;
        }
    }

private:
    void answer_box(Dialog& box) {
        session_.boxes.push_back(labels_of(box));
        // A Cancel button marks a question. With confirm false only such a box is cancelled; a
        // plain message gets OK whatever the plan says.
        const bool question = box.control(window::id_cancel) != nullptr;
        box.press(question && !plan_.confirm ? window::id_cancel : window::id_ok);
    }

    void work_main(Dialog& dialog) {
        if (closed_) return;
        if (!acted_) {
            acted_ = true;
            if (plan_.ask_for_about) {
                window::send_message(dialog.window(), {window::msg_syscommand, flashwell::about_command});
                window::send_message(dialog.window(), {window::msg_help});
            }
            if (plan_.choose_model >= 0) dialog.choose(flashwell::id_model, plan_.choose_model);
            if (plan_.start) {
                pressed_ = dialog.press(flashwell::id_start);
                return;
            }
        }
        const ControlState& start = control_of(dialog, flashwell::id_start);
        // A failed identification also leaves Start disabled. Without pressed_ that would pass for
        // a running test, and the script would return here each time and never close the dialog.
        if (pressed_ && !start.enabled) {
            session_.shown.model_box_enabled_during_test = control_of(dialog, flashwell::id_model).enabled;
            session_.shown.start_enabled_during_test = start.enabled;
            if (plan_.close_during_test && !tried_close_) {
                // Set before the messages go out, since the boxes they raise call this script
                // again.
                tried_close_ = true;
                window::send_message(dialog.window(), {window::msg_close});
                window::send_message(dialog.window(), {window::msg_command, window::id_cancel});
                window::send_message(dialog.window(), {window::msg_syscommand, window::syscommand_close});
            }
            return;
        }
        snapshot(dialog);
        closed_ = true;
        window::send_message(dialog.window(), {window::msg_syscommand, window::syscommand_close});
    }

    void snapshot(const Dialog& dialog) {
        for (const ControlState& control : dialog.controls()) {
            // The fixed captions have negative ids and nothing looks them up, so they stay out of
            // the maps.
            if (control.layout->id < 0) continue;
            session_.shown.texts[control.layout->id] = control.text;
            session_.shown.enabled[control.layout->id] = control.enabled;
            session_.shown.visible[control.layout->id] = control.visible;
        }
        const ControlState& model = control_of(dialog, flashwell::id_model);
        session_.shown.model_selection = model.selection;
        const ControlState& bar = control_of(dialog, flashwell::id_progress);
        session_.shown.progress_high = bar.range_high;
        session_.shown.progress_position = bar.position;
    }

    const Plan plan_;
    Session& session_;
    bool acted_ = false;
    bool pressed_ = false;
    bool tried_close_ = false;
    bool closed_ = false;
};

}  // namespace

Session run_dialog(const flashwell::ProgramOptions& options, const Plan& plan) {
    Session session;
    // The script keeps a reference to session, so session is declared first and outlives the
    // backend. The device is checked after run() but while the dialog still exists.
    platform::dialog::HeadlessBackend backend(UserScript(plan, session));
    flashwell::MainDialog dialog(backend, options);
    dialog.run();
    session.device_open_after = dialog.device() != nullptr;
    return session;
}

}  // namespace flashwell_testing
