#pragma once
// A docking station with a device open on it, PC files in a scratch folder,
// and the library's dialogs on a backend (headless unless a test chooses
// another) whose script records what each dialog showed (and may press its
// buttons). Message boxes are recorded and answered OK.

#include "byte_patterns.h"
#include "dialog/backend_choice.h"
#include "dialog/headless_backend.h"
#include "dialog/message_box.h"
#include "file_fixture.h"
#include "legacy_check.h"
#include "resources/dialog_ids.h"
#include "scratch_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace legacy_tests {

using Bytes = std::vector<std::uint8_t>;
using platform::dialog::Dialog;
using kesta::resources::batch_ids;

inline void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The caller's file list: each path ended by a zero byte, the list by an empty path.
inline std::string file_list(const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& path : paths) list += path + '\0';
    return list + '\0';
}

inline std::string text_of(const Dialog& dialog, int id) {
    for (const auto& control : dialog.controls()) {
        if (control.layout->id == id) return control.text;
    }
    return "(none)";
}

inline int position_of(const Dialog& dialog, int id) {
    for (const auto& control : dialog.controls()) {
        if (control.layout->id == id) return control.position;
    }
    return -1;
}

// What the dialogs and message boxes of a batch showed.
struct Seen {
    std::vector<int> dialogs;            // ids of the dialogs shown, in order (0: a message box)
    std::vector<std::string> boxes;      // "caption: text" of each message box
    std::vector<std::string> file_lines; // each new text of control 1005
    std::vector<std::string> totals;     // each new text of control 1003
    std::vector<std::string> moved;      // each new text of control 1004
    int highest_batch_bar = 0;
    int last_batch_bar = 0;
    int last_file_bar = 0;
};

template <class T>
void note_change(std::vector<T>& list, const T& value) {
    if (list.empty() || list.back() != value) list.push_back(value);
}

using DialogScript = std::function<void(Dialog&)>;
// Makes the backend that shows a batch's dialogs, running the script after
// every round of messages.
using BackendMaker = std::function<std::shared_ptr<platform::dialog::Backend>(DialogScript)>;

inline std::shared_ptr<platform::dialog::Backend> headless_backend(DialogScript script) {
    return std::make_shared<platform::dialog::HeadlessBackend>(std::move(script));
}

struct BatchStation : FilesStation {
    using Script = DialogScript;

    explicit BatchStation(const std::vector<FileSpec>& files = {}, const sim::LegacySpec& spec = {},
                          const sim::LegacyStationOptions& options = {})
        : FilesStation(files, spec, options) {
        // Long transfers: the port trace would hold millions of accesses.
        machine.record_accesses(false);
        use_script({});
    }
    ~BatchStation() { platform::dialog::set_ui_backend(previous_); }

    // The dialogs from now on show on the backend `make` makes.
    void show_dialogs_with(BackendMaker make) {
        make_backend_ = std::move(make);
        use_script(script_);
    }

    void use_script(Script script) {
        script_ = std::move(script);
        platform::dialog::set_ui_backend(make_backend_([this](Dialog& dialog) {
            const int id = dialog.layout().id;
            if (id == platform::dialog::message_box_id) {
                std::string text;
                for (const auto& control : dialog.controls()) {
                    if (control.layout->kind == platform::dialog::ControlKind::label) text += control.text;
                }
                seen.dialogs.push_back(id);
                seen.boxes.push_back(dialog.layout().caption + ": " + text);
                dialog.press(platform::window::id_ok);
                return;
            }
            note_change(seen.dialogs, id);
            note_change(seen.file_lines, text_of(dialog, batch_ids.file_text));
            note_change(seen.totals, text_of(dialog, batch_ids.total));
            note_change(seen.moved, text_of(dialog, batch_ids.moved));
            seen.last_batch_bar = position_of(dialog, batch_ids.batch_bar);
            seen.last_file_bar = position_of(dialog, batch_ids.file_bar);
            seen.highest_batch_bar = std::max(seen.highest_batch_bar, seen.last_batch_bar);
            if (script_) script_(dialog);
        }));
    }

    // A PC file of `size` patterned bytes in the scratch folder.
    std::string pc_file(const std::string& name, std::size_t size, std::uint8_t seed) {
        const std::string path = scratch.file(name);
        write_file(path, testing_support::pattern(size, seed));
        return path;
    }

    int put(const std::vector<std::string>& paths) {
        const std::string list = file_list(paths);
        return kesCopyFilesToKESTA(nullptr, device, list.data());
    }
    int get(const std::vector<std::uint16_t>& places, const std::string& destination) {
        return kesCopyFilesFromKESTA(nullptr, device, places.data(), static_cast<int32_t>(places.size()),
                                     destination.c_str());
    }
    std::vector<std::int32_t> outcomes() {
        std::vector<std::int32_t> all(64);
        all.resize(static_cast<std::size_t>(kesta_ext_legacy_batch_outcomes(all.data(), 64)));
        return all;
    }
    std::vector<sim::LegacyFileView> player_files() { return sim::list_legacy_files(station.store()); }
    // A folder in the scratch folder, ended by a separator (its files land in it).
    std::string folder(const std::string& name) {
        std::filesystem::create_directories(scratch.file(name));
        return scratch.file(name) + "/";
    }

    testing_support::ScratchDir scratch;
    Seen seen;

private:
    Script script_;
    BackendMaker make_backend_ = headless_backend;
    std::shared_ptr<platform::dialog::Backend> previous_ = platform::dialog::ui_backend();
};

}  // namespace legacy_tests
