#pragma once
// What a check of either family shows: one line per fault the library
// reports, then a summary, in the words kesta-sim check uses for images.

#include <cstdint>
#include <string>
#include <vector>

struct FaultLines {
    std::vector<std::string> lines;
    // A KestaFaultSink: `context` is the FaultLines.
    static void add(void* context, const char* fault);
};

// Prints the faults (each made safe for the terminal) and "N faults", or
// "ok: N files, consistent"; exit_ok when there are none, else exit_failed.
int print_check_result(const FaultLines& faults, unsigned files);
// " 0x0123 0x0456": block numbers as the checks name them.
std::string block_numbers(const std::vector<std::uint16_t>& blocks);
