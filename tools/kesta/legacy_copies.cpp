// put and get on the older player: one batch through the library's batch
// copies. Without --dialog the batch's dialog runs headless and its figures
// feed the same progress bar as the Y25/Y35 copies, Ctrl-C pressing Cancel;
// its message boxes become lines on standard error. Every file passed over
// or failed gets a line of its own.
#include "legacy_cli.h"
#include "player_session.h"
#include "progress_bar.h"
#include "station_session.h"
#include "terminal_text.h"

#include "kesta/kesta_ext.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int batch_bar = 1000;
constexpr int file_bar = 1001;
constexpr int file_line = 1005;
constexpr int cancel_button = 2;
constexpr int ok_button = 1;

// A file as the progress display sees it: the label to show and the bytes it adds to the batch
// total.
struct BatchFile {
    std::string label;
    std::uint64_t size;
};

// Reads the batch dialog after every change: the file in progress from its
// "(i/n)" line, the file's share from its bar.
class BatchWatcher {
public:
    explicit BatchWatcher(std::vector<BatchFile> files) : files_(std::move(files)), bar_(nullptr, "") {
        // total_ already holds 0 from its own initialiser when this body runs. The sum is what the
        // batch's progress is measured against.
        for (const BatchFile& file : files_) total_ += file.size;
    }

    // The library takes a plain function and a context pointer, so this static method turns the
    // context back into the watcher. The context must be the BatchWatcher that run_batch
    // registers.
    static void script(void* context, KestaDialog* dialog) { static_cast<BatchWatcher*>(context)->look(dialog); }

private:
    // Called anew for each dialog change, so it keeps in current_ and started_ what must last
    // between calls. Message boxes are dealt with first, since they have no file line or bar to
    // read.
    void look(KestaDialog* dialog) {
        if (kesta_ext_dialog_id(dialog) == 0) {
            // A message box: its text goes to standard error, and it is answered.
            char text[1024] = {};
            kesta_ext_dialog_text(dialog, -1, text, sizeof text);
            std::fprintf(stderr, "kesta: %s\n", kesta_tools::terminal_safe(text).c_str());
            kesta_ext_dialog_press(dialog, ok_button);
            return;
        }
        // An interrupt only presses the button; the batch itself decides when to stop, and the
        // display goes on being updated until then.
        if (ProgressBar::interrupted()) kesta_ext_dialog_press(dialog, cancel_button);
        char line[600] = {};
        kesta_ext_dialog_text(dialog, file_line, line, sizeof line);
        // The last parenthesis is taken because a file name may hold some of its own: "Song
        // (live).mp3 (2/5)" yields "(2/5)".
        const char* figures = std::strrchr(line, '(');
        int number = 0;
        int count = 0;
        // The number is used as a 1-based index into files_, so a line without figures, or with a
        // number outside the batch, is ignored.
        if (figures == nullptr || std::sscanf(figures, "(%d/%d)", &number, &count) != 2 || number < 1 ||
            static_cast<std::size_t>(number) > files_.size()) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        // A new number means the batch has moved on. The sizes before it are summed afresh, so
        // skipped files count as passed too: with sizes 10, 20 and 30, file 3 starts at 30 of 60.
        // The clock restarts so that the elapsed time is the file's own.
        if (number != current_) {
            std::uint64_t before = 0;
            for (int i = 0; i + 1 < number; ++i) before += files_[static_cast<std::size_t>(i)].size;
            bar_.next_file(files_[static_cast<std::size_t>(number - 1)].label, {before, total_});
            current_ = number;
            started_ = now;
        }
        KestaControlState state{};
        kesta_ext_dialog_state(dialog, file_bar, &state);
        const std::uint64_t size = files_[static_cast<std::size_t>(number - 1)].size;
        TransferProgress progress{};
        progress.total = static_cast<std::uint32_t>(size);
        // The bar's position is used as a percentage: 4,000,000 bytes at position 25 gives
        // 1,000,000 done. The product is formed in 64 bits, since it can pass 32 bits even when
        // the result does not.
        progress.done = static_cast<std::uint32_t>(size * static_cast<std::uint64_t>(state.position) / 100);
        progress.elapsed =
            static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - started_).count());
        progress.percent = static_cast<std::uint32_t>(state.position);
        bar_.show(progress);
    }

    std::vector<BatchFile> files_;
    std::uint64_t total_ = 0;
    ProgressBar bar_;
    int current_ = 0;
    std::chrono::steady_clock::time_point started_;
};

// The batch runs headless with the watcher, unless the library's own dialog
// was asked for (then KESTA_UI chooses where it shows).
template <class Run>
int run_batch(bool dialog, std::vector<BatchFile> files, Run run) {
    // Returns whatever `run` returns. On this path neither the interface nor a script is touched,
    // and `files` goes unused.
    if (dialog) return run();
    BatchWatcher watcher(std::move(files));
    kesta_ext_use_ui("headless");
    kesta_ext_use_headless_script(&BatchWatcher::script, &watcher);
    const int result = run();
    // The watcher lives on this function's stack, so the script is unregistered before returning;
    // otherwise the library would keep a pointer to a dead object.
    kesta_ext_use_headless_script(nullptr, nullptr);
    return result;
}

std::vector<std::int32_t> batch_outcomes() {
    // Makes room for 64 results, then shrinks to the number the library says it wrote. The list
    // can be shorter than the batch, and callers must check its size before indexing.
    std::vector<std::int32_t> outcomes(64);
    outcomes.resize(static_cast<std::size_t>(kesta_ext_legacy_batch_outcomes(outcomes.data(), 64)));
    return outcomes;
}

// One line per file that did not make it; true when every file did.
bool report_outcomes(const std::vector<std::string>& labels, const char* verb) {
    const std::vector<std::int32_t> outcomes = batch_outcomes();
    bool all = true;
    // Outcome i is matched to label i, so the labels must be in the order in which the files were
    // handed to the batch.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string label = kesta_tools::terminal_safe(labels[i]);
        if (i >= outcomes.size()) {
            std::fprintf(stderr, "kesta: %s: not %s (the batch was cancelled before it)\n", label.c_str(), verb);
        } else if (outcomes[i] == ERR_FILE_SKIPPED) {
            std::fprintf(stderr, "kesta: %s: skipped\n", label.c_str());
        } else if (outcomes[i] == ERR_USER_BREAK) {
            std::fprintf(stderr, "kesta: %s: cancelled (%s)\n", label.c_str(), kesGetErrorString(ERR_USER_BREAK));
        } else if (outcomes[i] != ERR_NONE) {
            std::fprintf(stderr, "kesta: %s: not %s: %s\n", label.c_str(), verb, kesGetErrorString(outcomes[i]));
        }
        all = all && i < outcomes.size() && outcomes[i] == ERR_NONE;
    }
    return all;
}

std::uint64_t size_of(const std::string& path) {
    // A size that cannot be read counts as 0 instead of throwing. It serves only the progress
    // display, so the copy is still attempted.
    std::error_code ignored;
    const std::uintmax_t size = fs::file_size(path, ignored);
    return ignored ? 0 : size;
}

// A hidden folder for the files of a get, beside where they go; removed with
// whatever is left in it.
class HoldingFolder {
public:
    explicit HoldingFolder(const fs::path& beside) {
        std::string pattern = (beside / ".kesta-get-XXXXXX").string();
        // mkdtemp writes the finished name over the X characters in `pattern`. On failure path_
        // stays empty, which is how legacy_get learns that there is no folder.
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~HoldingFolder() {
        std::error_code ignored;
        // The empty test keeps a folder that was never made from being removed, and the error code
        // keeps the destructor from throwing.
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    // Not copyable, because two owners would each remove the same folder.
    HoldingFolder(const HoldingFolder&) = delete;
    HoldingFolder& operator=(const HoldingFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

bool flush_file(const fs::path& path) {
    // "rb+" opens an existing file for update without emptying it, and fails if the file is
    // absent.
    std::FILE* file = std::fopen(path.c_str(), "rb+");
    if (file == nullptr) return false;
    const bool flushed = ::fsync(::fileno(file)) == 0;
    // fclose stands on the left so that the file is closed even when fsync failed; both must
    // succeed.
    return std::fclose(file) == 0 && flushed;
}

bool send_to_stdout(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char buffer[65536];
    // The last, short read sets the stream's fail state but still delivers bytes, which gcount
    // shows. A file of 150,000 bytes comes as 65,536, 65,536 and 18,928.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        if (std::fwrite(buffer, 1, static_cast<std::size_t>(in.gcount()), stdout) != static_cast<std::size_t>(in.gcount())) {
            return false;
        }
    }
    // Output still in the buffer may fail to be written, so the flush decides the result.
    return std::fflush(stdout) == 0;
}

std::string pc_name(const char* player_name) {
    // legacy_get looks for each copied file in the holding folder under this name, so it has to
    // agree with the name the batch copy writes.
    char name[256] = {};
    kesta_ext_legacy_pc_name(player_name, name, sizeof name);
    return name;
}

int damaged_directory(LegacyDevice* device) {
    // legacy_put asks this before it copies and again after a failed batch, so that damage is
    // named in place of a general copy error.
    if (kesta_ext_legacy_directory_damaged(device) == 0) return exit_ok;
    std::fprintf(stderr,
                 "kesta: the player's directory is damaged (%s): its file list cannot be trusted, so nothing is "
                 "copied to it. Copy off what you can with get, then `kesta --model legacy format --quick` makes "
                 "a new, empty directory.\n",
                 kesGetErrorString(ERR_CHECKSUM));
    return exit_failed;
}

}  // namespace

int legacy_put(const StationSession& station, std::vector<std::string> args) {
    const bool dialog = take_flag(args, "--dialog");
    if (args.empty()) return exit_usage;
    LegacyDevice* device = station.device();
    // The directory is checked before the batch is built, so a damaged one ends the command with
    // nothing sent.
    if (damaged_directory(device) != exit_ok) return exit_failed;
    std::string list;
    std::vector<BatchFile> files;
    for (const std::string& source : args) {
        // The sources form one block of zero-terminated names closed by an extra zero: "a" and "b"
        // become a, 0, b, 0, 0. `files` is filled in the same order, which lets the watcher's file
        // numbers find their labels.
        list += source + '\0';
        files.push_back({fs::path(source).filename().string(), size_of(source)});
    }
    list += '\0';
    const int result = run_batch(dialog, files, [&] { return kesCopyFilesToKESTA(nullptr, device, list.data()); });
    if (result != 1) {
        // No outcomes at all means that the batch handled no file, so there is nothing to report
        // file by file.
        if (batch_outcomes().empty()) {
            std::fprintf(stderr, "kesta: nothing was copied\n");
            return exit_failed;
        }
        report_outcomes(args, "copied");
        return damaged_directory(device) != exit_ok ? exit_failed : report_legacy_failure("copying", device);
    }
    const bool all = report_outcomes(args, "copied");
    const std::vector<std::int32_t> outcomes = batch_outcomes();
    // The count comes from the outcomes, not from the arguments, so skipped and failed files are
    // left out: three sources with one skipped print "copied 2 of 3 files".
    std::printf("copied %zu of %zu file%s; %u KB free\n",
                static_cast<std::size_t>(std::count(outcomes.begin(), outcomes.end(), ERR_NONE)), args.size(),
                args.size() == 1 ? "" : "s", kesGetFree(device) / 1000);
    return all ? exit_ok : exit_failed;
}

int legacy_get(const StationSession& station, std::vector<std::string> args) {
    const bool dialog = take_flag(args, "--dialog");
    const bool force = take_flag(args, "--force");
    if (args.empty()) return exit_usage;
    LegacyDevice* device = station.device();
    // The last argument is the destination when it names no file on the player.
    std::string destination;
    // A single argument is always a file to fetch. With more, a match on the player wins over a
    // destination: when places 3 and 5 are both in use, "get 3 5" fetches two files into the
    // current folder.
    if (args.size() >= 2) {
        const std::string& last = args.back();
        bool names_a_file = false;
        for (const LegacyFile& file : legacy_files(device)) {
            names_a_file = names_a_file || last == file.info.name || last == std::to_string(file.place);
        }
        if (!names_a_file) {
            destination = last;
            args.pop_back();
        }
    }
    std::vector<std::uint16_t> places;
    std::vector<std::string> names;
    std::vector<BatchFile> files;
    for (const std::string& selector : args) {
        const int place = legacy_place_of(device, selector);
        // One unknown file ends the command before anything is copied.
        if (place < 0) return exit_failed;
        FileInfo info{};
        kesGetFileInfo(device, place, &info);
        // places, names and files grow together and stay in step with args; the loops below rely
        // on one index for all of them.
        places.push_back(static_cast<std::uint16_t>(place));
        names.push_back(pc_name(info.name));
        files.push_back({info.name, info.file_size});
    }
    const bool to_stdout = destination == "-";
    std::error_code ignored;
    // No destination means the current folder. The error code makes a path that cannot be examined
    // count as no folder, without an exception.
    const bool into_folder = !to_stdout && (destination.empty() || fs::is_directory(destination, ignored));
    if (!to_stdout && !into_folder && places.size() > 1) {
        std::fprintf(stderr, "kesta: %s: no such folder (several files go into a folder)\n", destination.c_str());
        return exit_failed;
    }
    if (to_stdout && places.size() > 1) {
        std::fprintf(stderr, "kesta: - takes one file\n");
        return exit_failed;
    }
    // Where each file goes; nothing is replaced without --force, and no two go to one name.
    std::vector<fs::path> targets;
    // Picks where the holding folder is made. For a real target it is the folder the file will end
    // up in, so the later rename stays within one file system. "music/a.mp3" gives "music", while
    // "a.mp3" has no parent and gives ".".
    const fs::path folder = to_stdout ? fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp")
                            : into_folder ? fs::path(destination.empty() ? "." : destination)
                                          : (fs::path(destination).parent_path().empty() ? fs::path(".")
                                                                                           : fs::path(destination).parent_path());
    for (const std::string& name : names) {
        const fs::path target = into_folder ? folder / name : fs::path(destination);
        // Different names on the player can give the same name here, and the second file would
        // then replace the first.
        if (std::find(targets.begin(), targets.end(), target) != targets.end()) {
            std::fprintf(stderr, "kesta: two files would both become %s; get them one at a time\n", target.c_str());
            return exit_failed;
        }
        // symlink_status looks at the link itself, so a link that points nowhere still counts as
        // existing.
        if (!to_stdout && !force && fs::exists(fs::symlink_status(target, ignored))) {
            std::fprintf(stderr, "kesta: %s exists (--force replaces it)\n", target.c_str());
            return exit_failed;
        }
        targets.push_back(target);
    }
    // Stays in scope until the function returns, so each way out below also removes the folder and
    // any copies not yet moved.
    const HoldingFolder holding(folder);
    const std::string holding_path = holding.path().string() + "/";
    if (holding.path().empty() || holding_path.size() > 255) {
        std::fprintf(stderr, "kesta: %s: cannot make a folder for the copy there\n", folder.c_str());
        return exit_failed;
    }
    // The library writes only into the holding folder. A batch that fails or is cancelled
    // therefore leaves an existing target as it was, even with --force.
    const int result = run_batch(dialog, files, [&] {
        return kesCopyFilesFromKESTA(nullptr, device, places.data(), static_cast<int32_t>(places.size()),
                                     holding_path.c_str());
    });
    if (result != 1) return report_legacy_failure("copying from the player", device);
    const bool all = report_outcomes(args, "copied");
    const std::vector<std::int32_t> outcomes = batch_outcomes();
    // Outcomes may be fewer than targets after a cancel, so both bounds are tested. Files that did
    // arrive are still delivered when others failed.
    for (std::size_t i = 0; i < outcomes.size() && i < targets.size(); ++i) {
        if (outcomes[i] != ERR_NONE) continue;
        const fs::path held = holding.path() / names[i];
        if (to_stdout) {
            if (!send_to_stdout(held)) return exit_failed;
            continue;
        }
        std::error_code error;
        // The copy is flushed before the rename, so the final name never stands for data still
        // waiting to be written. rename returns nothing here, so the comma expression tests
        // `error` after it. If the flush fails the rename is not tried and `error` stays clear,
        // which selects the fixed message below. Files moved in earlier rounds stay in place.
        if (!flush_file(held) || (fs::rename(held, targets[i], error), error)) {
            std::fprintf(stderr, "kesta: %s: %s\n", targets[i].c_str(),
                         error ? error.message().c_str() : "could not be written to the disk");
            return exit_failed;
        }
        std::printf("copied %s to %s\n", kesta_tools::terminal_safe(args[i]).c_str(), targets[i].c_str());
    }
    return all ? exit_ok : exit_failed;
}
