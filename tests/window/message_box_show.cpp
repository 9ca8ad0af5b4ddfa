// Shows the copy's "Not connected to the player!" warning as the chosen
// backend shows it, until someone answers it; for scripts/screenshots.sh.
#include "dialog/backend_choice.h"
#include "dialog/message_box.h"

int main() {
    platform::dialog::message_box(*platform::dialog::ui_backend(), "Not connected to the player!", "Warning");
    return 0;
}
