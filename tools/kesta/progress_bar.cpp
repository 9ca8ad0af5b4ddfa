#include "progress_bar.h"

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>
#include <wchar.h>

namespace {

volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int) { interrupted = 1; }

int terminal_columns() {
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

// Bytes for a person: B, KB, MB with one decimal.
std::string amount(std::uint64_t bytes) {
    char text[32];
    if (bytes < 1000) {
        std::snprintf(text, sizeof text, "%lluB", static_cast<unsigned long long>(bytes));
    } else if (bytes < 1000 * 1000) {
        std::snprintf(text, sizeof text, "%.1fKB", static_cast<double>(bytes) / 1000.0);
    } else {
        std::snprintf(text, sizeof text, "%.1fMB", static_cast<double>(bytes) / 1e6);
    }
    return text;
}

// The columns one UTF-8 character at `text` takes, and its length in bytes
// (1 for a byte that starts no character, shown as one column).
std::pair<int, std::size_t> character_at(const std::string& text, std::size_t at) {
    std::mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
    if (length == 0 || length > text.size() - at) return {1, 1};
    const int columns = ::wcwidth(wide);
    return {columns < 0 ? 1 : columns, length};
}

int text_columns(const std::string& text) {
    int columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto [width, length] = character_at(text, at);
        columns += width;
        at += length;
    }
    return columns;
}

// `text` cut to `room` columns on a character boundary, "..." marking the cut.
std::string fit_columns(const std::string& text, int room) {
    if (text_columns(text) <= room) return text;
    std::string cut;
    int columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto [width, length] = character_at(text, at);
        if (columns + width > room - 3) break;
        cut.append(text, at, length);
        columns += width;
        at += length;
    }
    return cut + "...";
}

}  // namespace

ProgressBar::ProgressBar(FlashDevice* device, std::string label, CopyBatch batch)
    : device_(device),
      label_(std::move(label)),
      batch_(batch),
      window_(kesta_ext_create_window(&ProgressBar::procedure, this)) {
    ::interrupted = 0;
    std::signal(SIGINT, on_interrupt);
    // Names are measured in the user's character set (UTF-8 on any current system).
    std::setlocale(LC_CTYPE, "");
}

ProgressBar::~ProgressBar() {
    std::signal(SIGINT, SIG_DFL);
    kesta_ext_destroy_window(window_);
    if (drawn_) std::fputc('\n', stderr);
}

void ProgressBar::next_file(std::string label, CopyBatch batch) {
    if (drawn_) std::fputc('\n', stderr);
    drawn_ = false;
    label_ = std::move(label);
    batch_ = batch;
}

bool ProgressBar::interrupted() { return ::interrupted != 0; }

intptr_t ProgressBar::procedure(void* context, KestaWindow*, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    auto* self = static_cast<ProgressBar*>(context);
    if (message == TRANSFER_COMPLETE) {
        self->completion_ = static_cast<long>(static_cast<int32_t>(wparam));
    } else if (message == ProgressBar::message && lparam != 0) {
        // A Ctrl-C is the Cancel button of the copy: it stops before the next block.
        if (::interrupted) Y25_Break(self->device_, ERR_USER_BREAK);
        self->draw(*reinterpret_cast<const TransferProgress*>(lparam));
    }
    return 0;
}

void ProgressBar::draw(const TransferProgress& progress) {
    // The library may count whole blocks past a file's end: never more than the file.
    const std::uint32_t done = std::min(progress.done, progress.total);
    const unsigned percent = progress.total == 0 ? 100 : static_cast<unsigned>(std::uint64_t{done} * 100 / progress.total);
    // Off a terminal only the finished bar is worth a line.
    if (isatty(STDERR_FILENO) == 0 && (percent < 100 || drawn_)) return;
    const std::uint64_t batch_total = std::max<std::uint64_t>(batch_.total, batch_.done_before + progress.total);
    const double seconds = progress.elapsed / 1000.0;
    const double rate = seconds > 0 ? done / seconds : 0;
    std::string left = "--:--";
    if (rate > 0) {
        const auto remaining = static_cast<unsigned long>((progress.total - done) / rate);
        left = std::to_string(remaining / 60) + ":" + (remaining % 60 < 10 ? "0" : "") + std::to_string(remaining % 60);
    }
    constexpr int bar_width = 20;
    const int filled = static_cast<int>(percent * bar_width / 100);
    char figures[160];
    std::snprintf(figures, sizeof figures, " [%.*s%*s] %3u%% %s/%s  batch %s/%s  %s/s  %s left", filled,
                  "####################", bar_width - filled, "", percent, amount(done).c_str(),
                  amount(progress.total).c_str(), amount(batch_.done_before + done).c_str(),
                  amount(batch_total).c_str(), amount(static_cast<std::uint64_t>(rate)).c_str(), left.c_str());
    const int columns = terminal_columns();
    const int room = std::max(8, columns - 1 - static_cast<int>(std::strlen(figures)));
    const std::string name = fit_columns(label_, room);
    std::fprintf(stderr, "\r%s%*s%s", name.c_str(), std::max(0, room - text_columns(name)), "", figures);
    std::fflush(stderr);
    drawn_ = true;
}
