#include "legacy/batch_download.h"

#include "audio/file_paths.h"
#include "audio/pc_file.h"
#include "copy/cancel_word.h"
#include "copy/progress_texts.h"
#include "debug/debug_sink.h"
#include "legacy/batch_names.h"
#include "legacy/batch_outcome.h"
#include "legacy/batch_progress.h"
#include "legacy/station_link.h"
#include "legacy/directory_edits.h"
#include "legacy/directory_io.h"
#include "port/port_backend.h"

#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace kesta::legacy {
namespace {

using platform::dialog::Dialog;

std::uint32_t blocks_of(std::uint32_t size) { return static_cast<std::uint32_t>((std::uint64_t{size} + block_size - 1) / block_size); }

// A place the held directory lists as a file with bytes in it.
const LegacyEntry* file_at(const LegacyDirectory& image, std::uint16_t place) {
    if (!is_file_place(image, place) || image.entries[place].size == 0) return nullptr;
    return &image.entries[place];
}

std::string name_of(const LegacyEntry& entry) { return std::string(entry.name, strnlen(entry.name, name_bytes)); }

// Copies the file at the job's place into destination_path. The chain must
// hold exactly the blocks the size asks for, each within the player. A file
// that failed is removed; one the user stopped keeps what was written.
FileOutcome download_file(CopyJob& job, const LegacyEntry& entry, Dialog& dialog) {
    LegacyDevice* device = job.device;
    // From a directory that failed its checksum, only a file whose lengths
    // agree is read: a damaged size would give wrong bytes called copied.
    if (device->checksum_failed != 0 && !lengths_agree(entry)) return {ERR_CHECKSUM};
    StationLink link(*device);
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[block_size]);
    if (!bytes) return {ERR_HOST_MEMORY};
    const std::span<std::uint8_t, block_size> buffer(bytes.get(), block_size);
    // A link already standing under the name would carry the bytes out of the folder.
    struct stat standing {};
    if (::lstat(job.destination_path.c_str(), &standing) == 0 && S_ISLNK(standing.st_mode)) return {ERR_CRITICAL};
    const audio::File file = audio::File::open(job.destination_path.c_str(), audio::OpenMode::create_exclusive);
    if (!file.is_open()) return {ERR_CRITICAL};
    const auto failed = [&](std::int32_t error) {
        ::unlink(job.destination_path.c_str());
        return FileOutcome{error, station_silent(error)};
    };

    const std::uint32_t blocks = blocks_of(entry.size);
    std::uint16_t block = entry.first_block;
    for (std::uint32_t k = 0; k < blocks; ++k) {
        // A chain that ends early or leaves the player is a damaged directory.
        if (block == 0 || block >= total_block_numbers) return failed(ERR_CHECKSUM);
        if (!link.read_block_retry(block, buffer)) {
            return failed(device->last_error != ERR_NONE ? std::int32_t{device->last_error} : std::int32_t{ERR_COMMUNICATION});
        }
        block_moved(job, dialog);
        block = device->directory.next_block[block];
        const bool last = k + 1 == blocks;
        const std::size_t count = last ? entry.size - std::size_t{k} * block_size : block_size;
        if (file.write(buffer.first(count)) != count) return failed(ERR_CRITICAL);
        if (last && block != 0) return failed(ERR_CHECKSUM);
        if (const std::int32_t word = copy::stop_requested(); copy::stopped_by_user(word)) return {word};
    }
    return {ERR_NONE};
}

}  // namespace

bool check_download(CopyJob& job) {
    std::uint64_t total_bytes = 0;
    std::uint32_t total_blocks = 0;
    std::vector<copy::PlannedFile> planned;
    for (const std::uint16_t place : job.places) {
        const LegacyEntry* entry = file_at(job.device->directory, place);
        if (entry == nullptr) return false;
        total_bytes += entry->size;
        total_blocks += blocks_of(entry->size);
        planned.push_back({name_of(*entry), entry->size});
    }
    job.file_number = job.blocks_done = job.file_blocks = job.file_blocks_done = job.file_size = 0;
    job.file_count = static_cast<std::uint32_t>(job.places.size());
    job.batch_bytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(total_bytes, UINT32_MAX));
    job.total_blocks = total_blocks;
    job.start_tick = port::clock().tick_ms();
    job.progress = copy::ProgressReport(std::move(planned));
    copy::clear_stop();
    return true;
}

bool run_download(CopyJob& job, Dialog& dialog) {
    StationLink link(*job.device);
    if (!load_directory(link, nullptr, DirectorySource::held)) return false;
    const audio::PathParts destination = audio::split_path(job.destination_folder);
    const std::string folder = std::string(destination.drive) + std::string(destination.folder);
    move_each_file(job, [&](std::uint32_t index) {
        job.current_place = job.places[index];
        // The reload may have emptied or changed the place since the check.
        const LegacyEntry* listed = file_at(job.device->directory, job.places[index]);
        if (listed == nullptr) return FileOutcome{ERR_FILE_NOT_FOUND};
        const LegacyEntry entry = *listed;
        job.current_source = name_of(entry);
        job.destination_path = folder + pc_name_of(job.current_source);
        job.file_size = entry.size;
        job.file_blocks = blocks_of(entry.size);
        show_file_line(dialog, copy::file_line("from", job.destination_path, job.file_number, job.file_count));
        return download_file(job, entry, dialog);
    });
    platform::debug_note("Copy from Process Done\n");
    return true;
}

}  // namespace kesta::legacy
