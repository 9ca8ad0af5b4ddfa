#pragma once
// Finds and loads the window plugin, once per process: the file named by
// KESTA_WINDOW_PLUGIN, else kesta/window.so beside the library that holds
// this code (libkesta.so's private folder), else the one the build made.
// The plugin stays loaded for the life of the process, as a toolkit expects.

#include "dialog/window/window_plugin.h"

#include <memory>
#include <string>

namespace platform::dialog {

// Null when no plugin loads or it finds no display; `why` then says why.
std::shared_ptr<WindowToolkit> load_window_toolkit(std::string& why);

}  // namespace platform::dialog
