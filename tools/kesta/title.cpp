// kesta title: the pictures a copy would store for the player's display.
#include "commands.h"
#include "exit_status.h"
#include "terminal_text.h"
#include "title_png.h"

#include "kesta/kesta_ext.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int default_scale = 4;

// Two pixel rows to one line of half blocks, inside a frame that shows the
// display's 128 x 16 edges.
void print_image(const KestaTitle& title, int image) {
    std::string edge = "+";
    for (int x = 0; x < 128; ++x) edge += '-';
    edge += "+\n";
    std::fputs(edge.c_str(), stdout);
    // Each pass takes two pixel rows, so 16 rows become 8 lines of text. A character cell is
    // roughly twice as tall as wide, which keeps the pixels about square.
    for (int y = 0; y < 16; y += 2) {
        std::string line = "|";
        for (int x = 0; x < 128; ++x) {
            const bool top = title_pixel_is_ink(title, image, x, y);
            const bool bottom = title_pixel_is_ink(title, image, x, y + 1);
            // Full block for ink in both rows, upper half for the top one only, lower half for the
            // bottom one only, and a space for neither.
            line += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
        }
        line += "|\n";
        std::fputs(line.c_str(), stdout);
    }
    std::fputs(edge.c_str(), stdout);
}

// The parser writes into one shared instance of this, which the callback keeps alive until it
// runs.
struct TitleOptions {
    std::string file;
    std::string text;
    std::string png;
    int scale = default_scale;
};

int show_title(const TitleOptions& options) {
    const bool from_text = options.file.empty();  // FILE and --text exclude each other
    const std::string& text = options.text;
    const std::string& file = options.file;
    const std::string& png = options.png;
    const int scale = options.scale;
    const auto title = std::make_unique<KestaTitle>();
    // Both calls fill the same structure, and on failure its problem field holds the message
    // printed below. Nothing else in it is used in that case.
    const bool made = from_text ? kesta_ext_title_of_text(text.c_str(), title.get()) != 0
                                : kesta_ext_title_of_file(file.c_str(), title.get()) != 0;
    if (!made) {
        // The library's reason does not name the file; which one failed is the user's first question.
        const std::string named = from_text ? "" : kesta_tools::terminal_safe(file) + ": ";
        std::fprintf(stderr, "kesta title: %s%s\n", named.c_str(), title->problem);
        return exit_failed;
    }
    std::printf("text:        %s\n", title->text);
    std::printf("font:        %s\n", title->font);
    std::printf("images:      %u (title lines %u, image bytes %u)\n", title->image_count, title->title_lines,
                title->image_bytes);
    for (int image = 0; image < title->image_count; ++image) print_image(*title, image);
    // The PNG comes after the terminal output, so a failed write still leaves the images on
    // screen, but the command reports failure.
    if (!png.empty()) {
        std::string error;
        if (!write_title_png(*title, scale, png, error)) {
            std::fprintf(stderr, "kesta title: %s\n", error.c_str());
            return exit_failed;
        }
        std::printf("png:         %s\n", png.c_str());
    }
    return exit_ok;
}

}  // namespace

void add_title(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("title", "the title images a copy stores for the display");
    auto options = std::make_shared<TitleOptions>();
    CLI::Option* file = command->add_option("FILE", options->file, "a song whose tags give the title");
    CLI::Option* text = command->add_option("--text", options->text, "the title as \"Artist/Title\"");
    file->excludes(text);
    command->add_option("--png", options->png, "write the images as one enlarged PNG");
    // At the upper limit of 32 a picture row is 128 * 32 = 4096 pixels wide. The check runs during
    // parsing, so show_title gets a scale of at least 1.
    command->add_option("--scale", options->scale, "the PNG's enlargement")
        ->check(CLI::Range(1, 32))
        ->capture_default_str();
    command->callback([&state, options, file, text] {
        // The exclusion above rejects FILE together with --text but accepts neither of them. That
        // case is caught here and thrown as a parser error, so that it counts as wrong usage and
        // not as a failed command.
        if (file->count() == 0 && text->count() == 0) throw CLI::RequiredError("FILE or --text");
        state.status = show_title(*options);
    });
}
