/*
 * Copies one file from the player to the PC. The checks settle the file's handle and the
 * destination path and put them into a job; the run reads the header again, opens the destination
 * and walks the block list, testing ownership and tag before a block's bytes are written. The
 * outcome decides what stays on the disk: damage or a short write removes the destination, while a
 * stop or a lost connection leaves what was written so far. Failures are told through the device's
 * last error, and the run closes with a complete message either way.
 */
#include "transfer/copy_from_player.h"

#include "audio/file_paths.h"
#include "audio/pc_file.h"
#include "copy/cancel_word.h"
#include "errors/error_stores.h"
#include "link/player_link.h"
#include "media/file_header.h"
#include "media/file_ownership.h"
#include "media/file_table.h"
#include "media/media_info.h"
#include "media/memory_map.h"
#include "transfer/voice_wave.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kesta::transfer {
namespace {

using media::page_bytes;
using media::page_data_bytes;

// The number of data blocks a header promises: a Y35 counts one entry more.
std::uint32_t promised_data_blocks(const FlashDevice& device, const media::FileHeader& header) {
    // A Y35 header that lists 6 promises 5 data blocks, one of another model promises 6. A listed
    // 0 stays 0, since taking one off would wrap to a huge count.
    const std::uint32_t listed = header.block_count;
    return device.media_model == media::media_model_y35 ? (listed == 0 ? 0 : listed - 1) : listed;
}

// One run of one job. It holds references to the job and its device, so both must outlive it;
// copy() moves done_ forward and run() reports it at the end.
class CopyBack {
public:
    explicit CopyBack(TransferJob& job) : job_(job), device_(*job.device), player_(device_) {}

    void run() {
        media::FileHeader header;
        job_.progress.begin_file(0);
        // The job carries just the handle, so the header is read anew. A failure here comes before
        // the destination is opened, and so there is nothing to remove.
        if (media::read_file_header(device_, job_.file_handle, header) == 0) {
            device_.last_error = ERR_COMMUNICATION;
            send_complete(job_);
            return;
        }
        // A type text that is not recognised is copied as type_etc, which means without a WAVE
        // header or a suffix.
        type_ = media::type_of_text(header.type_text).value_or(media::type_etc);
        total_ = header.file_length;
        job_.observer->total_known(total_);
        start_ms_ = player_.tick_ms();
        send_progress(job_, total_, 0, player_.tick_ms() - start_ms_);
        if (type_ == media::type_pcm) {
            // The suffix goes on a destination named by the caller as well: "memo" becomes
            // "memo.WAV". It must be added before copy(), because the open and both removals below
            // use this path.
            job_.destination_path = (job_.destination_path + ".WAV").substr(0, max_path_length);
        }
        switch (copy(header)) {
            case Outcome::damaged:
                // What the player holds is not the file its header describes:
                // nothing of it is left behind as if it were.
                std::remove(job_.destination_path.c_str());
                device_.last_error = media::media_damaged;
                break;
            case Outcome::write_failed:
                // A full disk or a file-size limit took only part of a write:
                // a short file must not look like the whole one.
                std::remove(job_.destination_path.c_str());
                device_.last_error = ERR_CRITICAL;
                break;
            case Outcome::done:
            case Outcome::stopped: break;
        }
        send_progress(job_, total_, done_, player_.tick_ms() - start_ms_);
        send_complete(job_);
    }

private:
    enum class Outcome { done, stopped, damaged, write_failed };

    Outcome copy(const media::FileHeader& header) {
        audio::File destination = audio::File::open(job_.destination_path.c_str(), audio::OpenMode::create_exclusive);
        // Reported as stopped, not as damaged, so that run() does not remove a file this copy did
        // not open.
        if (!destination.is_open()) {
            device_.last_error = ERR_FILE_NOT_FOUND;
            return Outcome::stopped;
        }
        const std::uint32_t pages = link::block_pages(device_);
        // The list has to fit into one block as 16-bit entries, with two more for the link and
        // image blocks. With 16384 data bytes in a block the limit is 8192 entries. The test comes
        // before the list is read.
        if (std::size_t{header.block_count} + 2 > std::size_t{pages} * page_data_bytes / 2) return Outcome::damaged;
        const std::uint16_t entries = media::read_block_list(device_, header);
        if (entries == 0) {
            device_.last_error = ERR_COMMUNICATION;
            return Outcome::stopped;
        }
        // Only blocks that provably belong to this file are copied from.
        const media::FileBlocks blocks = media::blocks_of_file(device_, job_.file_handle);
        // A record that could not be read proves nothing either way: the
        // player is gone or failing, not damaged.
        if (blocks.unreadable) {
            device_.last_error = ERR_COMMUNICATION;
            return Outcome::stopped;
        }
        if (blocks.owned.empty()) return Outcome::damaged;
        const std::uint32_t block_bytes = pages * page_data_bytes;
        const std::uint32_t promised = promised_data_blocks(device_, header);
        std::vector<std::uint8_t> data(block_bytes);
        std::uint64_t written = 0;
        std::uint32_t visited = 0;
        // Entries 0 and 1 are the link and image blocks; the data starts at entry 2.
        for (std::size_t k = 2; k < entries; ++k) {
            const std::uint16_t block = device_.block_list[k];
            // A Y35's list is one entry longer than its blocks: the end marker
            // is not a block to read.
            if (block == media::no_block && visited == promised) break;
            // The search begins at the second owned block; begin() + 1 is valid because an empty
            // list was turned away above. An end marker that comes before the promised count also
            // arrives here.
            if (std::find(blocks.owned.begin() + 1, blocks.owned.end(), block) == blocks.owned.end()) {
                return Outcome::damaged;
            }
            // Looked at once per block, before the read, so a stop falls between two blocks. The
            // stop value itself becomes the last error.
            if (const std::int32_t stop = copy::stop_requested(); stop != 0) {
                device_.last_error = stop;
                return Outcome::stopped;
            }
            // The link and image blocks count as done too: with 16384-byte blocks the first data
            // block already reports 32768, so the figure can pass total_.
            done_ = static_cast<std::uint32_t>(k * block_bytes);
            const std::uint32_t percent = total_ == 0 ? 100 : static_cast<std::uint32_t>(std::uint64_t{done_} * 100 / total_);
            // Thins out the messages. With a total of 100000 and 16384-byte blocks, the first two
            // data blocks come to 32 and 49 percent and send nothing; the third comes to 65 and
            // does.
            if (percent % 5 == 0) send_progress(job_, total_, done_, player_.tick_ms() - start_ms_);
            // The bytes land in the device's own block buffer, and the view and tag below read
            // from there, so nothing else may use that buffer until the block is written out.
            const std::span<std::uint8_t> raw(device_.block_buffer, pages * page_bytes);
            if (!player_.read_block(block, raw)) {
                job_.observer->warn("Not connected to the player!", "Warning");
                device_.last_error = ERR_COMMUNICATION;
                return Outcome::stopped;
            }
            const media::ConstBlockView view(raw);
            const media::DataBlockTag tag = media::decode_tag(view.page(0));
            // With 3 blocks promised, visits 0 and 1 must carry full blocks and visit 2 may be
            // shorter.
            const bool last = visited + 1 == promised;
            // Its tag, proven its own, says how much of it is the file: every
            // block but the last is full.
            if (tag.this_block != block || tag.sequence != visited || tag.valid_bytes > block_bytes || (!last && tag.valid_bytes != block_bytes)) {
                return Outcome::damaged;
            }
            // Joins the data parts of the pages and leaves out the other bytes each raw page
            // holds, so that the valid bytes lie in one run.
            for (std::size_t page = 0; page < pages; ++page) {
                std::copy_n(view.page(page).data().begin(), page_data_bytes,
                            data.begin() + std::ptrdiff_t(page * page_data_bytes));
            }
            // The WAVE header is made from the first block's content, so it can be written only
            // now, ahead of that block. Its bytes are not added to written, which is compared with
            // the player's own length below.
            if (k == 2 && type_ == media::type_pcm) {
                const auto wave = voice_wave_header(data, total_);
                if (wave && !write_all(destination, *wave)) return Outcome::write_failed;
            }
            if (!write_all(destination, std::span(data).first(tag.valid_bytes))) return Outcome::write_failed;
            written += tag.valid_bytes;
            ++visited;
            job_.progress.moved(written);
        }
        // The loop can also end because the list ran out, so the number of blocks is tested as
        // well as the length.
        const bool whole = visited == promised &&
                           media::length_as_promised(type_, header.file_length, written, block_bytes, promised);
        return whole ? Outcome::done : Outcome::damaged;
    }

    static bool write_all(const audio::FileView& destination, std::span<const std::uint8_t> bytes) {
        // A write that takes fewer bytes than given counts as failed.
        return destination.write(bytes) == bytes.size();
    }

    TransferJob& job_;
    FlashDevice& device_;
    media::FileType type_ = media::type_etc;
    std::uint32_t total_ = 0;
    std::uint32_t done_ = 0;
    std::uint32_t start_ms_ = 0;
    link::PlayerLink player_;
};

}  // namespace

std::string destination_for_player_name(const char* name) {
    const std::string last_part(audio::file_name_of(name));
    // An empty last part, "." and ".." name no file that could be created, so "unnamed" stands in
    // for them.
    return last_part.empty() || last_part == "." || last_part == ".." ? std::string("unnamed") : last_part;
}

std::optional<TransferJob> check_copy_from_player(TransferObserver& observer, std::uint32_t message,
                                                  FlashDevice* device, FileChoice choice,
                                                  std::uint16_t index_or_handle, const char* destination) {
    if (!begin_checks(device)) return std::nullopt;
    if (!media::get_media_info(*device)) {
        // Damage is the more exact reason and is kept; other failures are reported as a
        // communication error.
        if (device->last_error != media::media_damaged) device->last_error = ERR_COMMUNICATION;
        return std::nullopt;
    }
    std::uint16_t handle = index_or_handle;
    if (choice == FileChoice::by_index) {
        // Indexes start at 0: with 3 files, 2 passes and 3 is reported as not found.
        if (index_or_handle >= media::count_files(*device)) {
            device->last_error = ERR_FILE_NOT_FOUND;
            return std::nullopt;
        }
        handle = media::handle_by_index(*device, index_or_handle);
    }
    media::FileHeader header;
    if (media::read_file_header(*device, handle, header) == 0) {
        if (device->last_error != media::media_damaged) device->last_error = ERR_COMMUNICATION;
        return std::nullopt;
    }
    TransferJob job = new_job(observer, message, device, std::string(header.name, strnlen(header.name, sizeof header.name)),
                              header.file_length);
    job.file_handle = handle;
    job.destination_path = destination != nullptr ? std::string(destination).substr(0, max_path_length)
                                                  : destination_for_player_name(header.name);
    // The index is what TRANSFER_COMPLETE carries after success.
    job.file_index = media::index_of_handle(*device, handle);
    return job;
}

void run_copy_from_player(TransferJob& job) { CopyBack(job).run(); }

}  // namespace kesta::transfer
