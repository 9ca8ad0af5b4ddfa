#pragma once
// Debug notes: things a person diagnosing a setup wants to see (which backend
// was chosen, why a port could not be claimed, a register write that had to be
// dropped). They go to stderr when KESTA_DEBUG is set; a test can capture them.

#include <functional>
#include <string>

namespace platform {

void debug_note(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the destination of debug notes; an empty function restores the
// default (stderr when KESTA_DEBUG is set). Returns the previous capture.
using DebugCapture = std::function<void(const std::string&)>;
DebugCapture set_debug_capture(DebugCapture capture);

}  // namespace platform
