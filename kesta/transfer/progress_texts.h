#pragma once
// The texts a progress dialog shows: sizes, times and speeds. Kilo and mega
// are powers of ten, as users read sizes.

#include <cstdint>
#include <optional>
#include <string>

namespace kesta::transfer {

std::string size_text(std::uint32_t bytes);          // "1234KB"
std::string time_text(std::uint32_t seconds);        // "07 sec", "62:05"
std::string speed_text(std::uint32_t bytes_per_second);  // "999 Bytes/sec", "1 KB/sec", "1 MB/sec"

// Bytes per second from whole tenths of a second; none before the first tenth
// has passed or while the speed rounds down to 0.
std::optional<std::uint32_t> transfer_speed(std::uint32_t done, std::uint32_t elapsed_ms);

struct ProgressTexts {
    std::string total_time;
    std::string remaining_time;
    std::string speed;
};

// The three texts for a progress record, or none while the speed is unknown
// (the dialog then keeps what it shows). A transfer that has done more than
// its total has no time left.
std::optional<ProgressTexts> progress_texts(std::uint32_t total, std::uint32_t done, std::uint32_t elapsed_ms);

}  // namespace kesta::transfer
