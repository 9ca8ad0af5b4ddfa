#pragma once
// Which of the toolkit's platforms a dialog window starts on. Qt ends the
// process when its platform cannot open the display, so the display is
// tried first: QT_QPA_PLATFORM when set (tests use offscreen) is taken as
// it is; otherwise Wayland when its socket answers and Qt has the Wayland
// platform, else X11 when the server named by DISPLAY answers.

#include <optional>
#include <string>

namespace kesta_window {

struct PlatformChoice {
    // Empty: Qt's own choice from QT_QPA_PLATFORM.
    std::string platform;
};

// Nothing, with `why` filled, when no display answers.
std::optional<PlatformChoice> choose_platform(std::string& why);

}  // namespace kesta_window
