/*
 * Copies a batch of PC files to the player in three stages. take_file_list fills the job's paths,
 * check_upload measures them and sets the totals, and run_upload then works through them on the
 * dialog's worker. For each file, upload_file writes a chain of blocks, enters the file in the
 * held directory image and saves that image. The image is shared by all files of the batch, so a
 * file that fails must leave it as it was found.
 */
#include "legacy/batch_upload.h"

#include "audio/audio_header.h"
#include "audio/detection.h"
#include "audio/file_paths.h"
#include "audio/frame_header.h"
#include "audio/pc_file.h"
#include "copy/cancel_word.h"
#include "copy/progress_texts.h"
#include "debug/debug_sink.h"
#include "errors/error_stores.h"
#include "legacy/batch_messages.h"
#include "legacy/batch_names.h"
#include "legacy/batch_outcome.h"
#include "legacy/batch_progress.h"
#include "legacy/chain_writer.h"
#include "legacy/directory_io.h"
#include "port/port_backend.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

namespace kesta::legacy {
namespace {

using platform::dialog::Dialog;

constexpr std::uint16_t flag_original = 0x10;
constexpr std::uint16_t flag_copyright = 0x20;
constexpr std::uint8_t kind_mp3 = 0x00;
constexpr std::uint8_t kind_other = 0x80;

// Rounds up: a file one byte longer than a block takes two blocks, an empty one none.
std::uint64_t blocks_of(std::uint64_t size) { return (size + block_size - 1) / block_size; }

// The flag bits of the first MPEG frame header, only when the buffer really
// begins with one: the audio's lead when a start was found further in, else
// the file's own first bytes.
std::uint16_t frame_flags(const std::string& path) {
    std::array<std::uint8_t, audio::header_buffer_bytes> head{};
    audio::read_audio_header(path.c_str(), head);
    if (audio::header_test_layer(head) == 0) return 0;
    const auto frame = std::span<const std::uint8_t, audio::frame_header_bytes>(head.data(), audio::frame_header_bytes);
    return static_cast<std::uint16_t>((audio::is_original(frame) ? flag_original : 0) |
                                      (audio::is_copyright(frame) ? flag_copyright : 0));
}

// Call it only once upload_file has compared the size with UINT32_MAX and the free blocks, because
// the casts here cut without a check.
LegacyEntry entry_for(const CopyJob& job, std::uint64_t size) {
    LegacyEntry entry{};
    entry.block_count = static_cast<std::uint16_t>(blocks_of(size));
    // Zero when the file fills its blocks exactly; two full blocks and 5 bytes give a block_count
    // of 3 and 5 here.
    entry.last_block_bytes = static_cast<std::uint16_t>(size % block_size);
    entry.size = static_cast<std::uint32_t>(size);
    const bool audio = audio::detect_audio(job.current_source.c_str(), true) != audio::not_audio;
    entry.kind = audio ? kind_mp3 : kind_other;
    entry.time_stamp = static_cast<std::uint32_t>(std::time(nullptr));
    const std::string name = entry_name_of(job.file_name);
    // No terminator is copied: the entry starts zeroed, and entry_name_of keeps the name shorter
    // than the field.
    std::memcpy(entry.name, name.data(), name.size());
    return entry;
}

// Copies the file in progress. Every way out but the saved entry gives the
// file's blocks back to the held image.
FileOutcome upload_file(CopyJob& job, Dialog& dialog) {
    LegacyDevice* device = job.device;
    StationLink link(*device);
    LegacyDirectory& image = device->directory;
    const std::uint16_t flags = frame_flags(job.current_source);
    const audio::File source = audio::File::open(job.current_source.c_str(), audio::OpenMode::read_shared);
    if (!source.is_open()) return {ERR_FILE_NOT_FOUND};
    const std::uint64_t size = source.size_at_open();
    // Capped because the field has 32 bits; a file that large is refused just below.
    job.file_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, UINT32_MAX));
    // Emptied since the check: nothing to copy.
    if (size == 0) return {ERR_FILE_NOT_FOUND};
    // Checked again for each file, since sizes and free blocks may have changed after
    // check_upload.
    if (size > UINT32_MAX || blocks_of(size) > image.free_blocks) return {ERR_PLAYER_MEMORY_FULL};
    job.file_blocks = static_cast<std::uint32_t>(blocks_of(size));
    // Looked for before any block is written, so a full directory costs no transfer.
    const std::size_t place = open_entry_slot(image);
    if (place == entry_places) return {ERR_TOO_MANY_FILES};

    LegacyEntry entry = entry_for(job, size);
    std::unique_ptr<LegacyDirectory> before(new (std::nothrow) LegacyDirectory);
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[block_size]);
    if (!before || !bytes) return {ERR_HOST_MEMORY};
    // Taken before the first block is claimed, so putting it back after a failed save undoes the
    // chain, the entry and the counts together.
    std::memcpy(before.get(), &image, sizeof image);
    const std::span<std::uint8_t, block_size> buffer(bytes.get(), block_size);

    std::vector<std::uint16_t> chain;
    ChainStep step{find_free_block(*device), false};
    for (std::uint32_t remaining = job.file_blocks; remaining > 0;) {
        // The buffer is reused, so without this the unused tail of the last block would carry
        // bytes of the block before.
        std::fill(buffer.begin(), buffer.end(), 0xFF);
        // For a three-block file, remaining runs 3, 2, 1 and the offset 0, one block, two blocks;
        // the last read then expects only what is left of the size.
        const std::uint64_t offset = std::uint64_t{job.file_blocks - remaining} * block_size;
        const std::size_t expected = static_cast<std::size_t>(std::min<std::uint64_t>(block_size, size - offset));
        // A source that shrank since it was measured is dropped, not padded
        // out: the entry would promise bytes its blocks do not hold.
        if (source.read(buffer.first(expected)) != expected) {
            give_back_chain(image, chain);
            return {ERR_CRITICAL};
        }
        // Lowered before wants_next is set, so the last block is written without asking for a
        // successor.
        --remaining;
        step.wants_next = remaining != 0;
        if (!write_chain_block(link, chain, step, buffer)) {
            // The write can fail with no error on the device; that case is reported as a full
            // player.
            const std::int32_t error = device->last_error != ERR_NONE ? std::int32_t{device->last_error} : std::int32_t{ERR_PLAYER_MEMORY_FULL};
            give_back_chain(image, chain);
            show_error("Timeout Error Occured");
            // Only a time-out ends the whole batch; after other errors the next file is tried.
            return {error, station_silent(error)};
        }
        block_moved(job, dialog);
        step.block = step.next;
        // Polled between blocks, so a block is never broken off halfway. A stop seen after the
        // last block still drops the file, as it has no entry yet.
        if (const std::int32_t word = copy::stop_requested(); copy::stopped_by_user(word)) {
            give_back_chain(image, chain);
            return {word};
        }
    }

    // There is a first block because empty files were turned away above. The entry goes in only
    // after the whole chain is written, so a broken copy never shows up in the directory.
    entry.first_block = chain.front();
    image.entries[place] = entry;
    image.file_count = static_cast<std::uint8_t>(image.file_count + 1);
    if (entry.kind == kind_mp3) image.mp3_count = static_cast<std::uint8_t>(image.mp3_count + 1);
    image.flag_areas[place].flags = flags;
    if (!save_directory(link)) {
        const std::int32_t error = device->last_error != ERR_NONE ? std::int32_t{device->last_error} : std::int32_t{ERR_COMMUNICATION};
        // The snapshot covers the chain as well, so give_back_chain is not needed here.
        std::memcpy(&image, before.get(), sizeof image);
        return {error, true};
    }
    return {ERR_NONE};
}

}  // namespace

// Walks the list path by path: for "a", zero, "b", zero, zero it takes bytes 0 and 2 as paths,
// then finds the zero at 4 and stops.
bool take_file_list(CopyJob& job, const char* list) {
    std::size_t at = 0;
    for (;;) {
        std::size_t end = at;
        while (end + 1 < max_list_bytes && list[end] != '\0') ++end;
        // The path's zero byte and the byte after it must lie within the list's room.
        if (list[end] != '\0' || end + 1 >= max_list_bytes || job.source_paths.size() == max_batch_files) {
            errors::set_shared_error(ERR_TOO_MANY_FILES);
            return false;
        }
        job.source_paths.emplace_back(list + at, end - at);
        at = end + 1;
        if (list[at] == '\0') return true;
    }
}

bool check_upload(CopyJob& job) {
    std::uint64_t total_bytes = 0;
    std::uint64_t total_blocks = 0;
    std::vector<copy::PlannedFile> planned;
    for (const std::string& path : job.source_paths) {
        const audio::File file = audio::File::open(path.c_str(), audio::OpenMode::read_shared);
        if (!file.is_open()) {
            warn(copy::format_text("%s File not found. Abort the Copy Process.", path.c_str()));
            return false;
        }
        if (file.size_at_open() == 0) {
            warn(copy::format_text("%s File Length is Zero. Abort the Copy Process.", path.c_str()));
            return false;
        }
        total_bytes += file.size_at_open();
        // Rounded up file by file, because files do not share blocks: three files of one byte need
        // three blocks.
        total_blocks += blocks_of(file.size_at_open());
        planned.push_back({std::string(audio::file_name_of(path)), file.size_at_open()});
    }
    job.file_number = job.blocks_done = job.file_blocks = job.file_blocks_done = job.file_size = 0;
    job.file_count = static_cast<std::uint32_t>(job.source_paths.size());
    job.start_tick = port::clock().tick_ms();
    // Compared in 64 bits, before the totals are narrowed for the job.
    if (total_blocks > job.device->directory.free_blocks) {
        warn("Not enough Memory in Kesta to copy file(s).");
        return false;
    }
    job.batch_bytes = static_cast<std::uint32_t>(total_bytes);
    job.total_blocks = static_cast<std::uint32_t>(total_blocks);
    // The planned files are in the order of source_paths, so the index given to begin_file means
    // the same file in both.
    job.progress = copy::ProgressReport(std::move(planned));
    // A stop left over from earlier would otherwise end this batch at its first block.
    copy::clear_stop();
    return true;
}

// True does not mean that every file was copied: skipped, cancelled and singly failed files are
// found only in the job's outcomes.
bool run_upload(CopyJob& job, Dialog& dialog) {
    StationLink link(*job.device);
    if (!load_directory(link, nullptr, DirectorySource::held)) return false;
    // Writing into a directory whose checksum failed would hide the damage
    // under a fresh checksum.
    if (job.device->checksum_failed != 0) {
        errors::set_shared_error(ERR_CHECKSUM);
        return false;
    }
    const bool saved = move_each_file(job, [&](std::uint32_t index) {
        const std::string& path = job.source_paths[index];
        job.current_source = path;
        job.file_name.clear();
        show_file_line(dialog, copy::file_line("to", job.current_source, job.file_number, job.file_count));
        // Must be set before upload_file, which builds the entry's name from it.
        job.file_name = std::string(audio::file_name_of(path));
        return upload_file(job, dialog);
    });
    if (!saved) return false;
    platform::debug_note("Copy Process Done\n");
    return true;
}

}  // namespace kesta::legacy
