#pragma once
// The program's resources as data: the main dialog (102), the About box
// (100), the window menu entry (string 101, command 0x10), the icon (128),
// the flash-chip picture (129) and the program's texts.

#include "dialog/dialog_template.h"

namespace flashwell {

inline constexpr int about_dialog_id = 100;
inline constexpr int main_dialog_id = 102;
inline constexpr unsigned about_command = 0x10;

// Controls of the main dialog.
inline constexpr int id_model = 1012;
inline constexpr int id_progress = 1000;
inline constexpr int id_start = 1001;
inline constexpr int id_port = 1010;
inline constexpr int id_current = 1006;
inline constexpr int id_make_code = 1002;
inline constexpr int id_block_size = 1011;
inline constexpr int id_total_size = 1005;
inline constexpr int id_free_size = 1009;
inline constexpr int id_bad_count = 1008;

const platform::dialog::DialogTemplate& main_dialog();
const platform::dialog::DialogTemplate& about_dialog();
const platform::dialog::Picture& program_icon();
const platform::dialog::Picture& flash_chip_picture();

}  // namespace flashwell
