// Without a mode the program shows its dialog (on the terminal, or headless,
// as KESTA_UI says); --info and --test are its forms for scripts.
#include "program.h"

#include "main_dialog.h"
#include "port_setting.h"
#include "terminal_form.h"

#include "dialog/backend_choice.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Goes to standard error even for --help, so standard output carries nothing but results.
void usage() {
    std::fputs(
        "usage: flashwell [--port N]                   the dialog (KESTA_UI=tty|headless)\n"
        "       flashwell --info [--port N]            identification and figures\n"
        "       flashwell --test [--yes] [--port N] [--model y25|y35]\n"
        "                                              test every block and write a fresh bad-block map\n"
        "                                              (erases the player; --yes answers the question)\n"
        "The port index comes from PortIndex in [software\\Orlund\\Kesta] of $KESTA_CONFIG, else\n"
        "$XDG_CONFIG_HOME/kesta/kesta.conf; --port N overrides it for one run.\n"
        "Exit status: 0 done, 1 failed, 2 wrong usage, 3 no player.\n",
        stderr);
}

}  // namespace

namespace flashwell {

// Reads all the arguments first, then checks how they combine, then settles the port, and only
// then starts a mode. A usage mistake therefore ends the run before a port is looked up.
int run_program(int argc, char** argv, int test_blocks) {
    enum class Mode { dialog, info, test } mode = Mode::dialog;
    bool yes = false;
    std::optional<int> model;
    std::optional<std::string> port;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A mode is accepted only while none has been chosen, so a second --info or --test falls
        // through to the last branch and is wrong usage.
        if (argument == "--info" && mode == Mode::dialog) {
            mode = Mode::info;
        } else if (argument == "--test" && mode == Mode::dialog) {
            mode = Mode::test;
        } else if (argument == "--yes") {
            yes = true;
        } else if (argument == "--port" && i + 1 < argc) {
            // Steps over the value so the loop doesn't read it as an option. A --port at the very
            // end has no value and is reported as unexpected. When given twice, the last one
            // counts.
            port = argv[++i];
        } else if (argument == "--model" && i + 1 < argc && (std::strcmp(argv[i + 1], "y25") == 0 ||
                                                             std::strcmp(argv[i + 1], "y35") == 0)) {
            // The condition has already limited the value to the two lower-case names, so whatever
            // is not y35 is y25, model index 0.
            model = std::strcmp(argv[++i], "y35") == 0 ? 1 : 0;
        } else if (argument == "--help") {
            usage();
            return flashwell::exit_done;
        } else {
            std::fprintf(stderr, "flashwell: unexpected '%s'\n", argument.c_str());
            usage();
            return flashwell::exit_usage;
        }
    }
    // Checked after the loop because options may come in any order: "--yes --test" is as good as
    // "--test --yes".
    if ((yes || model) && mode != Mode::test) {
        usage();
        return flashwell::exit_usage;
    }
    flashwell::ProgramOptions options;
    options.test_blocks = test_blocks;
    if (port) {
        options.port_index = flashwell::parse_port_index(*port);
        if (!options.port_index) {
            std::fprintf(stderr, "flashwell: --port wants a port index (1 for the first port), not '%s'\n",
                         port->c_str());
            return flashwell::exit_usage;
        }
    } else {
        // A missing or unreadable setting is not an error here. The index stays empty and
        // identify() reports it later, with a failure text, whereas a bad --port is wrong usage at
        // once.
        options.port_index = flashwell::configured_port_index();
    }
    switch (mode) {
        case Mode::info:
            return flashwell::print_info(options);
        case Mode::test:
            return flashwell::run_test_on_terminal(options, model, yes);
        case Mode::dialog:
            break;
    }
    flashwell::MainDialog dialog(*platform::dialog::ui_backend(), options);
    dialog.run();
    // The status is 0 however a test in the dialog ended; scripts learn the outcome from --test.
    return flashwell::exit_done;
}

}  // namespace flashwell
