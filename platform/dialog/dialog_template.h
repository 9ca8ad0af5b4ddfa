#pragma once
// A dialog as data: caption, font, size and controls, every place and size in
// dialog units (a quarter of the font's average character width across, an
// eighth of its height down), as the resources give them.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::dialog {

enum class ControlKind {
    label,         // static text
    button,        // push button
    progress,      // progress bar, range 0 to 100 until set
    animation,     // animation control; shows nothing without a clip
    line,          // etched horizontal line
    combo_box,     // drop-down list
    picture,       // bitmap or icon
};

enum ControlStyle : std::uint32_t {
    style_none = 0,
    style_right = 1u << 0,        // text right-aligned
    style_center = 1u << 1,       // text centred
    style_hidden = 1u << 2,
    style_disabled = 1u << 3,
    style_transparent = 1u << 4,  // animation drawn without a background
    style_auto_play = 1u << 5,    // animation plays as soon as it opens
};

inline constexpr int no_id = -1;  // labels and lines nobody addresses

// A small image held as data (a picture control's bitmap, a dialog's icon):
// width x height pixels, rows top to bottom, each 0xAARRGGBB.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

// An entry a dialog adds to its window menu (the system menu), below a
// separator; choosing it sends msg_syscommand with the command to the dialog.
struct MenuEntry {
    unsigned command = 0;
    std::string text;
};

struct ControlTemplate {
    int id = no_id;
    ControlKind kind = ControlKind::label;
    std::string text;
    int x = 0, y = 0, width = 0, height = 0;
    std::uint32_t style = style_none;
    const Picture* picture = nullptr;  // what a picture control shows
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    std::string font;
    int font_points = 8;
    int width = 0, height = 0;
    bool system_menu = false;
    std::vector<MenuEntry> menu_entries;
    const Picture* icon = nullptr;
    std::vector<ControlTemplate> controls;
};

}  // namespace platform::dialog
