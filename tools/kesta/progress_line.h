#pragma once
// One progress line on standard error for a batch of copies of any family:
// the file's name (cut in the middle when the terminal is narrow), its bar,
// its bytes, the batch's bytes against a total known from the start, the
// rate and the batch's time left. Ctrl-C is the copy's Cancel.
//
// Fed by the library's progress callback through CopyProgressFeed
// (family/copy_progress_feed.h), which also keeps the line to one thread at
// a time.

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

// The bar every progress line of the tool shows: " [#####               ]  25%".
std::string progress_bar(unsigned percent);
// Draws `label` and then `figures` over the current line of standard error:
// the label (any bytes: what the terminal cannot show as a character is
// shown as \xNN) cut in the middle to the room the figures leave.
void draw_progress_line(const std::string& label, const std::string& figures);

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressLine(std::uint64_t batch_total);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // The next file of the batch begins (a new line). `name` is any bytes:
    // what the terminal cannot show as a character is shown as \xNN.
    void start_file(const std::string& name);
    // Where the current file's copy stands at `at`: its bytes moved of the
    // bytes it moves, and the batch's bytes dealt with (held to never go back).
    void show(std::uint64_t file_done, std::uint64_t file_total, std::uint64_t batch_done, Clock::time_point at);
    // A message of the copy, on a line of its own between progress lines.
    void note(const std::string& text);
    // What is printed next starts on a line of its own.
    void end_line();
    // Whether Ctrl-C was pressed since the line was made.
    static bool interrupted();

private:
    struct Sample {
        Clock::time_point at;
        std::uint64_t moved;
    };
    // Bytes a second over the last few seconds of calls, across files.
    double rate_at(Clock::time_point at, std::uint64_t moved, bool file_done);

    std::string name_;
    std::uint64_t batch_total_;
    std::uint64_t batch_shown_ = 0;   // never goes back
    std::uint64_t moved_before_ = 0;  // the bytes moved of the files before this one
    std::uint64_t file_moved_ = 0;
    std::deque<Sample> samples_;
    double rate_ = 0;
    bool drawn_ = false;
};
