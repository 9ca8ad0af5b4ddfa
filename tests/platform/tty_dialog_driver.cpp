// Shows dialog 120 on the terminal with a worker that reports progress slowly,
// then a message box, and writes what each returned to the file named by its
// argument. Run by the tmux test, which plays the user.
#include "dialog/message_box.h"
#include "dialog/modal.h"
#include "dialog/tty/tty_backend.h"
#include "fake_copy.h"
#include "resources/dialogs.h"

#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    platform::dialog::TtyBackend backend;
    std::intptr_t result = 0;
    {
        platform_test::FakeCopy copy(100000, 40);
        result = platform::dialog::run_modal(*kesta::resources::dialog_template(120), copy.procedure(), backend);
    }
    const int box = platform::dialog::message_box(backend, "Not connected to the player!", "Warning");
    std::ofstream(argv[1]) << "dialog " << result << " box " << box << "\n";
    return 0;
}
