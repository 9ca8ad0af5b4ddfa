/*
 * Turns byte counts and elapsed milliseconds into short display texts. progress_texts takes one
 * average speed from transfer_speed and derives both times from it, all in whole numbers rounded
 * down.
 */
#include "transfer/progress_texts.h"

#include <cstdio>

namespace kesta::transfer {
namespace {

// Text beyond 63 characters would be cut off by snprintf; the patterns here stay well below that.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

}  // namespace

std::string size_text(std::uint32_t bytes) { return format("%uKB", bytes / 1000); }

std::string time_text(std::uint32_t seconds) {
    if (seconds < 60) return format("%02u sec", seconds);
    return format("%02u:%02u", seconds / 60, seconds % 60);
}

std::string speed_text(std::uint32_t bytes_per_second) {
    if (bytes_per_second < 1000) return format("%u Bytes/sec", bytes_per_second);
    if (bytes_per_second < 1000000) return format("%u KB/sec", bytes_per_second / 1000);
    if (bytes_per_second < 1000000000) return format("%u MB/sec", bytes_per_second / 1000000);
    return format("%u GB/sec", bytes_per_second / 1000000000);
}

// Elapsed time under 100 ms gives no tenths and would divide by zero. The product needs 64 bits,
// and a speed above the 32-bit range is capped.
std::optional<std::uint32_t> transfer_speed(std::uint32_t done, std::uint32_t elapsed_ms) {
    const std::uint32_t tenths = elapsed_ms / 100;
    if (tenths == 0) return std::nullopt;
    const std::uint64_t speed = std::uint64_t{done} * 10 / tenths;
    if (speed == 0) return std::nullopt;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(speed, UINT32_MAX));
}

// With 250000 of 1000000 bytes done after 2560 ms, 25 tenths give 100000 bytes a second: "10 sec"
// in total, "07 sec" left and "100 KB/sec". A speed of 0 never reaches the divisions, since
// transfer_speed returns none for it.
std::optional<ProgressTexts> progress_texts(std::uint32_t total, std::uint32_t done, std::uint32_t elapsed_ms) {
    const std::optional<std::uint32_t> speed = transfer_speed(done, elapsed_ms);
    if (!speed) return std::nullopt;
    const std::uint32_t left = total > done ? total - done : 0;
    return ProgressTexts{time_text(total / *speed), time_text(left / *speed), speed_text(*speed)};
}

}  // namespace kesta::transfer
