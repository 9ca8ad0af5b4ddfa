#pragma once
// The numbers of the library's dialogs and of the controls in them, shared by
// the templates (dialogs.cpp) and the procedures that fill them, so the two
// cannot drift apart. Hosts and scripts see the same numbers.

#include "window/message.h"

namespace kesta::resources {

inline constexpr int copy_to_player_dialog = 120;
inline constexpr int copy_from_player_dialog = 121;
inline constexpr int batch_to_player_dialog = 103;
inline constexpr int batch_from_player_dialog = 104;

inline constexpr int cancel_button = platform::window::id_cancel;
inline constexpr int skip_button = 3;

// The value fields of a Y25/Y35 copy dialog.
struct CopyDialogIds {
    int progress;
    int name;
    int size;
    int total_time;
    int remaining_time;
    int speed;
};
inline constexpr CopyDialogIds copy_to_player_ids{1019, 1018, 1023, 1025, 1024, 1022};
inline constexpr CopyDialogIds copy_from_player_ids{1024, 1018, 1023, 1026, 1025, 1022};

// The controls of a docking-station batch dialog.
struct BatchDialogIds {
    int batch_bar;
    int file_bar;
    int total;
    int moved;
    int file_text;
    int animation;
};
inline constexpr BatchDialogIds batch_ids{1000, 1001, 1003, 1004, 1005, 1008};

}  // namespace kesta::resources
