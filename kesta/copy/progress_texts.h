#pragma once
// The texts the copies' progress dialogs show, for both families. Each family
// keeps its own texts and units: the Y25/Y35 dialogs count kilo and mega as
// powers of ten, as users read sizes; the docking station's count 1024 bytes
// to the Kb and 32 Kb to the block.

#include <cstdint>
#include <optional>
#include <string>

namespace kesta::copy {

// printf into a string of whatever length the text takes.
std::string format_text(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// How far `done` is into `total` in percent (beyond 100 when done is beyond
// total); an empty total is as far as it goes.
std::uint32_t percent_of(std::uint64_t done, std::uint64_t total);

// The Y25/Y35 dialogs (120, 121).
std::string size_text(std::uint32_t bytes);              // "1234KB"
std::string time_text(std::uint32_t seconds);            // "07 sec", "62:05"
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

// The docking station's dialogs (103, 104).
// "Copy %s to KESTA(%d/%d)...." or "Copy %s from KESTA(%d/%d)....".
std::string file_line(const char* direction, const std::string& name, std::uint32_t number, std::uint32_t count);
std::string total_text(std::uint32_t batch_bytes);  // "  Total: %d Kb"
std::string moved_text(std::uint32_t blocks_done);  // "Process: %d Kb"

}  // namespace kesta::copy
