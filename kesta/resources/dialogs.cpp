/*
 * Describes the library's four dialogs as data and looks them up by number. Small helpers build
 * single controls; each copy dialog lists its own, while the two batch dialogs share one builder
 * and differ in the number, caption, size, file text and table of places handed to it. Control
 * numbers come from the shared id constants, so whatever fills a dialog can find its fields. The
 * templates are built together on the first lookup and stay unchanged afterwards.
 */
#include "resources/dialogs.h"

#include "resources/dialog_ids.h"

#include <array>

namespace kesta::resources {
namespace {

using platform::dialog::ControlKind;
using platform::dialog::ControlTemplate;
using platform::dialog::DialogTemplate;
using platform::dialog::no_id;
using platform::dialog::style_auto_play;
using platform::dialog::style_none;
using platform::dialog::style_right;
using platform::dialog::style_transparent;

// Positions and sizes are plain ints in the order x, y, width, height, so a swapped pair compiles
// without complaint.
ControlTemplate control(int id, ControlKind kind, const char* text, int x, int y, int width, int height,
                        std::uint32_t style = style_none) {
    return {.id = id, .kind = kind, .text = text, .x = x, .y = y, .width = width, .height = height, .style = style};
}

// For fixed captions only. All of these carry `no_id`, so a text that must change while the dialog
// is up needs control() with a number of its own.
ControlTemplate label(const char* text, int x, int y, int width, int height, std::uint32_t style = style_none) {
    return control(no_id, ControlKind::label, text, x, y, width, height, style);
}

// The Y25/Y35 copy dialogs: a progress bar, five value fields (with
// placeholder texts the dialog replaces) beside their labels, Cancel and Skip.
DialogTemplate copy_to_player() {
    // Each copy dialog must use its own id set, because the numbers overlap: 1024 is the remaining
    // time here but the progress bar in the copy-from dialog, and 1025 is the total time here but
    // the remaining time there.
    constexpr CopyDialogIds ids = copy_to_player_ids;
    // The captions all end at x 52 (11 + 41, 15 + 37, 23 + 29) and the values start at 60. The
    // bar, the file name and both buttons end at x 223, so a changed x needs a matching width.
    return {.id = copy_to_player_dialog,
            .caption = "Copy to the Player",
            .font = "MS Sans Serif",
            .font_points = 8,
            .width = 227,
            .height = 91,
            .controls = {
                control(ids.progress, ControlKind::progress, "", 3, 5, 220, 17),
                label("File Name :", 11, 30, 41, 8, style_right),
                control(ids.name, ControlKind::label, "C:\\MP3\\sample.mp3", 60, 31, 163, 8),
                label("File Size :", 15, 42, 37, 8),
                control(ids.size, ControlKind::label, "4.5Mb", 60, 43, 59, 8),
                label("Total Time :", 7, 54, 45, 8),
                control(ids.total_time, ControlKind::label, "25sec", 60, 55, 66, 8),
                label("Remain Time :", 4, 66, 48, 8),
                control(ids.remaining_time, ControlKind::label, "26sec", 60, 67, 61, 8),
                label("Speed :", 23, 78, 29, 8),
                control(ids.speed, ControlKind::label, "200KB/s", 60, 79, 61, 8),
                control(cancel_button, ControlKind::button, "Cancel", 171, 52, 52, 15),
                control(skip_button, ControlKind::button, "Skip", 171, 72, 52, 15),
            }};
}

DialogTemplate copy_from_player() {
    constexpr CopyDialogIds ids = copy_from_player_ids;
    // Same scheme with other edges: captions end at x 51, values start at 56, and the bar, name
    // and buttons end at 228. Both buttons sit right of the short value fields, the widest of
    // which ends at 122.
    return {.id = copy_from_player_dialog,
            .caption = "Copy from the Player",
            .font = "MS Sans Serif",
            .font_points = 8,
            .width = 231,
            .height = 93,
            .controls = {
                control(ids.progress, ControlKind::progress, "", 2, 6, 226, 17),
                label("File Name :", 4, 35, 47, 8, style_right),
                control(ids.name, ControlKind::label, "C:\\MP3\\sample.mp3", 56, 35, 172, 8),
                label("File Size :", 14, 46, 37, 8),
                control(ids.size, ControlKind::label, "4.5Mb", 56, 47, 40, 8),
                label("Total Time :", 4, 57, 47, 8),
                control(ids.total_time, ControlKind::label, "25sec", 56, 58, 66, 8),
                label("Remain Time :", 2, 69, 49, 8),
                control(ids.remaining_time, ControlKind::label, "26sec", 56, 69, 50, 8),
                label("Speed :", 25, 81, 26, 8),
                control(ids.speed, ControlKind::label, "200KB/s", 56, 81, 54, 8),
                control(cancel_button, ControlKind::button, "Cancel", 175, 53, 53, 17),
                control(skip_button, ControlKind::button, "Skip", 175, 74, 53, 15),
            }};
}

// The docking-station batch dialogs: an animation, batch and moved-amount
// texts, a bar for the batch and one for the file, the file's line, Skip and
// Cancel.
struct BatchPlaces {
    // Four numbers are x, y, width and height. The two captions have only x and y, since batch()
    // fixes their sizes. A place given with fewer numbers is filled up with zeros, so a forgotten
    // height makes a control of no height rather than an error.
    int animation[4], total[4], moved[4], batch_label[2], batch_bar[4], file_label[2], file_bar[4], line[4],
        file_text[4], skip[4], cancel[4];
};

// Both batch dialogs get the same control numbers from `batch_ids`, so one procedure can fill
// either; only the dialog's own number tells them apart. The total and moved texts start empty.
DialogTemplate batch(int id, const char* caption, int width, int height, const char* file_text,
                     const BatchPlaces& p) {
    // Taking a reference to an array of exactly four ints makes the compiler reject a two-number
    // caption place passed by mistake.
    const auto place = [](int id_, ControlKind kind, const char* text, const int (&at)[4],
                          std::uint32_t style = style_none) {
        return control(id_, kind, text, at[0], at[1], at[2], at[3], style);
    };
    return {.id = id,
            .caption = caption,
            .font = "MS Sans Serif",
            .font_points = 10,
            .width = width,
            .height = height,
            .controls = {
                place(batch_ids.animation, ControlKind::animation, "", p.animation, style_transparent | style_auto_play),
                place(batch_ids.total, ControlKind::label, "", p.total, style_right),
                place(batch_ids.moved, ControlKind::label, "", p.moved, style_right),
                label("Total Files Process", p.batch_label[0], p.batch_label[1], 62, 8),
                place(batch_ids.batch_bar, ControlKind::progress, "", p.batch_bar),
                label("Copy File Process", p.file_label[0], p.file_label[1], 59, 8),
                place(batch_ids.file_bar, ControlKind::progress, "", p.file_bar),
                place(no_id, ControlKind::line, "", p.line),
                place(batch_ids.file_text, ControlKind::label, file_text, p.file_text),
                place(skip_button, ControlKind::button, "Skip", p.skip),
                place(cancel_button, ControlKind::button, "Cancel", p.cancel),
            }};
}

// Laid out with a margin of 7 on each side: the bars, the totals and Cancel end at x 205 of 212 (7
// + 198, 148 + 57, 155 + 50). Skip ends at 153, two short of Cancel. The places must be named in
// the order BatchPlaces declares them.
DialogTemplate batch_to_player() {
    return batch(batch_to_player_dialog, "Copy To KESTA...", 212, 108, "Static",
                 {.animation = {7, 3, 128, 24},
                  .total = {148, 4, 57, 10},
                  .moved = {148, 17, 57, 10},
                  .batch_label = {7, 32},
                  .batch_bar = {7, 42, 198, 8},
                  .file_label = {7, 54},
                  .file_bar = {7, 63, 198, 8},
                  .line = {10, 72, 192, 1},
                  .file_text = {7, 76, 181, 9},
                  .skip = {103, 88, 50, 13},
                  .cancel = {155, 88, 50, 13}});
}

// The right edge is again x 205 (2 + 203, 145 + 60, 155 + 50), but in a width of 208. The
// animation is wider here and ends at 138, short of the totals at 145.
DialogTemplate batch_from_player() {
    return batch(batch_from_player_dialog, "Copy From KESTA...", 208, 109, "",
                 {.animation = {2, 1, 136, 28},
                  .total = {145, 1, 60, 9},
                  .moved = {145, 14, 60, 9},
                  .batch_label = {3, 35},
                  .batch_bar = {2, 45, 203, 7},
                  .file_label = {3, 55},
                  .file_bar = {2, 65, 203, 7},
                  .line = {2, 75, 203, 1},
                  .file_text = {3, 78, 196, 9},
                  .skip = {101, 90, 50, 15},
                  .cancel = {155, 90, 50, 15}});
}

}  // namespace

// Gives null for a number that is none of the four, so callers must check. The pointer leads into
// static storage: it stays valid until the program ends and must not be freed.
const platform::dialog::DialogTemplate* dialog_template(int number) {
    // Built once, on the first call, even when several threads arrive together. The array's size
    // is written out, so a new dialog needs both an entry and a larger count.
    static const std::array<DialogTemplate, 4> templates = {copy_to_player(), copy_from_player(), batch_to_player(),
                                                            batch_from_player()};
    for (const DialogTemplate& t : templates) {
        // The number is matched against each template's own id, not its place in the array: 104
        // finds the last entry.
        if (t.id == number) return &t;
    }
    return nullptr;
}

}  // namespace kesta::resources
