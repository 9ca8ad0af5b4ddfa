/*
 * Words the port backend's description and error text for the user. The backend lines go to stdout
 * as part of a command's output, while the other functions write to stderr and, except for the
 * emulator note, return whether they spoke.
 */
#include "ports_report.h"

#include "kesta/kesta_ext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

void print_backend_lines() {
    std::printf("backend: %s\n", kesta_ext_backend_description());
    const char* error = kesta_ext_backend_error();
    if (*error != '\0') std::printf("backend problem: %s\n", error);
}

bool report_unusable_ports() {
    // A description the library cannot use leaves no backend at all ("none").
    if (std::string(kesta_ext_backend_description()) != "none") return false;
    const char* configured = std::getenv("KESTA_PORTS");
    std::string reason = kesta_ext_backend_error();
    // The message below prints the variable's name itself, so a reason that already starts with it
    // would show it twice.
    if (reason.starts_with("KESTA_PORTS: ")) reason.erase(0, std::strlen("KESTA_PORTS: "));
    std::fprintf(stderr, "kesta: KESTA_PORTS=%s cannot be used: %s\nKESTA_PORTS names one of:\n%s",
                 configured != nullptr ? configured : "", reason.c_str(), kesta_ext_backend_help());
    return true;
}

bool report_backend_problem(const char* kind) {
    const char* problem = kesta_ext_backend_error();
    if (problem == nullptr || *problem == '\0') return false;
    std::fprintf(stderr, "kesta: %s%s\n", kind, problem);
    return true;
}

void note_default_emulator() {
    static bool noted = false;
    const char* configured = std::getenv("KESTA_PORTS");
    const std::string description = kesta_ext_backend_description();
    // An empty KESTA_PORTS counts as unset. The flag is set only once the note is printed, so a
    // call made while another backend is in use does not use it up.
    if (noted || (configured != nullptr && *configured != '\0') || !description.starts_with("sim:")) return;
    noted = true;
    std::fprintf(stderr,
                 "kesta: no parallel port found, so this is the emulated player (%s); "
                 "KESTA_PORTS=ppdev or direct chooses a real port, KESTA_PORTS=sim keeps the emulator quietly\n",
                 description.c_str());
}
