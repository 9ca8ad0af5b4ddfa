#pragma once
// A progress line for work the library does in one long call (a check, a
// delete's packing of link blocks, a long listing, a re-test of bad blocks),
// where no byte count comes back to show: on a terminal, when the port-time
// estimate (port_estimate.h) says a person waits more than about 2 s, the
// line shows the time taken against the time estimated, redrawn by a thread
// of its own until the work is done (work done within the first quarter
// second draws nothing). Off a terminal, and for a command that prints JSON,
// there is no line.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class WaitLine {
public:
    // `label` says what runs ("checking 100 files"); `estimated_accesses` is
    // its estimate in port accesses.
    WaitLine(std::string label, double estimated_accesses);
    ~WaitLine();  // finish()
    WaitLine(const WaitLine&) = delete;
    WaitLine& operator=(const WaitLine&) = delete;

    // The work is done: the line is ended (before a message of the command's own).
    void finish();

    // No line from here on (a command whose output is JSON).
    static void hold_back();
    // Whether a line can be drawn at all (standard error is a terminal, not held back).
    static bool possible();
    // Whether a line is drawn for work of that estimate.
    static bool wanted(double estimated_accesses);
    // The line's figures after `taken` of an estimated `estimated` (seconds):
    // the bar (never full before the work is done) and "0:03 of about 0:08".
    static std::string figures(double taken, double estimated);

private:
    void run();

    const std::string label_;
    const double estimated_seconds_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread drawer_;
};
