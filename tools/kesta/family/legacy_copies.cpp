// put and get on the docking station: one batch through the library's batch
// copies. Without --dialog the batch's dialog runs headless, the library's
// progress callback feeds the progress line (Ctrl-C cancels the batch), and
// its message boxes become lines on standard error. Every file passed over
// or failed gets a line.
#include "family/legacy_player.h"

#include "exit_status.h"
#include "pending_folder.h"
#include "progress_feed.h"
#include "progress_line.h"
#include "terminal_text.h"

#include "kesta/kesta_ext.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

namespace {

// A message box of the headless batch: its text goes to standard error
// between the progress lines, and it is answered.
void answer_message_box(void* context, KestaDialog* dialog) {
    if (kesta_ext_dialog_id(dialog) != 0) return;
    char text[1024] = {};
    kesta_ext_dialog_text(dialog, -1, text, sizeof text);
    static_cast<ProgressFeed*>(context)->note(text);
    constexpr int ok_button = 1;
    kesta_ext_dialog_press(dialog, ok_button);
}

// The batch runs headless with the progress line, unless the library's own
// dialog was asked for (then KESTA_UI chooses where it shows).
template <class Run>
int run_batch(bool dialog, std::vector<std::uint64_t> sizes, ProgressLine& progress, Run run) {
    if (dialog) return run();
    ProgressFeed feed(progress, std::move(sizes));
    kesta_ext_use_ui("headless");
    kesta_ext_use_headless_script(&answer_message_box, &feed);
    const int result = run();
    kesta_ext_use_headless_script(nullptr, nullptr);
    return result;
}

std::vector<std::int32_t> batch_outcomes() {
    std::vector<std::int32_t> outcomes(64);
    outcomes.resize(static_cast<std::size_t>(kesta_ext_legacy_batch_outcomes(outcomes.data(), 64)));
    return outcomes;
}

// One line per file that did not make it; whether each one did.
// Each file's outcome on stderr; `pc_side` says why a file failed on the PC's
// side where it can tell (a full disk on a copy from the player), in place of
// the library's error.
std::vector<bool> report_outcomes(const std::vector<std::string>& labels, const char* verb,
                                  const std::function<std::optional<std::string>(std::size_t)>& pc_side = {}) {
    const std::vector<std::int32_t> outcomes = batch_outcomes();
    std::vector<bool> arrived;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string label = kesta_tools::terminal_safe(labels[i]);
        if (i >= outcomes.size()) {
            std::fprintf(stderr, "kesta: %s: not %s (the batch was cancelled before it)\n", label.c_str(), verb);
        } else if (outcomes[i] == ERR_FILE_SKIPPED) {
            std::fprintf(stderr, "kesta: %s: skipped\n", label.c_str());
        } else if (outcomes[i] == ERR_USER_BREAK) {
            std::fprintf(stderr, "kesta: %s: cancelled (%s)\n", label.c_str(), kesGetErrorString(ERR_USER_BREAK));
        } else if (outcomes[i] != ERR_NONE) {
            const std::optional<std::string> why = pc_side ? pc_side(i) : std::nullopt;
            std::fprintf(stderr, "kesta: %s: not %s: %s\n", label.c_str(), verb,
                         why ? why->c_str() : kesGetErrorString(outcomes[i]));
        }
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

int LegacyPlayer::put(const std::vector<PutItem>& items, bool dialog, ProgressLine& progress,
                       std::vector<bool>& copied) {
    if (refuse_damaged_directory() != exit_ok) return exit_failed;
    std::string list;
    std::vector<std::uint64_t> sizes;
    std::vector<std::string> sources;
    for (const PutItem& item : items) {
        list += item.source + '\0';
        sizes.push_back(item.size);
        sources.push_back(item.source);
    }
    list += '\0';
    const int result =
        run_batch(dialog, std::move(sizes), progress, [&] { return kesCopyFilesToKESTA(nullptr, device_, list.data()); });
    if (result != 1 && batch_outcomes().empty()) {
        std::fprintf(stderr, "kesta: nothing was copied\n");
        return exit_failed;
    }
    copied = report_outcomes(sources, "copied");
    if (result != 1) return refuse_damaged_directory() != exit_ok ? exit_failed : failure("copying");
    return all_of(copied) ? exit_ok : exit_failed;
}

int LegacyPlayer::get(const std::vector<PlayerFile>& files, const std::string& folder, bool dialog,
                       ProgressLine& progress, std::vector<bool>& copied) {
    const std::string into = folder + "/";
    if (into.size() > 255) {
        std::fprintf(stderr, "kesta: %s: the docking station's copies take a folder of up to 254 bytes\n",
                     folder.c_str());
        return exit_failed;
    }
    std::vector<std::uint16_t> places;
    std::vector<std::uint64_t> sizes;
    std::vector<std::string> labels;
    for (const PlayerFile& file : files) {
        places.push_back(static_cast<std::uint16_t>(file.index));
        sizes.push_back(file.size);
        labels.push_back(file.name);
    }
    const int result = run_batch(dialog, std::move(sizes), progress, [&] {
        return kesCopyFilesFromKESTA(nullptr, device_, places.data(), static_cast<int32_t>(places.size()),
                                     into.c_str());
    });
    if (result != 1) return failure("copying from the player");
    copied = report_outcomes(labels, "copied", [&](std::size_t i) { return disk_refusal(folder, files[i].size); });
    return all_of(copied) ? exit_ok : exit_failed;
}
