/*
 * Drives the main window: it identifies the player, shows the figures of its stored map and runs
 * the flash test on a second thread. That thread touches no control itself; it sends
 * msg_test_block and msg_test_done to the dialog, where on_message() draws the progress and
 * finish_test() takes the result. testing_ is true from the launch until finish_test() and holds
 * off a second start, a model change and closing. A finished thread stays joinable until the next
 * start or the destructor joins it.
 */
#include "main_dialog.h"

#include "resources.h"
#include "texts.h"
#include "thread_priority.h"

#include "dialog/message_box.h"
#include "dialog/modal.h"
#include "window/message.h"

#include <cstdio>
#include <string>

namespace flashwell {
namespace {

using platform::dialog::Dialog;
namespace window = platform::window;

// One number in one of the program's formats.
template <typename Number>
std::string printed(const char* format, Number value) {
    char text[160];
    // Text is cut at 159 characters. The format has to match the type passed, so callers convert
    // the port and make code to unsigned.
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

void run_test_thread(FlashTest& test, window::Handle dialog) {
    raise_thread_priority();
    const TestOutcome outcome = test.run([dialog](int block) {
        window::send_message(dialog, {msg_test_block, static_cast<std::uintptr_t>(block)});
    });
    // outcome lives on this thread's stack, so its address is good only until this function
    // returns; finish_test() copies what it keeps.
    window::send_message(dialog, {msg_test_done, 0, reinterpret_cast<std::intptr_t>(&outcome)});
}

MainDialog::MainDialog(platform::dialog::Backend& backend, ProgramOptions options)
    : backend_(backend), options_(options) {}

MainDialog::~MainDialog() {
    // The join comes first: a running thread still uses *test_ and the player, and destroying a
    // joinable std::thread ends the program.
    if (test_thread_.joinable()) test_thread_.join();
    if (found_.device != nullptr) Y25_Close(found_.device);
}

std::intptr_t MainDialog::run() {
    return platform::dialog::run_modal(
        main_dialog(), [this](Dialog& dialog, const window::Message& message) { return on_message(dialog, message); },
        backend_);
}

void MainDialog::tell(const char* text) { platform::dialog::message_box(backend_, text, message_caption); }

void MainDialog::initialise(Dialog& dialog) {
    // The items are added in model index order, 0 for Y25 and 1 for Y35; the selection is used as
    // that index.
    dialog.add_item(id_model, "Y25");
    dialog.add_item(id_model, "Y35");
    found_ = identify(options_.port_index);
    if (found_.message != nullptr) tell(found_.message);
    geometry_ = found_.geometry;
    dialog.select(id_model, geometry_.model_index);
    if (found_.identified) {
        dialog.set_text(id_port, printed("0x%04x", unsigned{found_.port.base}));
        figures_ = stored_figures(found_.port.base, geometry_);
    } else {
        dialog.set_text(id_port, "<None>");
    }
    dialog.enable(id_start, found_.identified);
    show_figures(dialog);
}

void MainDialog::show_figures(Dialog& dialog) {
    dialog.set_text(id_make_code, printed("0x%04x", unsigned{found_.make_code}));
    // geometry_ is set even without a player, so the size is forced to 0 then; a Y25 shows 16 *
    // 512 = 8192.
    dialog.set_text(id_block_size, printed("%u", found_.identified ? geometry_.block_size() : 0u));
    dialog.set_text(id_bad_count, printed("%u", figures_.bad_counter));
    dialog.set_text(id_total_size, printed("%u", figures_.total_size));
    dialog.set_text(id_free_size, printed("%u", figures_.free_size));
}

void MainDialog::start_test(Dialog& dialog) {
    if (testing_ || !found_.identified) return;
    if (platform::dialog::message_box(backend_, erase_question, message_caption,
                                      platform::dialog::MessageButtons::ok_cancel) != window::id_ok) {
        return;
    }
    // The previous thread may still be returning from its last message. It has to end before test_
    // is replaced, which destroys the object it was given, and before test_thread_ is assigned, as
    // assigning to a joinable std::thread calls std::terminate.
    if (test_thread_.joinable()) test_thread_.join();
    // The geometry is taken now; the model box stays disabled until the end.
    test_ = FlashTest::prepare(found_.port.base, geometry_, options_.test_blocks);
    if (test_ == nullptr) {
        tell(no_memory_for_test);
        return;
    }
    testing_ = true;
    dialog.enable(id_start, false);
    dialog.enable(id_model, false);
    dialog.set_progress_range(id_progress, 0, tested_blocks - 1);
    dialog.set_progress_position(id_progress, 0);
    try {
        test_thread_ = std::thread(run_test_thread, std::ref(*test_), dialog.window());
    } catch (const std::system_error&) {
        // No thread was started, so no msg_test_done will come to undo these.
        testing_ = false;
        dialog.enable(id_start, true);
        dialog.enable(id_model, true);
        tell(no_memory_for_test);
    }
}

void MainDialog::finish_test(Dialog& dialog, const TestOutcome& outcome) {
    testing_ = false;
    dialog.set_progress_position(id_progress, tested_blocks);
    // The hidden bad counter is never reset: it goes on from the count of the
    // stored map (or of the test before) with every bad block found, and one
    // more for block 1354 once the map was built.
    const std::uint32_t bad_counter =
        figures_.bad_counter + outcome.bad_blocks + (outcome.end == TestOutcome::End::player_gone ? 0u : 1u);
    // bad_counter is worked out before this switch because its cases replace figures_. From a
    // stored count of 2, three bad blocks and a written map give 2 + 3 + 1 = 6; with the player
    // gone it is 2 + 3 = 5.
    switch (outcome.end) {
        case TestOutcome::End::done:
            figures_ = outcome.figures;
            break;
        case TestOutcome::End::player_gone:
        case TestOutcome::End::map_write_failed:
            // The old map is overwritten and no new one is known to be there.
            figures_ = Figures{};
            break;
    }
    figures_.bad_counter = bad_counter;
    show_figures(dialog);
    dialog.enable(id_start, true);
    dialog.enable(id_model, true);
    if (outcome.end == TestOutcome::End::player_gone) tell(printed(player_gone_format, outcome.last_block).c_str());
    if (outcome.end == TestOutcome::End::map_write_failed) tell(map_write_fail);
}

void MainDialog::close(Dialog& dialog) {
    // The test thread sends to this window and uses the player, so both have to stay until
    // finish_test() has run.
    if (testing_) {
        tell(test_running);
        return;
    }
    if (found_.device != nullptr) {
        Y25_Close(found_.device);
        // Cleared so that the destructor does not close it again.
        found_.device = nullptr;
    }
    dialog.end(0);
}

void MainDialog::show_about() {
    platform::dialog::run_modal(
        about_dialog(),
        [](Dialog& about, const window::Message& message) {
            const auto id = static_cast<int>(message.wparam & 0xFFFF);
            // OK, cancel and the close message all end the box with id_ok; other messages are
            // returned as not handled.
            const bool closing = (message.id == window::msg_command && (id == window::id_ok || id == window::id_cancel)) ||
                                 message.id == window::msg_close;
            if (closing) about.end(window::id_ok);
            return closing;
        },
        backend_);
}

bool MainDialog::on_message(Dialog& dialog, const window::Message& message) {
    switch (message.id) {
        case window::msg_init_dialog:
            initialise(dialog);
            return true;
        case window::msg_command: {
            // The low 16 bits hold the control's id and the next 16 its notification: 0x00010005
            // is id 5, notification 1.
            const auto id = static_cast<int>(message.wparam & 0xFFFF);
            const auto notification = static_cast<std::uint16_t>(message.wparam >> 16);
            if (id == id_start && notification == 0) {
                start_test(dialog);
            } else if (id == id_model && notification == window::combo_selection_changed && !testing_) {
                // The choice replaces the identified geometry for the next test; an index other
                // than 0 or 1 leaves it as it was.
                const int chosen = dialog.selection(id_model);
                // The block size shown changes at the next display of the figures.
                if (chosen == 0 || chosen == 1) geometry_ = geometry_of(chosen);
            } else if (id == window::id_cancel) {
                close(dialog);
            }
            return true;
        }
        case window::msg_syscommand:
            if (message.wparam == about_command) show_about();
            if (message.wparam == window::syscommand_close) close(dialog);
            return true;
        case window::msg_help:
            show_about();
            return true;
        case window::msg_close:
            close(dialog);
            return true;
        case msg_test_block: {
            const auto block = static_cast<int>(message.wparam);
            // Blocks count from 0, so the last one shows as 4095(4096).
            dialog.set_text(id_current, printed("%d(4096)", block));
            dialog.set_progress_position(id_progress, block);
            return true;
        }
        case msg_test_done:
            if (message.lparam != 0) finish_test(dialog, *reinterpret_cast<const TestOutcome*>(message.lparam));
            return true;
        default:
            return false;
    }
}

}  // namespace flashwell
