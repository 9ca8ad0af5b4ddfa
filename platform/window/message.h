#pragma once
// A window message: a number and two parameters. wParam is an unsigned
// word, lParam a signed one wide enough for a pointer (a progress message
// carries the address of its record there).

#include <cstdint>

namespace platform::window {

struct Message {
    std::uint32_t id = 0;
    std::uintptr_t wparam = 0;
    std::intptr_t lparam = 0;
};

// What a dialog procedure is told.
inline constexpr std::uint32_t msg_destroy = 0x0002;
inline constexpr std::uint32_t msg_close = 0x0010;
inline constexpr std::uint32_t msg_init_dialog = 0x0110;
// wParam: low 16 bits the control id, high 16 bits the notification (0 for
// a button press, combo_selection_changed for a new combo box choice).
inline constexpr std::uint32_t msg_command = 0x0111;
// wParam: the command of a window menu entry (MenuEntry), or syscommand_close.
inline constexpr std::uint32_t msg_syscommand = 0x0112;
inline constexpr std::uint32_t syscommand_close = 0xF060;
// The user asked for help (F1).
inline constexpr std::uint32_t msg_help = 0x0053;
// Numbers from here on are private to a window and its senders.
inline constexpr std::uint32_t msg_user = 0x0400;

// What a control is asked to do. Texts travel as UTF-8: set_text's lParam
// points to a NUL-terminated text, get_text's to a std::string to fill.
inline constexpr std::uint32_t msg_enable = 0x000A;    // wParam 1 enabled, 0 disabled
inline constexpr std::uint32_t msg_set_text = 0x000C;
inline constexpr std::uint32_t msg_get_text = 0x000D;
inline constexpr std::uint32_t msg_show = 0x0018;      // wParam 1 shown, 0 hidden
inline constexpr std::uint32_t progress_set_range = 0x0401;     // wParam low, lParam high
inline constexpr std::uint32_t progress_set_position = 0x0402;  // wParam position
inline constexpr std::uint32_t combo_add_item = 0x0143;         // lParam: NUL-terminated text
inline constexpr std::uint32_t combo_get_selection = 0x0147;    // result: index, -1 for none
inline constexpr std::uint32_t combo_set_selection = 0x014E;    // wParam index

inline constexpr std::uint16_t combo_selection_changed = 1;

// Button ids and end values every dialog knows.
inline constexpr int id_ok = 1;
inline constexpr int id_cancel = 2;

}  // namespace platform::window
