/*
 * Shows elapsed against estimated time on standard error while the caller is busy in a long call.
 * The constructor starts a drawing thread only if a line is wanted; finish() sets a flag under the
 * lock, wakes the thread and joins it. The destructor calls finish() too, so an early return also
 * ends the line.
 */
#include "wait_line.h"

#include "port_estimate.h"
#include "progress_line.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

std::atomic<bool> held_back{false};

constexpr auto redraw_every = std::chrono::milliseconds(250);

// "m:ss".
std::string clock_text(double seconds) {
    // Rounds to the nearest second, so 59.6 becomes "1:00"; negative times count as zero.
    const auto whole = static_cast<unsigned long>(std::max(0.0, seconds) + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lu:%02lu", whole / 60, whole % 60);
    return text;
}

}  // namespace

WaitLine::WaitLine(std::string label, double estimated_accesses)
    : label_(std::move(label)), estimated_seconds_(port_estimate::seconds(estimated_accesses)) {
    if (wanted(estimated_accesses)) drawer_ = std::thread([this] { run(); });
}

WaitLine::~WaitLine() { finish(); }

void WaitLine::finish() {
    // True when no thread was started and also after an earlier finish(), which makes a second
    // call harmless.
    if (!drawer_.joinable()) return;
    {
        // Setting the flag under the lock keeps the wake-up from falling between the thread's test
        // of done_ and its sleep.
        const std::lock_guard<std::mutex> guard(lock_);
        done_ = true;
    }
    wake_.notify_all();
    // After the join the last line and its newline are written, so the caller's next message
    // starts on a fresh line.
    drawer_.join();
}

void WaitLine::hold_back() { held_back = true; }

bool WaitLine::possible() { return !held_back && isatty(STDERR_FILENO) != 0; }

bool WaitLine::wanted(double estimated_accesses) {
    return port_estimate::worth_a_progress_line(estimated_accesses) && possible();
}

std::string WaitLine::figures(double taken, double estimated) {
    // The estimate is a floor: the bar waits at 99% for a call that runs longer.
    const double share = estimated > 0 ? taken / estimated : 0;
    // 3 s of an estimated 8 s gives 37; 10 s of 8 s stays at 99.
    const auto percent = static_cast<unsigned>(std::clamp(share * 100, 0.0, 99.0));
    return progress_bar(percent) + "  " + clock_text(taken) + " of about " + clock_text(estimated);
}

void WaitLine::run() {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> guard(lock_);
    // Work done sooner than the estimate said (its records kept from an
    // earlier look) leaves no line behind.
    if (wake_.wait_for(guard, redraw_every, [this] { return done_; })) return;
    while (!done_) {
        const double taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        draw_progress_line(label_, figures(taken, estimated_seconds_));
        // The wait releases the lock, which is otherwise held while drawing.
        wake_.wait_for(guard, redraw_every, [this] { return done_; });
    }
    const double taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    draw_progress_line(label_, progress_bar(100) + "  " + clock_text(taken));
    std::fputc('\n', stderr);
}
