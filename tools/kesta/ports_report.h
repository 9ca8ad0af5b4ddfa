#pragma once
// What the port backend has to say, shown once and in one way by every command.

// "backend: DESCRIPTION" and, when the choice fell short, "backend problem: ...".
void print_backend_lines();
// KESTA_PORTS named nothing usable: says so with its value and the backends
// it may name; true when it did.
bool report_unusable_ports();
// What the backend choice had to say, on stderr after "kesta: " and `kind`
// ("warning: " beside a player that answers), if anything (an image that
// could not be opened, a trace file that could not be made); true when there
// was something.
bool report_backend_problem(const char* kind = "");
// Says once on stderr that the emulated player stands in because no
// parallel port was found and KESTA_PORTS chose nothing.
void note_default_emulator();
