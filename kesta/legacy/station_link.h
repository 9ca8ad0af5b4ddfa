#pragma once
// The way from an open station device to its player, as PlayerLink is for
// the Y25/Y35: the device record and the wire on its port, and every step of
// the station's protocol in one place (the ready handshake, the status
// command, whole-block reads and writes with their neighbour trailer and the
// retry rule, commit and play). An export checks its handle once and then
// builds one link; nothing below it checks the handle again, and only the
// link's wire touches the port.

#include "legacy/legacy_device.h"
#include "legacy/wire.h"

#include <array>
#include <cstdint>
#include <span>

namespace kesta::legacy {

inline constexpr std::uint16_t no_block = 0xFFFF;

// The player's own 6-byte address of a block (0 to 2047), or of "no block".
using BlockAddress = std::array<std::uint8_t, 6>;
BlockAddress block_address(std::uint16_t block);

class StationLink {
public:
    // `device` is a live handle: the export checked it.
    explicit StationLink(LegacyDevice& device);

    LegacyDevice& device() { return device_; }

    // Clears the device error, then the handshake; a stall is classified.
    bool ready();
    // The status word (version in bits 16 to 31, bank mask in bits 0 to 15):
    // the query, and once more when it gave 0. The version is kept in the
    // device.
    std::uint32_t status();
    // One status exchange, without the second try.
    std::uint32_t query_status();

    // Block numbers outside 0 to 2047 (and neighbours that are neither a
    // block nor no_block) are refused with ERR_COMMUNICATION before the port
    // is touched.
    bool read_block(std::uint16_t block, std::span<std::uint8_t, block_size> buffer);
    bool write_block(std::uint16_t block, std::span<const std::uint8_t, block_size> data, std::uint16_t previous,
                     std::uint16_t next);
    // One more attempt after a pause of 3000 ms and a status query, unless
    // the first failed with ERR_BAD_BLOCK.
    bool read_block_retry(std::uint16_t block, std::span<std::uint8_t, block_size> buffer);
    bool write_block_retry(std::uint16_t block, std::span<const std::uint8_t, block_size> data,
                           std::uint16_t previous, std::uint16_t next);
    bool commit_directory();
    bool play(std::uint8_t argument);

private:
    bool send(std::span<const std::uint8_t> bytes);
    // Does nothing and fails when the device error is already set.
    bool receive(std::span<std::uint8_t> bytes);
    void classify_stall(std::uint8_t last_status);
    bool send_command(std::uint8_t command, std::uint16_t block);
    bool judge_reply(std::uint8_t reply, std::uint8_t accept, std::int16_t refused);
    void judge_closing(std::uint8_t closing, std::uint8_t accept, std::int16_t refused);
    bool refuse();
    template <class Attempt>
    bool with_retry(Attempt attempt);
    LineState line_state() { return {device_.control, device_.tick_mark}; }

    LegacyDevice& device_;
    Wire wire_;
};

}  // namespace kesta::legacy
