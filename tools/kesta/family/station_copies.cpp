// put and get on the docking station: one batch through the library's batch
// copies. Without --dialog the batch's dialog runs headless and its figures
// feed the progress line, Ctrl-C pressing Cancel; its message boxes become
// lines on standard error. Every file passed over or failed gets a line.
#include "family/station_player.h"

#include "exit_status.h"
#include "progress_line.h"
#include "terminal_text.h"

#include "kesta/kesta_ext.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// One file of the batch as the progress line shows it. The entries stand in batch order, because
// the dialog's file number n picks entry n - 1.
struct BatchFile {
    std::string label;
    std::uint64_t size;
};

// Reads the batch dialog after every change: the file in progress from its
// "(i/n)" line, the file's share from its bar.
class BatchWatcher {
public:
    BatchWatcher(std::vector<BatchFile> files, ProgressLine& progress) : files_(std::move(files)), progress_(progress) {
        kesta_ext_batch_dialog_controls(&controls_);
    }

    // The library hands back the context pointer given at registration, which run_batch sets to
    // the watcher; the watcher must therefore live as long as the script is registered.
    static void script(void* context, KestaDialog* dialog) { static_cast<BatchWatcher*>(context)->look(dialog); }

private:
    void look(KestaDialog* dialog) {
        // Id 0 marks a message box, which is dealt with and left here, before the batch dialog's
        // controls are read.
        if (kesta_ext_dialog_id(dialog) == 0) {
            // A message box: its text goes to standard error, and it is answered.
            char text[1024] = {};
            kesta_ext_dialog_text(dialog, -1, text, sizeof text);
            std::fprintf(stderr, "kesta: %s\n", kesta_tools::terminal_safe(text).c_str());
            kesta_ext_dialog_press(dialog, ok_button);
            return;
        }
        // Cancel is pressed at each look while the interrupt stands, and the look still goes on to
        // the figures.
        if (ProgressLine::interrupted()) kesta_ext_dialog_press(dialog, controls_.cancel_button);
        char line[600] = {};
        kesta_ext_dialog_text(dialog, controls_.file_text, line, sizeof line);
        // The last parenthesis is taken because a file name may hold some of its own: in "song
        // (live).mp3 (2/5)" the figures are 2 and 5.
        const char* figures = std::strrchr(line, '(');
        int number = 0;
        int count = 0;
        // Without two figures, or with a number outside 1 to the count of files, there is no entry
        // to show, so the line stays as it was; the check also keeps the indexing below in range.
        if (figures == nullptr || std::sscanf(figures, "(%d/%d)", &number, &count) != 2 || number < 1 ||
            static_cast<std::size_t>(number) > files_.size()) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        // Catches up one file at a time, so a file that came and went between two looks is still
        // started and ended on the line. With current_ at 1 and the dialog at 3, file 1 ends, file
        // 2 starts and ends, and file 3 starts.
        while (current_ < number) {
            if (current_ > 0) progress_.end_file();
            const BatchFile& next = files_[static_cast<std::size_t>(current_)];
            progress_.start_file(next.label, next.size);
            ++current_;
            started_ = now;
        }
        KestaControlState state{};
        kesta_ext_dialog_state(dialog, controls_.file_bar, &state);
        const std::uint64_t size = files_[static_cast<std::size_t>(number - 1)].size;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - started_).count();
        // The bar's position is taken as a percentage: 40 on a file of 5,000,000 bytes shows
        // 2,000,000. Multiplying before dividing keeps the fraction that an integer division first
        // would drop.
        progress_.show(size * static_cast<std::uint64_t>(state.position) / 100, size,
                       static_cast<std::uint32_t>(elapsed));
    }

    static constexpr int ok_button = 1;
    std::vector<BatchFile> files_;
    ProgressLine& progress_;
    KestaBatchControls controls_{};
    // The 1-based number of the file last started on the line, 0 before the first; as an index it
    // therefore points at the next file.
    int current_ = 0;
    std::chrono::steady_clock::time_point started_;
};

// The batch runs headless with the watcher, unless the library's own dialog
// was asked for (then KESTA_UI chooses where it shows).
template <class Run>
int run_batch(bool dialog, std::vector<BatchFile> files, ProgressLine& progress, Run run) {
    if (dialog) return run();
    BatchWatcher watcher(std::move(files), progress);
    kesta_ext_use_ui("headless");
    kesta_ext_use_headless_script(&BatchWatcher::script, &watcher);
    const int result = run();
    // The script is taken away before the watcher goes out of scope, since the library would
    // otherwise keep a pointer to a dead object.
    kesta_ext_use_headless_script(nullptr, nullptr);
    return result;
}

std::vector<std::int32_t> batch_outcomes() {
    std::vector<std::int32_t> outcomes(64);
    // Room for 64 outcomes is offered, then the vector is cut to the count the library returns, so
    // its size tells how many files have an outcome.
    outcomes.resize(static_cast<std::size_t>(kesta_ext_legacy_batch_outcomes(outcomes.data(), 64)));
    return outcomes;
}

// One line per file that did not make it; whether each one did.
std::vector<bool> report_outcomes(const std::vector<std::string>& labels, const char* verb) {
    const std::vector<std::int32_t> outcomes = batch_outcomes();
    std::vector<bool> arrived;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string label = kesta_tools::terminal_safe(labels[i]);
        // Outcomes match labels by position, so a short list means the batch ended early: with 5
        // labels and 3 outcomes, the last two files get this line.
        if (i >= outcomes.size()) {
            std::fprintf(stderr, "kesta: %s: not %s (the batch was cancelled before it)\n", label.c_str(), verb);
        } else if (outcomes[i] == ERR_FILE_SKIPPED) {
            std::fprintf(stderr, "kesta: %s: skipped\n", label.c_str());
        } else if (outcomes[i] == ERR_USER_BREAK) {
            std::fprintf(stderr, "kesta: %s: cancelled (%s)\n", label.c_str(), kesGetErrorString(ERR_USER_BREAK));
        } else if (outcomes[i] != ERR_NONE) {
            std::fprintf(stderr, "kesta: %s: not %s: %s\n", label.c_str(), verb, kesGetErrorString(outcomes[i]));
        }
        // One entry is added for each label, with or without an outcome, so the result can be
        // indexed like the files given.
        arrived.push_back(i < outcomes.size() && outcomes[i] == ERR_NONE);
    }
    return arrived;
}

bool all_of(const std::vector<bool>& arrived) {
    for (const bool one : arrived) {
        if (!one) return false;
    }
    return true;
}

}  // namespace

// Progress is labelled with the name a file gets on the player, while the messages afterwards name
// its source on the PC.
int StationPlayer::put(const std::vector<PutItem>& items, bool dialog, ProgressLine& progress,
                       std::vector<bool>& copied) {
    if (refuse_damaged_directory() != exit_ok) return exit_failed;
    std::string list;
    std::vector<BatchFile> files;
    std::vector<std::string> sources;
    for (const PutItem& item : items) {
        list += item.source + '\0';
        files.push_back({item.stored_name, item.size});
        sources.push_back(item.source);
    }
    // Each path already ends in a NUL, and this second one ends the list: "a" and "b" become a,
    // NUL, b, NUL, NUL.
    list += '\0';
    const int result =
        run_batch(dialog, files, progress, [&] { return kesCopyFilesToKESTA(nullptr, device_, list.data()); });
    // A failed batch without a single outcome has no file to report on, so one line stands for all
    // and `copied` is left untouched.
    if (result != 1 && batch_outcomes().empty()) {
        std::fprintf(stderr, "kesta: nothing was copied\n");
        return exit_failed;
    }
    copied = report_outcomes(sources, "copied");
    if (result != 1) return refuse_damaged_directory() != exit_ok ? exit_failed : failure("copying");
    return all_of(copied) ? exit_ok : exit_failed;
}

int StationPlayer::get(const std::vector<PlayerFile>& files, const std::string& folder, bool dialog,
                       ProgressLine& progress, std::vector<bool>& copied) {
    const std::string into = folder + "/";
    // The limit counts the added slash: a folder of 254 bytes makes 255 and passes, one of 255
    // makes 256 and is refused.
    if (into.size() > 255) {
        std::fprintf(stderr, "kesta: %s: the docking station's copies take a folder of up to 254 bytes\n",
                     folder.c_str());
        return exit_failed;
    }
    std::vector<std::uint16_t> places;
    std::vector<BatchFile> batch;
    std::vector<std::string> labels;
    for (const PlayerFile& file : files) {
        // The library is given the file's place in the listing, not its handle.
        places.push_back(static_cast<std::uint16_t>(file.index));
        batch.push_back({file.name, file.size});
        labels.push_back(file.name);
    }
    const int result = run_batch(dialog, batch, progress, [&] {
        return kesCopyFilesFromKESTA(nullptr, device_, places.data(), static_cast<int32_t>(places.size()),
                                     into.c_str());
    });
    if (result != 1) return failure("copying from the player");
    copied = report_outcomes(labels, "copied");
    return all_of(copied) ? exit_ok : exit_failed;
}
