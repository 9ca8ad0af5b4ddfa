#pragma once
// Real windows for the tests, on Qt's offscreen platform (no display server
// needed). The window plugin is optional: without it or without Qt the
// window tests skip, saying why.

#include "dialog/window_backend.h"

#include <cstdlib>
#include <string>

namespace testing_support {

// Empty when windows can be shown here; else why they cannot.
inline std::string why_no_offscreen_windows() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string why;
    if (platform::dialog::WindowBackend::load(why) != nullptr) return {};
    return why.empty() ? std::string("the window plugin did not load") : why;
}

}  // namespace testing_support
