/*
 * Builds a dialog template of stacked labels and a row of buttons, then runs it modally for an
 * answer. message_box first offers the question to the backend; if that declines,
 * message_box_layout measures the text in character cells, converts to dialog units and hands the
 * template to run_modal with a small procedure that picks the result.
 */
#include "dialog/message_box.h"

#include "dialog/modal.h"
#include "text/cell_width.h"

#include <algorithm>

namespace platform::dialog {
namespace {

// Dialog units are laid out for a terminal of 4 across and 8 down to a cell;
// a box is never wider than this many cells of text.
constexpr int widest_line = 60;
constexpr int cell_x = 4;
constexpr int cell_y = 8;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further newline find gives npos, which min turns into the text's end; start
        // then lands one past it and the loop stops. Empty lines are kept: "a\n" gives "a" and "",
        // and an empty text gives one empty line.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

DialogTemplate message_box_layout(const std::string& text, const std::string& caption, MessageButtons buttons) {
    DialogTemplate layout{.id = message_box_id, .caption = caption, .font = "MS Sans Serif", .font_points = 8};
    const std::vector<std::string> lines = lines_of(text);
    int widest = text::cells_of(caption) + 4;
    for (const std::string& line : lines) widest = std::max(widest, text::cells_of(line));
    widest = std::min(std::max(widest, 12), widest_line);
    int y = cell_y;
    for (const std::string& line : lines) {
        layout.controls.push_back(
            {.kind = ControlKind::label, .text = line, .x = 2 * cell_x, .y = y, .width = widest * cell_x, .height = 8});
        y += cell_y;
    }
    const int button_width = 10 * cell_x;
    const int gap = 2 * cell_x;
    layout.width = (widest + 4) * cell_x;
    const bool with_cancel = buttons == MessageButtons::ok_cancel;
    const int row_width = with_cancel ? 2 * button_width + gap : button_width;
    // Centres the button row: a 12-cell box is 64 units wide, so a lone 40-unit OK starts at 12.
    const int first = (layout.width - row_width) / 2;
    const auto button = [&](int id, const char* label, int x) {
        layout.controls.push_back(
            {.id = id, .kind = ControlKind::button, .text = label, .x = x, .y = y + cell_y, .width = button_width,
             .height = 14});
    };
    button(window::id_ok, "OK", first);
    if (with_cancel) button(window::id_cancel, "Cancel", first + button_width + gap);
    // With one line of text y is 16 here: the button starts at 24 and the height is 40, which is
    // five rows with a blank one above, between and below.
    layout.height = y + 3 * cell_y;
    return layout;
}

int message_box(Backend& backend, const std::string& text, const std::string& caption, MessageButtons buttons) {
    int answer = window::id_ok;
    if (backend.answers_message_box(text, caption, answer)) return answer;
    const DialogTemplate layout = message_box_layout(text, caption, buttons);
    // An OK-only box gives OK whichever way it is closed; one with Cancel
    // gives Cancel for anything but OK.
    const int otherwise = buttons == MessageButtons::ok_cancel ? window::id_cancel : window::id_ok;
    return static_cast<int>(run_modal(layout, [otherwise](Dialog& box, const window::Message& message) {
        const auto id = static_cast<int>(message.wparam & 0xFFFF);
        const bool command = message.id == window::msg_command && (id == window::id_ok || id == window::id_cancel);
        const bool closing = command || message.id == window::msg_close;
        // A close message is no button press, so command must hold before the id can count as OK.
        if (closing) box.end(command && id == window::id_ok ? window::id_ok : otherwise);
        return closing;
    }, backend));
}

}  // namespace platform::dialog
