#pragma once
// Running a command line from a test and reading what it printed.

#include <string>

namespace testing_support {

// Standard output of `/bin/sh -c command` (empty when it cannot be started).
std::string shell_output(const std::string& command);

struct CommandRun {
    int status = -1;  // the exit status; -1 when it did not exit normally
    std::string output;
};

// Exit status and standard output (add 2>&1 to the command for stderr too).
CommandRun run_command(const std::string& command);

// Whether `part` stands anywhere in `text` (a command's output).
inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The members of the one JSON object `command` prints on standard output,
// read by a strict parser (Python's json, over UTF-8 decoded strictly): one
// "key=value" line each, the value in JSON with everything outside ASCII
// escaped; "invalid JSON" when the output is not a valid UTF-8 JSON object.
std::string json_members(const std::string& command);

}  // namespace testing_support
