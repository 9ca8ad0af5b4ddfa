#include "legacy/batch_progress.h"

#include "debug/debug_sink.h"
#include "resources/dialog_ids.h"

#include <cstdio>

namespace kesta::legacy {
namespace {

using resources::batch_ids;

int percent_of(std::uint32_t done, std::uint32_t total) {
    return static_cast<int>(std::uint64_t{done} * 100 / total);
}

}  // namespace

std::string file_line(const char* direction, const std::string& name, std::uint32_t number, std::uint32_t count) {
    const int length = std::snprintf(nullptr, 0, "Copy %s %s KESTA(%d/%d)....", name.c_str(), direction,
                                     static_cast<int>(number), static_cast<int>(count));
    std::string line(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(line.data(), line.size(), "Copy %s %s KESTA(%d/%d)....", name.c_str(), direction,
                  static_cast<int>(number), static_cast<int>(count));
    line.pop_back();
    return line;
}

std::string total_text(std::uint32_t batch_bytes) {
    char text[40];
    std::snprintf(text, sizeof text, "  Total: %d Kb", static_cast<int>(batch_bytes / 1024));
    return text;
}

std::string moved_text(std::uint32_t blocks_done) {
    char text[40];
    std::snprintf(text, sizeof text, "Process: %d Kb", static_cast<int>(blocks_done * 32));
    return text;
}

void show_file_line(platform::dialog::Dialog& dialog, const std::string& line) {
    dialog.set_text(batch_ids.file_text, line);
    platform::debug_note("%s", line.c_str());
}

void show_progress(const CopyJob& job, platform::dialog::Dialog& dialog) {
    if (job.total_blocks != 0) dialog.set_progress_position(batch_ids.batch_bar, percent_of(job.blocks_done, job.total_blocks));
    if (job.file_blocks != 0) {
        dialog.set_progress_position(batch_ids.file_bar, percent_of(job.file_blocks_done, job.file_blocks));
    }
    dialog.set_text(batch_ids.total, total_text(job.batch_bytes));
    dialog.set_text(batch_ids.moved, moved_text(job.blocks_done));
}

}  // namespace kesta::legacy
