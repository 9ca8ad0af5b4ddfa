#pragma once
// Runs the program's main dialog headless against the emulator, with a
// script that plays the user: it answers message boxes (recording their
// texts), may change the model, presses Start, may try to close during the
// test, and finally closes through the window menu, noting what the dialog
// showed just before.

#include "flashwell_media.h"
#include "main_dialog.h"

#include "dialog/dialog.h"

#include <map>
#include <string>
#include <vector>

namespace flashwell_testing {

struct Plan {
    int choose_model = -1;         // a model box choice before Start
    bool start = false;
    bool confirm = true;           // the answer to the erase question
    bool close_during_test = false;
    bool ask_for_about = false;    // window menu entry and F1
};

struct Shown {
    std::map<int, std::string> texts;  // control id -> text, before the close
    std::map<int, bool> enabled;
    std::map<int, bool> visible;
    int model_selection = -1;
    bool model_box_enabled_during_test = true;
    bool start_enabled_during_test = true;
    int progress_high = 0, progress_position = 0;
};

struct Session {
    std::vector<std::string> boxes;         // every message box's text, in order
    std::vector<std::string> about_texts;   // texts of each About box shown
    Shown shown;
    bool device_open_after = true;
};

Session run_dialog(const flashwell::ProgramOptions& options, const Plan& plan);

}  // namespace flashwell_testing
