/*
 * Builds the progress display's texts from byte counts and times. The speed comes first, and both
 * the total and the remaining time are divided by it, so without a speed there are no texts.
 * Divisions are whole-number and drop the remainder.
 */
#include "copy/progress_texts.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace kesta::copy {

std::string format_text(const char* pattern, ...) {
    std::va_list args;
    va_start(args, pattern);
    std::va_list measure;
    // The first pass only measures and uses up its argument list, so the second needs its own.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, pattern, measure);
    va_end(measure);
    // One extra character takes the NUL that vsnprintf writes, and pop_back removes it again. A
    // formatting error yields an empty string.
    std::string text(length > 0 ? static_cast<std::size_t>(length) + 1 : 1, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size(), pattern, args);
    va_end(args);
    text.pop_back();
    return text;
}

std::uint32_t percent_of(std::uint64_t done, std::uint64_t total) {
    // An empty total counts as finished, which also avoids dividing by zero. The result may pass
    // 100: 150 of 100 gives 150.
    return total == 0 ? 100 : static_cast<std::uint32_t>(std::min<std::uint64_t>(done * 100 / total, UINT32_MAX));
}

std::string size_text(std::uint32_t bytes) { return format_text("%uKB", bytes / 1000); }

std::string time_text(std::uint32_t seconds) {
    if (seconds < 60) return format_text("%02u sec", seconds);
    // Minutes do not roll over into hours: 3600 seconds gives "60:00".
    return format_text("%02u:%02u", seconds / 60, seconds % 60);
}

std::string speed_text(std::uint32_t bytes_per_second) {
    if (bytes_per_second < 1000) return format_text("%u Bytes/sec", bytes_per_second);
    if (bytes_per_second < 1000000) return format_text("%u KB/sec", bytes_per_second / 1000);
    if (bytes_per_second < 1000000000) return format_text("%u MB/sec", bytes_per_second / 1000000);
    return format_text("%u GB/sec", bytes_per_second / 1000000000);
}

std::optional<std::uint32_t> transfer_speed(std::uint32_t done, std::uint32_t elapsed_ms) {
    // Time counts in whole tenths: 1000 bytes in 250 ms is 1000 * 10 / 2, or 5000 bytes per
    // second. Below 100 ms there is no speed.
    const std::uint32_t tenths = elapsed_ms / 100;
    if (tenths == 0) return std::nullopt;
    const std::uint64_t speed = std::uint64_t{done} * 10 / tenths;
    // progress_texts divides by the speed, so zero must not get out.
    if (speed == 0) return std::nullopt;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(speed, UINT32_MAX));
}

std::optional<ProgressTexts> progress_texts(std::uint32_t total, std::uint32_t done, std::uint32_t elapsed_ms) {
    const std::optional<std::uint32_t> speed = transfer_speed(done, elapsed_ms);
    if (!speed) return std::nullopt;
    // Keeps the unsigned subtraction from wrapping when done passes total.
    const std::uint32_t left = total > done ? total - done : 0;
    return ProgressTexts{time_text(total / *speed), time_text(left / *speed), speed_text(*speed)};
}

std::string file_line(const char* direction, const std::string& name, std::uint32_t number, std::uint32_t count) {
    return format_text("Copy %s %s KESTA(%d/%d)....", name.c_str(), direction, static_cast<int>(number),
                       static_cast<int>(count));
}

std::string total_text(std::uint32_t batch_bytes) {
    // Divides by 1024, unlike size_text's 1000: 2048 bytes gives 2.
    return format_text("  Total: %d Kb", static_cast<int>(batch_bytes / 1024));
}

std::string moved_text(std::uint32_t blocks_done) {
    // Each block counts as 32 Kb, so 3 blocks show 96.
    return format_text("Process: %d Kb", static_cast<int>(blocks_done * 32));
}

}  // namespace kesta::copy
