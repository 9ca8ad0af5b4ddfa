#include "progress_line.h"

#include "terminal_text.h"

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <wchar.h>

namespace {

volatile std::sig_atomic_t interrupted_flag = 0;

void on_interrupt(int) { interrupted_flag = 1; }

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

struct Character {
    std::size_t at;
    std::size_t length;
    int columns;
};

// The characters of `text` (a byte that starts none counts as one column).
std::vector<Character> characters(const std::string& text) {
    std::vector<Character> found;
    for (std::size_t at = 0; at < text.size();) {
        std::mbstate_t state{};
        wchar_t wide = 0;
        std::size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
        int columns = 1;
        if (length == 0 || length > text.size() - at) {
            length = 1;
        } else {
            columns = std::max(0, ::wcwidth(wide));
        }
        found.push_back({at, length, columns});
        at += length;
    }
    return found;
}

int columns_of(const std::vector<Character>& chars) {
    int columns = 0;
    for (const Character& c : chars) columns += c.columns;
    return columns;
}

}  // namespace

std::string fit_columns(const std::string& text, int room) {
    const std::vector<Character> chars = characters(text);
    if (columns_of(chars) <= room) return text;
    const int keep = std::max(0, room - 3);
    int head_room = (keep + 1) / 2;
    int tail_room = keep - head_room;
    std::size_t head_end = 0;
    for (const Character& c : chars) {
        if (c.columns > head_room) break;
        head_room -= c.columns;
        head_end = c.at + c.length;
    }
    std::size_t tail_start = text.size();
    for (auto c = chars.rbegin(); c != chars.rend() && c->at >= head_end; ++c) {
        if (c->columns > tail_room) break;
        tail_room -= c->columns;
        tail_start = c->at;
    }
    return text.substr(0, head_end) + "..." + text.substr(tail_start);
}

ProgressLine::ProgressLine(std::uint64_t batch_total) : batch_total_(batch_total) {
    interrupted_flag = 0;
    std::signal(SIGINT, on_interrupt);
    // Names are measured in the user's character set (UTF-8 on any current system).
    std::setlocale(LC_CTYPE, "");
}

ProgressLine::~ProgressLine() {
    std::signal(SIGINT, SIG_DFL);
    if (drawn_) std::fputc('\n', stderr);
}

bool ProgressLine::interrupted() { return interrupted_flag != 0; }

void ProgressLine::start_file(std::string label, std::uint64_t size) {
    if (drawn_) std::fputc('\n', stderr);
    drawn_ = false;
    // A name from a player may hold control bytes: they are shown, not sent.
    label_ = kesta_tools::terminal_safe(label);
    file_size_ = size;
}

void ProgressLine::end_file() {
    done_before_ += file_size_;
    file_size_ = 0;
}

void ProgressLine::show(std::uint64_t done_reported, std::uint64_t total, std::uint32_t elapsed_ms) {
    // The library may count whole blocks past a file's end: never more than the file.
    const std::uint64_t done = std::min(done_reported, total);
    const unsigned percent = total == 0 ? 100 : static_cast<unsigned>(done * 100 / total);
    batch_shown_ = std::min(batch_total_, std::max(batch_shown_, done_before_ + done));
    // Off a terminal only the finished bar is worth a line.
    if (isatty(STDERR_FILENO) == 0 && (percent < 100 || drawn_)) return;
    const double seconds = elapsed_ms / 1000.0;
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    std::string left = "--:--";
    if (rate > 0) {
        const auto remaining = static_cast<unsigned long>(static_cast<double>(total - done) / rate);
        left = std::to_string(remaining / 60) + ":" + (remaining % 60 < 10 ? "0" : "") + std::to_string(remaining % 60);
    }
    constexpr int bar_width = 20;
    const int filled = static_cast<int>(percent * bar_width / 100);
    char figures[160];
    std::snprintf(figures, sizeof figures, " [%.*s%*s] %3u%% %s/%s  batch %s/%s  %s/s  %s left", filled,
                  "####################", bar_width - filled, "", percent, amount(done).c_str(), amount(total).c_str(),
                  amount(batch_shown_).c_str(), amount(batch_total_).c_str(),
                  amount(static_cast<std::uint64_t>(rate)).c_str(), left.c_str());
    const int room = std::max(8, terminal_columns() - 1 - static_cast<int>(std::strlen(figures)));
    const std::string name = fit_columns(label_, room);
    std::fprintf(stderr, "\r%s%*s%s", name.c_str(), std::max(0, room - columns_of(characters(name))), "", figures);
    std::fflush(stderr);
    drawn_ = true;
}
