/*
 * Turns command-line text into numbers and block sets, and registers commands whose sole argument
 * is an image path. Text that does not parse surfaces as CLI::ValidationError, with block_list
 * leaning on number for each item. Registering a command runs nothing: its callback stores the
 * work in `run`, and the body executes when the caller invokes that.
 */
#include "arguments.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

unsigned long number(const std::string& text, unsigned long max) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || value > max) {
        throw CLI::ValidationError("'" + text + "' is not a number up to " + std::to_string(max));
    }
    return value;
}

std::set<std::uint16_t> block_list(const std::string& value, unsigned long max) {
    std::set<std::uint16_t> blocks;
    std::size_t start = 0;
    while (!value.empty() && start <= value.size()) {
        // Without a further comma find gives npos, which min turns into the text's length; start
        // then becomes size + 1 and the loop ends. After a trailing comma start equals size, so an
        // empty item reaches number and is refused.
        const std::size_t comma = std::min(value.find(',', start), value.size());
        blocks.insert(static_cast<std::uint16_t>(number(value.substr(start, comma - start), max)));
        start = comma + 1;
    }
    return blocks;
}

void add_image_path(CLI::App* command, std::string& path) {
    command->add_option("PATH", path, "the image file")->required()->check(CLI::ExistingFile);
}

void add_image_command(CLI::App& tool, std::function<int()>& run, const char* name, const char* about,
                       int (*body)(const std::string& path)) {
    // The option holds a reference to this string and fills it during parsing, after this function
    // has returned; the copies of the shared pointer in the callbacks keep it alive until the body
    // has run.
    auto path = std::make_shared<std::string>();
    CLI::App* command = tool.add_subcommand(name, about);
    add_image_path(command, *path);
    command->callback([&run, path, body] { run = [path, body] { return body(*path); }; });
}
