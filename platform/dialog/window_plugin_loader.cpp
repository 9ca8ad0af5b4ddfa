/*
 * Turns a list of candidate paths into one loaded toolkit. places puts the candidates in order,
 * load tries them until one yields an entry point, and load_window_toolkit runs that attempt under
 * a mutex and keeps its outcome, success or failure, for later callers.
 */
#include "dialog/window_plugin_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace platform::dialog {
namespace {

std::vector<std::string> places() {
    std::vector<std::string> found;
    if (const char* named = std::getenv("KESTA_WINDOW_PLUGIN"); named != nullptr && *named != '\0') {
        // A named plugin is the only one tried: a test or a packager meant that one.
        found.emplace_back(named);
        return found;
    }
    Dl_info self{};
    // dladdr on a function of this library gives the file it was loaded from: /usr/lib/libkesta.so
    // leads to /usr/lib/kesta/window.so.
    if (::dladdr(reinterpret_cast<void*>(&load_window_toolkit), &self) != 0 && self.dli_fname != nullptr) {
        const std::filesystem::path library(self.dli_fname);
        found.push_back((library.parent_path() / "kesta" / "window.so").string());
    }
#ifdef KESTA_WINDOW_PLUGIN_BUILT
    found.emplace_back(KESTA_WINDOW_PLUGIN_BUILT);
#endif
    return found;
}

std::shared_ptr<WindowToolkit> load(std::string& why) {
    // Stands when there are no candidates; otherwise each failure overwrites it, so the caller
    // reads the last one.
    why = "no window plugin was built";
    for (const std::string& path : places()) {
        if (!std::filesystem::exists(path)) {
            why = path + " does not exist";
            continue;
        }
        // RTLD_NOW makes an unresolved symbol fail here, where the next candidate can still be
        // tried, and not while a dialog is up.
        void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* error = ::dlerror();
            why = error != nullptr ? error : path + " does not load";
            continue;
        }
        auto entry = reinterpret_cast<KestaWindowToolkitEntry>(::dlsym(library, KESTA_WINDOW_PLUGIN_ENTRY));
        if (entry == nullptr) {
            why = path + " is not a window plugin";
            continue;
        }
        char reason[256] = "";
        WindowToolkit* toolkit = entry(window_plugin_version, reason, sizeof reason);
        if (toolkit == nullptr) {
            why = path + ": " + reason;
            // The plugin is sound, the display is not: another copy will not do better.
            return nullptr;
        }
        // The library is left open for good, since the toolkit's virtual functions, its destructor
        // included, live in it.
        return std::shared_ptr<WindowToolkit>(toolkit);
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<WindowToolkit> load_window_toolkit(std::string& why) {
    static std::mutex lock;
    static bool tried = false;
    static std::shared_ptr<WindowToolkit> toolkit;
    static std::string reason;
    const std::lock_guard guard(lock);
    if (!tried) {
        tried = true;
        toolkit = load(reason);
    }
    why = reason;
    return toolkit;
}

}  // namespace platform::dialog
