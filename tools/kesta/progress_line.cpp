#include "progress_line.h"

#include "terminal_text.h"

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cwchar>
#include <sys/ioctl.h>
#include <unistd.h>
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

// "m:ss", or "--:--" while there is no rate to go by.
std::string time_left(std::uint64_t bytes, double rate) {
    if (rate <= 0) return "--:--";
    const auto seconds = static_cast<unsigned long>(static_cast<double>(bytes) / rate + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lu:%02lu", seconds / 60, seconds % 60);
    return text;
}

// What one character of a name puts on the terminal, and how wide it is.
struct Shown {
    std::string text;
    int columns;
};

void append_escaped_bytes(Shown& shown, const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(bytes[i]));
        shown.text += escaped;
        shown.columns += 4;
    }
}

// The characters of a name as the terminal gets them. Control bytes are
// escaped as everywhere else in the tool; so is every byte that starts no
// character of the user's character set (a player's name is any bytes) and
// every character the terminal would not print, so that the line's width is
// known and nothing in a name can act on the terminal.
std::vector<Shown> shown_characters(const std::string& name) {
    const std::string text = kesta_tools::terminal_safe(name);
    std::vector<Shown> found;
    for (std::size_t at = 0; at < text.size();) {
        std::mbstate_t state{};
        wchar_t wide = 0;
        const std::size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
        Shown shown{{}, 0};
        if (length == 0 || length > text.size() - at) {
            append_escaped_bytes(shown, text.data() + at, 1);
            at += 1;
        } else if (const int columns = ::wcwidth(wide); columns < 0) {
            append_escaped_bytes(shown, text.data() + at, length);
            at += length;
        } else {
            shown = {text.substr(at, length), columns};
            at += length;
        }
        found.push_back(std::move(shown));
    }
    return found;
}

int columns_of(const std::vector<Shown>& characters) {
    int columns = 0;
    for (const Shown& c : characters) columns += c.columns;
    return columns;
}

// The name in at most `room` columns: when it is wider, the middle gives way
// to "..." so that both its start and its end (the type) show.
std::vector<Shown> fit_columns(std::vector<Shown> characters, int room) {
    if (columns_of(characters) <= room) return characters;
    const int keep = std::max(0, room - 3);
    int head_room = (keep + 1) / 2;
    int tail_room = keep - head_room;
    std::size_t head_end = 0;
    while (head_end < characters.size() && characters[head_end].columns <= head_room) {
        head_room -= characters[head_end++].columns;
    }
    std::size_t tail_start = characters.size();
    while (tail_start > head_end && characters[tail_start - 1].columns <= tail_room) {
        tail_room -= characters[--tail_start].columns;
    }
    std::vector<Shown> fitted(characters.begin(), characters.begin() + static_cast<std::ptrdiff_t>(head_end));
    fitted.push_back({"...", 3});
    fitted.insert(fitted.end(), characters.begin() + static_cast<std::ptrdiff_t>(tail_start), characters.end());
    return fitted;
}

}  // namespace

std::string progress_bar(unsigned percent) {
    constexpr int bar_width = 20;
    const int filled = static_cast<int>(std::min(percent, 100u) * bar_width / 100);
    char bar[64];
    std::snprintf(bar, sizeof bar, " [%.*s%*s] %3u%%", filled, "####################", bar_width - filled, "", percent);
    return bar;
}

void draw_progress_line(const std::string& label, const std::string& figures) {
    const int room = std::max(8, terminal_columns() - 1 - static_cast<int>(figures.size()));
    std::string shown;
    const std::vector<Shown> fitted = fit_columns(shown_characters(label), room);
    for (const Shown& c : fitted) shown += c.text;
    std::fprintf(stderr, "\r%s%*s%s", shown.c_str(), std::max(0, room - columns_of(fitted)), "", figures.c_str());
    std::fflush(stderr);
}

namespace {

constexpr auto rate_window = std::chrono::seconds(3);
constexpr auto shortest_span = std::chrono::milliseconds(200);

}  // namespace

ProgressLine::ProgressLine(std::uint64_t batch_total) : batch_total_(batch_total) {
    interrupted_flag = 0;
    std::signal(SIGINT, on_interrupt);
    // Names are measured in the user's character set (UTF-8 on any current system).
    std::setlocale(LC_CTYPE, "");
}

ProgressLine::~ProgressLine() {
    std::signal(SIGINT, SIG_DFL);
    end_line();
}

bool ProgressLine::interrupted() { return interrupted_flag != 0; }

void ProgressLine::end_line() {
    if (drawn_) std::fputc('\n', stderr);
    drawn_ = false;
}

void ProgressLine::start_file(const std::string& name) {
    end_line();
    name_ = name;
    moved_before_ += file_moved_;
    file_moved_ = 0;
}

void ProgressLine::note(const std::string& text) {
    end_line();
    std::fprintf(stderr, "kesta: %s\n", kesta_tools::terminal_safe(text).c_str());
}

double ProgressLine::rate_at(Clock::time_point at, std::uint64_t moved, bool file_done) {
    samples_.push_back({at, moved});
    // The oldest sample kept is the newest one at least a window old, so the
    // rate spans the window once the copy has run that long.
    while (samples_.size() > 2 && at - samples_[1].at >= rate_window) samples_.pop_front();
    const Sample& from = samples_.front();
    // Too short a span says nothing yet: the last rate stands (none at
    // first), unless the file is done already (a quick copy has its average).
    if (at - from.at >= shortest_span || (rate_ == 0 && file_done && at > from.at)) {
        const double seconds = std::chrono::duration<double>(at - from.at).count();
        rate_ = static_cast<double>(moved - std::min(moved, from.moved)) / seconds;
    }
    return rate_;
}

void ProgressLine::show(std::uint64_t file_done, std::uint64_t file_total, std::uint64_t batch_done,
                        Clock::time_point at) {
    // The library may count whole blocks past a file's end: never more than the file.
    const std::uint64_t done = std::min(file_done, file_total);
    file_moved_ = std::max(file_moved_, done);
    const double rate = rate_at(at, moved_before_ + file_moved_, done == file_total);
    batch_shown_ = std::min(batch_total_, std::max(batch_shown_, batch_done));
    const unsigned percent = file_total == 0 ? 100 : static_cast<unsigned>(done * 100 / file_total);
    // Off a terminal only the finished bar is worth a line.
    if (isatty(STDERR_FILENO) == 0 && (percent < 100 || drawn_)) return;
    char figures[160];
    std::snprintf(figures, sizeof figures, "%s %s/%s  batch %s/%s  %s/s  %s left", progress_bar(percent).c_str(),
                  amount(done).c_str(), amount(file_total).c_str(), amount(batch_shown_).c_str(),
                  amount(batch_total_).c_str(), amount(static_cast<std::uint64_t>(rate)).c_str(),
                  time_left(batch_total_ - batch_shown_, rate).c_str());
    draw_progress_line(name_, figures);
    drawn_ = true;
}
