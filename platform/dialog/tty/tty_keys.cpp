/*
 * Splits a block of raw terminal bytes into key presses in one pass, with sequence_key naming the
 * escape sequences. No state is kept between calls, so a sequence must arrive whole in one block
 * to be recognised.
 */
#include "dialog/tty/tty_keys.h"

namespace platform::dialog {
namespace {

constexpr char escape = '\x1b';
constexpr char interrupt = '\x03';  // Ctrl-C, a cancel like Escape

Key sequence_key(std::string_view parameters, char final) {
    // Parameters matter just for '~': "1;5" before 'A' still gives up.
    if (final == '~') return parameters == "11" ? Key::f1 : Key::other;
    switch (final) {
        case 'A': return Key::up;
        case 'B': return Key::down;
        case 'C': return Key::right;
        case 'D': return Key::left;
        case 'Z': return Key::back_tab;
        case 'P': return Key::f1;
        default: return Key::other;
    }
}

}  // namespace

std::vector<KeyPress> decode_keys(std::string_view bytes) {
    std::vector<KeyPress> keys;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const char byte = bytes[at];
        if (byte == escape && at + 1 < bytes.size() && (bytes[at + 1] == '[' || bytes[at + 1] == 'O')) {
            at += 2;
            // Parameters and intermediates, up to the final byte.
            const std::size_t parameters = at;
            while (at < bytes.size() && (bytes[at] < 0x40 || bytes[at] > 0x7E)) ++at;
            // A sequence cut off by the end of the block gives one other key. In a whole one, at
            // rests on the final byte here and the loop's ++at steps past it.
            keys.push_back(
                {at < bytes.size() ? sequence_key(bytes.substr(parameters, at - parameters), bytes[at]) : Key::other});
        } else if (byte == escape || byte == interrupt) {
            keys.push_back({Key::escape});
        } else if (byte == '\r' || byte == '\n' || byte == ' ') {
            keys.push_back({Key::enter});
        } else if (byte == '\t') {
            keys.push_back({Key::tab});
        } else if (byte > 0x20 && byte < 0x7F) {
            keys.push_back({Key::character, byte});
        } else {
            // Bytes outside ASCII land here one by one, so a two-byte UTF-8 letter gives two of
            // these.
            keys.push_back({Key::other});
        }
    }
    return keys;
}

}  // namespace platform::dialog
