#pragma once
// One progress line on standard error for a batch of copies of any family:
// the file's name (cut in the middle when the terminal is narrow), its bar,
// its bytes, the batch's bytes against a total known from the start, the
// rate and the time left. Ctrl-C is the copy's Cancel.
//
// Each family feeds show() from what its copy reports (window messages on
// the Y25/Y35, the batch dialog on the docking station); a progress callback
// of the library plugs in at the same place.

#include <cstdint>
#include <string>

class ProgressLine {
public:
    explicit ProgressLine(std::uint64_t batch_total);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // The next file of the batch begins (a new line).
    void start_file(std::string label, std::uint64_t size);
    // Where the current file's copy stands.
    void show(std::uint64_t done, std::uint64_t total, std::uint32_t elapsed_ms);
    // The current file is done: its bytes count for the batch.
    void end_file();
    // Whether Ctrl-C was pressed since the line was made.
    static bool interrupted();

private:
    std::string label_;
    std::uint64_t file_size_ = 0;
    std::uint64_t batch_total_;
    std::uint64_t done_before_ = 0;  // the bytes of the files before this one
    std::uint64_t batch_shown_ = 0;  // never goes back
    bool drawn_ = false;
};

// `text` cut to `room` terminal columns on character boundaries, the middle
// given up for "..." so that both the start and the end of a name show.
std::string fit_columns(const std::string& text, int room);
