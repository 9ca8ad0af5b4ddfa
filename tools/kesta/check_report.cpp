/*
 * Gathers the faults a check reports and turns them into printed lines and an exit status; it also
 * formats block numbers for messages.
 */
#include "check_report.h"

#include "exit_status.h"
#include "terminal_text.h"

#include <cstdio>

// The context must point to the FaultLines being filled. The text is copied, so the caller's
// buffer may be reused.
void FaultLines::add(void* context, const char* fault) {
    static_cast<FaultLines*>(context)->lines.emplace_back(fault);
}

int print_check_result(const FaultLines& faults, unsigned files) {
    if (faults.lines.empty()) {
        std::printf("ok: %u files, consistent\n", files);
        return exit_ok;
    }
    for (const std::string& line : faults.lines) std::printf("%s\n", kesta_tools::terminal_safe(line).c_str());
    std::printf("%zu fault%s\n", faults.lines.size(), faults.lines.size() == 1 ? "" : "s");
    return exit_failed;
}

std::string block_numbers(const std::vector<std::uint16_t>& blocks) {
    std::string text;
    for (std::uint16_t block : blocks) {
        // Exactly enough for a space, six characters and the terminator.
        char number[8];
        std::snprintf(number, sizeof number, " 0x%04X", block);
        text += number;
    }
    return text;
}
