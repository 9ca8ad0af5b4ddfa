/*
 * Builds the layouts of the main dialog and the About box as plain data. Small helpers fill in one
 * control each, the make functions assemble them, and the public functions keep one finished copy
 * of each layout. The layouts point at the pictures instead of holding them, so those must live at
 * least as long.
 */
#include "resources.h"

#include "window/message.h"

namespace flashwell {
namespace {

using platform::dialog::ControlKind;
using platform::dialog::ControlTemplate;
using platform::dialog::DialogTemplate;
using platform::dialog::no_id;
using platform::dialog::style_center;
using platform::dialog::style_hidden;
using platform::dialog::style_none;

// Fields not named here, such as the picture, keep their defaults; a caller that needs them sets
// them on the returned control.
ControlTemplate control(int id, ControlKind kind, const char* text, int x, int y, int width, int height,
                        std::uint32_t style = style_none) {
    return {.id = id, .kind = kind, .text = text, .x = x, .y = y, .width = width, .height = height, .style = style};
}

// For fixed text: it carries no_id, so code cannot address it by a number of its own.
ControlTemplate label(const char* text, int x, int y, int width, int height, std::uint32_t style = style_none) {
    return control(no_id, ControlKind::label, text, x, y, width, height, style);
}

// For text filled in at run time: it starts empty, has an id to be found by, and is centred
// whatever other style is added.
ControlTemplate value(int id, int x, int y, int width, int height, std::uint32_t style = style_none) {
    return control(id, ControlKind::label, "", x, y, width, height, style_center | style);
}

// Positions and sizes are in the template's own units and must fit the 214 by 102 area. The values
// share a column from 103 to 103 + 61 = 164, which leaves room for the chip from 177 to 177 + 31 =
// 208.
DialogTemplate make_main_dialog() {
    ControlTemplate chip = control(no_id, ControlKind::picture, "", 177, 5, 31, 93);
    // Stores an address, which stays valid because the picture is a function-local static. This
    // call also completes the picture before the layout, so at exit the layout is destroyed first.
    chip.picture = &flash_chip_picture();
    return {.id = main_dialog_id,
            .caption = "Kesta Flashwell 1.0 (for Y25 / Y35)",
            .font = "MS Sans Serif",
            .font_points = 10,
            .width = 214,
            .height = 102,
            .system_menu = true,
            .menu_entries = {{about_command, "Flashwell 정보(&A)..."}},
            .icon = &program_icon(),
            .controls = {
                control(id_model, ControlKind::combo_box, "", 9, 2, 27, 45),
                control(id_progress, ControlKind::progress, "", 9, 19, 103, 14),
                control(id_start, ControlKind::button, "Start", 115, 19, 50, 14),
                label("Port Address :", 53, 4, 46, 8),
                value(id_port, 103, 4, 61, 8),
                label("Current(Total) :", 24, 35, 76, 8),
                value(id_current, 103, 35, 61, 8),
                label("Flash Memory Infomation :", 9, 50, 85, 8),
                label("Make Code :", 24, 59, 76, 8),
                value(id_make_code, 103, 59, 61, 8),
                label("Block Size :", 19, 69, 81, 8),
                value(id_block_size, 103, 69, 61, 8),
                label("Total Size(Byte) :", 21, 78, 79, 8),
                value(id_total_size, 103, 78, 61, 8),
                label("Free Size(Byte) :", 21, 88, 79, 8),
                value(id_free_size, 103, 88, 61, 8),
                label("Bad Block Count :", 4, 59, 8, 8, style_hidden),
                value(id_bad_count, 13, 59, 8, 8, style_hidden),
                control(no_id, ControlKind::line, "", 9, 14, 165, 2),
                control(no_id, ControlKind::line, "", 8, 46, 165, 2),
                chip,
            }};
}

// The OK button uses the window library's id_ok instead of an id from resources.h. It ends at 126
// + 45 = 171 of 180 across and 28 + 14 = 42 of 48 down.
DialogTemplate make_about_dialog() {
    ControlTemplate icon = control(no_id, ControlKind::picture, "", 11, 10, 20, 20);
    icon.picture = &program_icon();
    return {.id = about_dialog_id,
            .caption = "Flashwell About",
            .font = "굴림",
            .font_points = 9,
            .width = 180,
            .height = 48,
            .system_menu = true,
            .icon = &program_icon(),
            .controls = {
                icon,
                label("Kesta Flashwell Version 1.0", 40, 16, 119, 8),
                control(platform::window::id_ok, ControlKind::button, "OK", 126, 28, 45, 14),
            }};
}

}  // namespace

// Built on the first call and shared afterwards; the language makes that first call safe from
// several threads.
const DialogTemplate& main_dialog() {
    static const DialogTemplate layout = make_main_dialog();
    return layout;
}

const DialogTemplate& about_dialog() {
    static const DialogTemplate layout = make_about_dialog();
    return layout;
}

}  // namespace flashwell
