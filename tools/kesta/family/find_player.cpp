#include "family/find_player.h"

#include "exit_status.h"
#include "family/flash_player.h"
#include "family/legacy_player.h"
#include "ports_report.h"

#include "kesta/kesta_ext.h"

#include <cstdio>

std::vector<std::string> model_options() {
    std::vector<std::string> options;
    for (const FlashModel& model : flash_models) options.emplace_back(model.option);
    options.emplace_back(legacy_option);
    return options;
}

namespace {

std::string port_label(int index) {
    char label[40];
    std::snprintf(label, sizeof label, "port %d (0x%03x): ", index, ppGetBasePortNumber(index));
    return label;
}

// The ports to look on: the one --port names, or every one.
std::vector<int> ports_to_search(unsigned wanted_base) {
    std::vector<int> indexes;
    const int count = ppGetNumberOfPorts();
    for (int index = 1; index <= count; ++index) {
        if (wanted_base == 0 || ppGetBasePortNumber(index) == wanted_base) indexes.push_back(index);
    }
    return indexes;
}

FoundPlayer none_found(int status, std::string problem, bool quiet) {
    FoundPlayer found;
    found.status = status;
    found.problem = std::move(problem);
    // What the backend had to say is the cause behind an empty port (an
    // image that could not be opened, say): told alone, a failure rather
    // than a missing player, and no family is blamed for it.
    if (found.status == exit_no_player && report_backend_problem()) {
        found.status = exit_failed;
        found.problem = std::string("so no player answers (ports: ") + kesta_ext_backend_description() + ")";
    }
    if (!quiet) std::fprintf(stderr, "kesta: %s\n", found.problem.c_str());
    return found;
}

// A player answers, but what the ports were asked for fell short elsewhere
// (a trace file that could not be made, another port's image): the user
// learns it, since the command goes on without it.
FoundPlayer answered(std::unique_ptr<Player> player, int index) {
    report_backend_problem("warning: ");
    return {std::move(player), index, exit_ok, {}};
}

FoundPlayer held() {
    FoundPlayer found;
    found.status = exit_failed;
    found.problem = kesta_ext_port_in_use_reason();
    return found;
}

}  // namespace

FoundPlayer find_player(const PlayerChoice& choice, bool keep_damaged, bool quiet) {
    note_default_emulator();
    if (report_unusable_ports()) {
        FoundPlayer found;
        found.status = exit_failed;
        found.problem = std::string("KESTA_PORTS cannot be used: ") + kesta_ext_backend_error();
        return found;
    }
    const FlashModel* model = flash_model_named(choice.family);
    const bool flash = choice.family.empty() || model != nullptr;
    const bool legacy = choice.family.empty() || choice.family == legacy_option;
    const std::vector<int> indexes = ports_to_search(choice.port);
    const std::string ports = std::string(" (ports: ") + kesta_ext_backend_description() + ")";
    if (indexes.empty()) {
        char base[8];
        std::snprintf(base, sizeof base, "0x%03x", choice.port);
        return none_found(exit_no_player,
                          choice.port != 0 ? std::string("no parallel port at ") + base + ports +
                                                 "; kesta ports lists them"
                                           : kesGetErrorString(ERR_PORT_NOT_FOUND) + ports,
                          quiet);
    }
    std::string flash_problem;
    if (flash) {
        // Without --port the flash link's own detection finds its port.
        const int index = choice.port != 0 ? indexes.front() : detect_flash_port();
        if (index < 0) return held();
        if (index > 0) {
            FlashOpening opening = open_flash_player(index, model, keep_damaged);
            if (opening.player) return answered(std::move(opening.player), index);
            if (opening.in_use) return held();
            if (opening.damaged) return {nullptr, index, exit_failed, "damaged memory map"};
            flash_problem = port_label(index) + opening.problem;
        }
    }
    std::string legacy_problem;
    if (legacy) {
        for (const int index : indexes) {
            LegacyOpening opening = open_legacy_player(index);
            if (opening.player) return answered(std::move(opening.player), index);
            if (opening.in_use) return held();
            legacy_problem += (legacy_problem.empty() ? "" : "; ") + port_label(index) + opening.problem;
        }
    }
    // Only the families looked for are named, each with what its ports said.
    std::string problem;
    if (flash) {
        problem = std::string("no ") + (model != nullptr ? model->title : "Y25 or Y35") + " player";
        if (!flash_problem.empty()) problem += " (" + flash_problem + ")";
    }
    if (legacy) problem += (problem.empty() ? "" : "; ") + std::string("no docking station: ") + legacy_problem;
    if (!legacy) problem += ports;
    return none_found(exit_no_player, problem, quiet);
}
