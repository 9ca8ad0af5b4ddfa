/*
 * Turns each flash operation into a command frame followed by handshakes, page bytes and a closing
 * confirmation on the given channel. Reads and writes start again from the frame when a step
 * fails, so a retry moves every page anew. The checked write and the bad-block test are built from
 * the block read and write. Operations that may alter flash also raise a process-wide counter,
 * which flash_changes reports so that callers can tell when data read earlier may be out of date.
 */
#include "link/transfer.h"

#include "link/byte_clocking.h"
#include "link/flash_device.h"
#include "link/registers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <new>
#include <vector>

namespace kesta::link {
namespace {

// The block number goes high byte first: reading block 1354 (0x054A) gives 05 47 05 4A 04.
std::array<std::uint8_t, 5> block_frame(std::uint8_t opcode, std::uint16_t block) {
    return {wire::frame::start, opcode, static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block),
            wire::frame::end};
}

std::array<std::uint8_t, 6> page_frame(std::uint16_t block, std::uint8_t page) {
    return {wire::frame::start, wire::frame::page, static_cast<std::uint8_t>(block >> 8),
            static_cast<std::uint8_t>(block), page, wire::frame::end};
}

// Relaxed order is enough for the count itself, but it publishes no other memory: a thread that
// sees a new value may not rely on it to see other data written before.
std::atomic<std::uint64_t> changes_sent{0};

void count_change() { changes_sent.fetch_add(1, std::memory_order_relaxed); }

bool holds_pages(std::size_t size, std::uint32_t pages) { return size >= std::size_t{pages} * page_bytes; }

bool read_handshake(Channel& channel) { return channel.handshake(wire::read_page_handshake); }
bool write_handshake(Channel& channel) { return channel.handshake(wire::write_page_handshake); }

// True when the player confirmed the end of the command: a player that
// vanished or froze during the last page leaves it unconfirmed, and the bytes
// clocked meanwhile are not its data.
bool finish_read(Channel& channel) {
    const bool confirmed = channel.end_command(wire::control::end_read);
    channel.write_control(wire::control::release);
    return confirmed;
}

}  // namespace

bool read_page(Channel& channel, std::uint16_t block, std::uint8_t page, std::span<std::uint8_t> buffer,
               std::uint16_t delay) {
    if (!holds_pages(buffer.size(), 1)) return false;
    const auto frame = page_frame(block, page);
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        if (!channel.send_command(frame)) continue;
        const bool handshake_done = read_handshake(channel);
        if (handshake_done) receive_page(channel, buffer.data(), page_read_timing(delay));
        // Runs even when the handshake failed, so the command is ended and the lines are released
        // before the next attempt or the return.
        const bool confirmed = finish_read(channel);
        if (handshake_done && confirmed) return true;
    }
    return false;
}

// On failure the buffer may hold pages from a broken attempt, so its content counts only when the
// result is true.
bool read_block(Channel& channel, std::uint16_t block, std::uint32_t pages, std::span<std::uint8_t> buffer,
                std::uint16_t delay) {
    if (pages > max_read_block_pages || !holds_pages(buffer.size(), pages)) return false;
    const auto frame = block_frame(wire::frame::read_block, block);
    const ReceiveTiming timing = block_read_timing(delay);
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        if (!channel.send_command(frame)) continue;
        std::uint32_t received = 0;
        // A refused handshake ends the loop early. The next attempt begins at page 0 again and
        // overwrites what came before; page 3 lands at byte 1584.
        while (received < pages && read_handshake(channel)) {
            receive_page(channel, buffer.data() + std::size_t{received} * page_bytes, timing);
            ++received;
        }
        const bool confirmed = channel.end_command(wire::control::end_read);
        // A read of zero pages never succeeds: it uses up its attempts and returns false, unlike
        // write_block, which accepts zero.
        if (received < pages || pages == 0 || !confirmed) continue;
        // The outcome is already settled by the end_command above, so this answer is ignored; the
        // call is here to leave the port released.
        finish_read(channel);
        return true;
    }
    finish_read(channel);
    return false;
}

bool write_block(Channel& channel, std::uint16_t block, std::uint32_t pages, std::span<const std::uint8_t> data,
                 std::uint16_t delay) {
    if (!holds_pages(data.size(), pages)) return false;
    // Counted once per call and before the first frame, so a write that fails halfway has still
    // moved the count. A buffer refused above has sent nothing and is not counted.
    count_change();
    const auto frame = block_frame(wire::frame::write_block, block);
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        if (!channel.send_command(frame)) continue;
        std::uint32_t sent = 0;
        while (sent < pages && write_handshake(channel)) {
            send_page(channel, data.data() + std::size_t{sent} * page_bytes, delay);
            ++sent;
        }
        // The player confirms the last page it took; a command that moved no
        // page has nothing to confirm.
        const bool confirmed = channel.end_command(wire::control::end_write);
        if (sent == pages && (confirmed || pages == 0)) return true;
    }
    return false;
}

bool write_page(Channel& channel, std::uint16_t block, std::uint8_t page, std::span<const std::uint8_t> data,
                std::uint16_t delay) {
    if (!holds_pages(data.size(), 1)) return false;
    count_change();
    const auto frame = page_frame(block, page);
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        if (!channel.send_command(frame)) continue;
        const bool handshake_done = write_handshake(channel);
        if (handshake_done) send_page(channel, data.data(), delay);
        const bool confirmed = channel.end_command(wire::control::end_write);
        if (handshake_done && confirmed) return true;
    }
    return false;
}

// Each of the ten rounds calls write_block and read_block, which retry up to ten times themselves,
// so a failing link can take far longer here than in a plain write.
bool write_block_check(Channel& channel, std::uint16_t block, std::uint32_t pages,
                       std::span<const std::uint8_t> data, std::uint16_t delay) {
    if (pages > max_checked_write_pages || !holds_pages(data.size(), pages)) return false;
    std::vector<std::uint8_t> work;
    try {
        // The work buffer is always 32 pages long, which is why more than max_checked_write_pages
        // is refused above.
        work.resize(block_buffer_bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::size_t length = std::size_t{pages} * page_bytes;
    const auto holds_data = [&] { return std::equal(data.begin(), data.begin() + std::ptrdiff_t(length), work.begin()); };

    // If the block cannot be read at all, the call gives up before writing anything.
    if (!read_block(channel, block, pages, work, delay)) return false;
    if (holds_data()) return true;
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        if (write_block(channel, block, pages, data, delay) && read_block(channel, block, pages, work, delay) &&
            holds_data()) {
            return true;
        }
    }
    return false;
}

bool erase_block(Channel& channel, std::uint16_t block) {
    count_change();
    const auto frame = block_frame(wire::frame::erase, block);
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        if (!channel.send_command(frame)) continue;
        // Done is not busy and ready again. Bit 7 alone would also be clear on
        // a player that never took the frame (send_command lets a player that
        // was not ready pass) or that froze in the middle of the frame's
        // acknowledgements.
        for (std::uint32_t reads = 0; reads <= erase_poll_limit; ++reads) {
            if ((channel.read_status() & wire::status::mask) == wire::status::ready) return true;
        }
        // Only a frame that could not be sent is tried again. Once it has gone out, a player that
        // does not become ready within the polls ends the call with false.
        return false;
    }
    return false;
}

bool is_bad_block(Channel& channel, std::uint16_t block, std::uint32_t pages, std::uint16_t delay) {
    // Answered without touching the port, so this block's content is left alone.
    if (block == reserved_bad_block) return true;
    std::vector<std::uint8_t> pattern;
    std::vector<std::uint8_t> read_back;
    try {
        // The verdict looks at four bytes, so the buffers hold at least four even for zero pages.
        const std::size_t length = std::max<std::size_t>(std::size_t{pages} * page_bytes, 4);
        pattern.assign(length, 0xFF);
        // Filled with FF so that a read that delivers nothing leaves no zeros behind to be taken
        // for a bad block.
        read_back.assign(length, 0xFF);
    } catch (const std::bad_alloc&) {
        // Without memory for the test the block is reported bad, although nothing was written or
        // read.
        return true;
    }
    write_block(channel, block, pages, pattern, delay);
    read_block(channel, block, pages, read_back, delay);
    // Bad means that the first four bytes all come back 00 after FF was written. A single nonzero
    // byte among them, as in 00 00 00 FF, makes the block good.
    return std::all_of(read_back.begin(), read_back.begin() + 4, [](std::uint8_t b) { return b == 0x00; });
}

bool format_command(Channel& channel, std::uint16_t model) {
    count_change();
    // Every model other than model_y25 gets the Y35 opcode.
    const std::array<std::uint8_t, 3> frame = {
        wire::frame::start, model == model_y25 ? wire::frame::format_y25 : wire::frame::format_y35, wire::frame::end};
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        // True means only that the format was started; its end is seen by polling format_busy.
        if (channel.send_command(frame) && channel.handshake(wire::format_handshake)) return true;
    }
    return false;
}

std::uint64_t flash_changes() { return changes_sent.load(std::memory_order_relaxed); }

// A status of 80 or C0 counts as busy, 40 as done.
bool format_busy(Channel& channel) { return (channel.read_status() & wire::status::busy_bit) != 0; }

}  // namespace kesta::link
