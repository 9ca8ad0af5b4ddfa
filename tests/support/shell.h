#pragma once
// Running a command line from a test and reading what it printed.

#include <string>

namespace testing_support {

// Standard output of `/bin/sh -c command` (empty when it cannot be started).
std::string shell_output(const std::string& command);

}  // namespace testing_support
