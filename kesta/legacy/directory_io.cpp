/*
 * Moves block 0 between the player and the device record. A load fills a scratch image from the
 * player or the held copy, judges its checksum and file count, fits its totals to the banks
 * present and only then replaces the device's image. A save dates and checksums the device's
 * image, writes and commits it, and only after that brings the held copy and the remembered
 * checksum up to date.
 */
#include "legacy/directory_io.h"

#include "errors/error_stores.h"
#include "legacy/cut_saves.h"
#include "legacy/held_directory.h"
#include "legacy/legacy_state.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <span>

namespace kesta::legacy {
std::tm local_date() {
    const std::time_t now = std::time(nullptr);
    std::tm date{};
    localtime_r(&now, &date);
    return date;
}

void stamp_date(LegacyDirectory& image, const std::tm& date) {
    image.year = static_cast<std::uint8_t>(date.tm_year);
    image.month = static_cast<std::uint8_t>(date.tm_mon + 1);
    image.day = static_cast<std::uint8_t>(date.tm_mday);
}

namespace {

std::span<std::uint8_t, block_size> bytes_of(LegacyDirectory& image) {
    return std::span<std::uint8_t, block_size>(reinterpret_cast<std::uint8_t*>(&image), block_size);
}

// What a player without a directory gets: nothing stored, every block free.
void make_fresh(LegacyDirectory& image, std::uint16_t bank_mask) {
    std::memset(&image, 0, sizeof image);
    const std::tm date = local_date();
    stamp_date(image, date);
    image.creation_year = static_cast<std::uint16_t>(date.tm_year + 1900);
    std::memset(image.block_states, state_free, sizeof image.block_states);
    image.total_blocks = blocks_of_banks(bank_mask);
    image.bank_mask = bank_mask;
    // The one used block is block 0 itself; its state is still free here, and load_directory marks
    // it used.
    image.used_blocks = 1;
    image.free_blocks = free_blocks_of(image.total_blocks, image.used_blocks, image.bad_blocks);
}

}  // namespace

std::optional<std::uint32_t> load_directory(StationLink link, bool* trusted, DirectorySource source) {
    LegacyDevice& device = link.device();
    if (link.status() == 0) {
        forget_held_directory();
        return std::nullopt;
    }
    // Filled apart from the device record, so a failed read leaves the device's own directory as
    // it was.
    std::unique_ptr<LegacyDirectory> scratch(new (std::nothrow) LegacyDirectory);
    if (!scratch) {
        set_error_word(ERR_HOST_MEMORY);
        return std::nullopt;
    }
    const LegacyDirectory* held = source == DirectorySource::held ? held_directory(&device) : nullptr;
    if (held != nullptr) {
        *scratch = *held;
    } else {
        if (!link.read_block_retry(0, bytes_of(*scratch))) return std::nullopt;
        hold_directory(&device, *scratch);
    }
    // A save of this library cut part-way, which the checksum may miss.
    const bool cut_save = is_cut_save(device, *scratch);
    if (held == nullptr) note_block_0(device, *scratch);

    LegacyDirectory& image = *scratch;
    std::uint32_t checksum = 0;
    bool intact = true;
    bool checksum_failed = false;
    // Tested ahead of the checks below, since 0xFF is also beyond the 63 places and would
    // otherwise count as a damaged directory.
    if (image.file_count == no_directory) {
        make_fresh(image, device.bank_mask);
        checksum = directory_checksum(image);
    } else {
        checksum = directory_checksum(image);
        checksum_failed = image.checksum != checksum || cut_save;
        // A count of 64 with a right checksum is not intact either, though it is no checksum
        // failure.
        intact = !checksum_failed && image.file_count <= entry_places;
        if (checksum_failed) errors::set_shared_error(ERR_CHECKSUM);
        const std::uint16_t present = blocks_of_banks(device.bank_mask);
        // With fewer blocks present than the directory counts, the stored totals stay and the load
        // still succeeds, with the error noted in the device. Otherwise the total follows the
        // banks: 256 stored with two banks present becomes 512, and the free count is worked out
        // again.
        if (present < image.total_blocks) {
            device.last_error = ERR_MEMORY_CLIP_REMOVED;
        } else {
            image.total_blocks = present;
            image.free_blocks = free_blocks_of(image.total_blocks, image.used_blocks, image.bad_blocks);
        }
    }
    // Changed after the sum was taken, so the returned checksum describes the image as read or
    // made, not as adjusted here.
    image.block_states[0] = state_used;
    std::memcpy(&device.directory, &image, sizeof image);
    device.checksum_failed = checksum_failed ? 1 : 0;
    set_byte_figures(device);
    if (trusted != nullptr) *trusted = intact;
    return checksum;
}

void set_byte_figures(LegacyDevice& device) {
    // Copied out: the packed record's fields may sit at odd addresses.
    const std::uint16_t total_blocks = device.directory.total_blocks;
    const std::uint16_t free_blocks = device.directory.free_blocks;
    device.total_bytes = std::uint32_t{total_blocks} * block_size;
    // A stored free count above the total is a damaged image, not free memory.
    device.free_bytes = std::uint32_t{std::min(free_blocks, total_blocks)} * block_size;
}

bool read_stored_directory(StationLink link, LegacyDirectory& image) {
    if (link.status() == 0 || !link.read_block_retry(0, bytes_of(image))) return false;
    note_block_0(link.device(), image);
    return true;
}

bool save_directory(StationLink link) {
    LegacyDevice& device = link.device();
    LegacyDirectory& image = device.directory;
    stamp_date(image, local_date());
    // The date goes in first because its bytes count in the sum; the checksum field does not, so
    // storing the result leaves it right.
    const std::uint32_t checksum = directory_checksum(image);
    image.checksum = checksum;
    begin_save(device, image);
    // A failed write or commit returns before end_save, so the save stays begun but not ended.
    if (!link.write_block_retry(0, bytes_of(image), 0, 0) || !link.commit_directory()) return false;
    end_save(device, image);
    hold_directory(&device, image);
    device.saved_checksum = checksum;
    device.has_saved_checksum = 1;
    remember_saved_checksum(device, checksum);
    return true;
}

}  // namespace kesta::legacy
