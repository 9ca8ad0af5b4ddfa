// Built without libfuse 3: mount and umount say so.
#include "commands.h"

#include <cstdio>

void add_mount(CLI::App& tool, ToolState& state) {
    for (const char* word : {"mount", "umount"}) {
        CLI::App* command = tool.add_subcommand(word, "not in this build (libfuse 3 was missing)");
        // Extra arguments are accepted, so that mount DIR reaches the message instead of a usage
        // error.
        command->allow_extras();
        // word is copied as a pointer to a string literal, which outlives the loop.
        command->callback([&state, word] {
            std::fprintf(stderr, "kesta: %s: this kesta was built without libfuse 3 (Debian: libfuse3-dev)\n", word);
            state.status = exit_failed;
        });
    }
}
