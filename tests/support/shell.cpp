/*
 * Runs command lines through popen and collects what they print on standard output; the other two
 * functions build on run_command.
 */
#include "shell.h"

#include <cstdio>
#include <sys/wait.h>

namespace testing_support {

std::string shell_output(const std::string& command) { return run_command(command).output; }

CommandRun run_command(const std::string& command) {
    CommandRun run;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
        const int status = ::pclose(pipe);
        // pclose gives a wait status, not an exit code: a command ending with exit 3 yields 3, a
        // shell ended by a signal -1.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return run;
}

std::string json_members(const std::string& command) {
    // The script stands in single quotes for the shell, so its own strings must use double quotes.
    return shell_output(command + " | python3 -c '\n"
                                  "import json, sys\n"
                                  "try:\n"
                                  "    members = json.loads(sys.stdin.buffer.read().decode(\"utf-8\")).items()\n"
                                  "except (ValueError, AttributeError):\n"
                                  "    sys.exit(print(\"invalid JSON\"))\n"
                                  "for key, value in members:\n"
                                  "    print(key + \"=\" + json.dumps(value))\n"
                                  "'");
}

}  // namespace testing_support
