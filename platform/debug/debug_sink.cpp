/*
 * Formats a note for the installed capture, or for stderr when there is none and KESTA_DEBUG is
 * set.
 */
#include "debug/debug_sink.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace platform {
namespace {

DebugCapture& capture_slot() {
    static DebugCapture capture;
    return capture;
}

}  // namespace

void debug_note(const char* format, ...) {
    DebugCapture& capture = capture_slot();
    if (!capture && std::getenv("KESTA_DEBUG") == nullptr) return;

    // vsnprintf cuts a longer note to 511 characters and a terminator.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    if (capture) {
        capture(text);
    } else {
        std::fprintf(stderr, "kesta: %s\n", text);
    }
}

DebugCapture set_debug_capture(DebugCapture capture) {
    return std::exchange(capture_slot(), std::move(capture));
}

}  // namespace platform
