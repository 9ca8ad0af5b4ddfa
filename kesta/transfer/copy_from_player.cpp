#include "transfer/copy_from_player.h"

#include "audio/file_paths.h"
#include "audio/pc_file.h"
#include "errors/error_stores.h"
#include "link/break_request.h"
#include "link/transfer.h"
#include "media/file_header.h"
#include "media/file_table.h"
#include "media/media_info.h"
#include "media/memory_map.h"
#include "port/port_backend.h"
#include "transfer/voice_wave.h"

#include <algorithm>
#include <vector>

namespace kesta::transfer {
namespace {

using link::page_bytes;
using link::page_data_bytes;

class CopyBack {
public:
    explicit CopyBack(TransferJob& job) : job_(job), device_(*job.device) {}

    void run() {
        media::FileHeader header;
        if (media::read_file_header(device_, job_.file_handle, header) == 0) {
            device_.last_error = ERR_COMMUNICATION;
            send_complete(job_);
            return;
        }
        const char type = static_cast<char>(media::type_of_text(header.type_text));
        total_ = header.file_length;
        job_.observer->total_known(total_);
        start_ms_ = port::clock().tick_ms();
        send_progress(job_, total_, 0, start_ms_);
        if (type == 'p') job_.destination_path = (job_.destination_path + ".WAV").substr(0, max_path_length);
        copy(header, type == 'p');
        send_progress(job_, total_, done_, start_ms_);
        send_complete(job_);
    }

private:
    void copy(const media::FileHeader& header, bool voice) {
        audio::File destination = audio::File::open(job_.destination_path.c_str(), audio::OpenMode::create_exclusive);
        if (!destination.is_open()) {
            device_.last_error = ERR_FILE_NOT_FOUND;
            return;
        }
        const std::uint16_t entries = media::read_block_list(device_, header);
        if (entries == 0) {
            device_.last_error = ERR_COMMUNICATION;
            return;
        }
        const std::uint32_t pages = link::block_pages(device_);
        const std::uint32_t block_bytes = pages * page_data_bytes;
        link::Channel channel = link::channel_for(device_);
        std::vector<std::uint8_t> data(block_bytes);
        for (std::size_t k = 2; k < entries; ++k) {
            const std::uint16_t block = device_.block_list[k];
            // A Y35's list is one entry longer than its blocks: the end marker
            // is not a block to read, and neither is anything outside the map.
            if (block == media::no_block || media::entry_of(device_, block) < 0) break;
            if (link::pending_break() != 0) {
                device_.last_error = link::pending_break();
                return;
            }
            done_ = static_cast<std::uint32_t>(k * block_bytes);
            const std::uint32_t percent = total_ == 0 ? 100 : static_cast<std::uint32_t>(std::uint64_t{done_} * 100 / total_);
            if (percent % 5 == 0) send_progress(job_, total_, done_, start_ms_);
            const std::span<std::uint8_t> raw(device_.block_buffer, pages * page_bytes);
            if (!link::read_block(channel, block, pages, raw, static_cast<std::uint16_t>(device_.read_delay))) {
                job_.observer->warn("Not connected to the player!", "Warning");
                device_.last_error = ERR_COMMUNICATION;
                return;
            }
            for (std::size_t page = 0; page < pages; ++page) {
                std::copy_n(raw.begin() + std::ptrdiff_t(page * page_bytes), page_data_bytes,
                            data.begin() + std::ptrdiff_t(page * page_data_bytes));
            }
            if (k == 2 && voice) {
                if (const auto wave = voice_wave_header(data, total_); wave && !write_all(destination, *wave)) return;
            }
            const std::uint16_t valid = media::read_be16(raw.data() + page_data_bytes + 12);
            if (!write_all(destination, std::span(data).first(std::min<std::uint32_t>(valid, block_bytes)))) return;
        }
    }

    // A full disk or a file-size limit takes only part of a write; the copy
    // then fails instead of leaving a short file that looks complete.
    bool write_all(const audio::FileView& destination, std::span<const std::uint8_t> bytes) {
        if (destination.write(bytes) == bytes.size()) return true;
        device_.last_error = ERR_CRITICAL;
        return false;
    }

    TransferJob& job_;
    FlashDevice& device_;
    std::uint32_t total_ = 0;
    std::uint32_t done_ = 0;
    std::uint32_t start_ms_ = 0;
};

}  // namespace

std::string destination_for_player_name(const char* name) {
    const std::string last_part(audio::file_name_of(name));
    return last_part.empty() || last_part == "." || last_part == ".." ? std::string("unnamed") : last_part;
}

bool check_copy_from_player(TransferObserver& observer, std::uint32_t message, FlashDevice* device,
                            FileChoice choice, std::uint16_t index_or_handle, const char* destination) {
    if (!begin_checks(device)) return false;
    if (!media::get_media_info(*device)) {
        device->last_error = ERR_COMMUNICATION;
        return false;
    }
    std::uint16_t handle = index_or_handle;
    if (choice == FileChoice::by_index) {
        if (index_or_handle >= media::count_files(*device)) {
            device->last_error = ERR_FILE_NOT_FOUND;
            return false;
        }
        handle = media::handle_by_index(*device, index_or_handle);
    }
    FileInfo info;
    if (Y25_GetFileInfoFromHandle(device, handle, &info) == 0) {
        device->last_error = ERR_COMMUNICATION;
        return false;
    }
    TransferJob& job = new_job(observer, message, device);
    job.file_handle = handle;
    job.destination_path = destination != nullptr ? std::string(destination).substr(0, max_path_length)
                                                  : destination_for_player_name(info.name);
    // The index is what TRANSFER_COMPLETE carries after success.
    job.file_index = media::index_of_handle(*device, handle);
    return true;
}

void run_copy_from_player(TransferJob& job) { CopyBack(job).run(); }

}  // namespace kesta::transfer
