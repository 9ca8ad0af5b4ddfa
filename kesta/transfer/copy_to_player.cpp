#include "transfer/copy_to_player.h"

#include "audio/detection.h"
#include "audio/directory_search.h"
#include "audio/file_paths.h"
#include "audio/pc_file.h"
#include "errors/error_stores.h"
#include "link/break_request.h"
#include "link/player_link.h"
#include "media/block_allocation.h"
#include "media/file_layout.h"
#include "media/file_table.h"
#include "media/media_info.h"
#include "media/memory_map.h"
#include "port/port_backend.h"
#include "transfer/copy_figures.h"
#include "transfer/title_of_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kesta::transfer {
namespace {

using link::page_bytes;
using link::page_data_bytes;

constexpr std::size_t spare_bytes = page_bytes - page_data_bytes;
constexpr std::size_t image_area_bytes = 16 * page_data_bytes;

const char* upper_letters(char letter) { return letter == 'm' ? "MP3" : letter == 'p' ? "PCM" : "ETC"; }
const char* lower_letters(char letter) { return letter == 'm' ? "mp3" : letter == 'p' ? "pcm" : "etc"; }

std::uint16_t list_entry(const FlashDevice& device, std::size_t k) {
    return k < device.block_list_length ? media::swap16(device.block_list[k]) : media::no_block;
}

class CopyRun {
public:
    explicit CopyRun(TransferJob& job)
        : job_(job), device_(*job.device), block_bytes_(std::uint32_t{device_.pages_per_block} * page_data_bytes),
          player_(device_), pages_(player_.block_pages()) {}

    void run() {
        start_ms_ = port::clock().tick_ms();
        figures_ = copy_figures(job_.source_path.c_str(), job_.source_length, job_.type_letter, block_bytes_);
        name_ = std::string(audio::file_name_of(job_.source_path));
        send_progress(job_, figures_.total, 0, start_ms_, name_.c_str());
        copy();
        send_progress(job_, figures_.total, done_, start_ms_, name_.c_str());
        send_complete(job_);
    }

private:
    void fail(std::int32_t error) { device_.last_error = error; }

    bool write(std::uint16_t block, std::span<const std::uint8_t> content) {
        return player_.write_block(block, content);
    }

    void copy() {
        if (figures_.blocks > link::block_list_entries ||
            media::allocate_file_blocks(device_, static_cast<std::uint16_t>(figures_.blocks), job_.type_letter) == 0) {
            return fail(ERR_COMMUNICATION);
        }
        voice_code_ = job_.type_letter == 'p' ? voice_quality_code(job_.source_path.c_str()) : 0;
        if (!write(list_entry(device_, 0), link_block())) return fail(ERR_COMMUNICATION);
        job_.file_index = media::index_of_handle(device_, list_entry(device_, 0));
        if (!write(list_entry(device_, 1), image_block())) {
            std::fputs("image map write fail\n", stdout);
            return fail(ERR_COMMUNICATION);
        }
        // The source may have gone since the checks; then nothing reaches the map.
        audio::File source = audio::File::open(job_.source_path.c_str(), audio::OpenMode::read_shared);
        if (!source.is_open() || !source.seek(figures_.audio_start, 0)) return fail(ERR_FILE_NOT_FOUND);
        for (std::size_t k = 2; k < figures_.blocks; ++k) {
            if (link::pending_break() != 0) return fail(link::pending_break());
            const std::uint32_t count = fill_data(source, k);
            done_ += count;
            send_progress(job_, figures_.total, done_, start_ms_);
            tag_data_block(k, count);
            if (!write(list_entry(device_, k), block_)) return fail(ERR_COMMUNICATION);
            job_.bytes_written += count;
        }
        done_ = figures_.total;
        if (!media::write_map(device_)) fail(ERR_COMMUNICATION);
    }

    std::span<const std::uint8_t> link_block() {
        block_.assign(pages_ * page_bytes, 0xFF);
        const auto* list = reinterpret_cast<const std::uint8_t*>(device_.block_list);
        for (std::size_t page = 0; page < pages_; ++page) {
            std::memcpy(block_.data() + page * page_bytes, list + page * page_data_bytes, page_data_bytes);
        }
        std::uint8_t* spare = block_.data() + page_data_bytes;
        std::memcpy(spare, upper_letters(job_.type_letter), 3);
        spare[3] = voice_code_;
        media::write_be16(spare + 10, list_entry(device_, 1));
        for (std::size_t page = 1; page <= 3; ++page) std::memset(block_.data() + page * page_bytes + page_data_bytes + 8, 0, 8);
        return block_;
    }

    std::span<const std::uint8_t> image_block() {
        block_.assign(pages_ * page_bytes, 0xFF);
        std::vector<std::uint8_t> images(image_area_bytes, 0xFF);
        std::uint16_t used = 0;
        const std::uint32_t counts = make_title_images(job_.source_path.c_str(), images, used);
        for (std::size_t page = 0; page < 16 && page < pages_; ++page) {
            std::memcpy(block_.data() + page * page_bytes, images.data() + page * page_data_bytes, page_data_bytes);
        }
        std::vector<std::uint8_t> header(sizeof(media::FileHeader), 0xFF);
        std::memcpy(header.data(), lower_letters(job_.type_letter), 3);
        header[3] = voice_code_;
        const std::uint32_t blocks = figures_.blocks;
        const bool y35 = device_.media_model == 0x30;
        media::write_be16(header.data() + 4, static_cast<std::uint16_t>(y35 ? blocks - 1 : blocks - 2));
        media::write_be16(header.data() + 6, list_entry(device_, 0));
        media::write_be16(header.data() + 8, list_entry(device_, 1));
        media::write_be16(header.data() + 10, list_entry(device_, 2));
        media::write_be16(header.data() + 12, static_cast<std::uint16_t>(counts));
        media::write_be16(header.data() + 14, static_cast<std::uint16_t>(counts >> 16));
        const std::uint32_t length = job_.source_length + (job_.type_letter == 'm' ? mp3_gap_bytes : 0);
        for (int i = 0; i < 4; ++i) header[16 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
        const std::string name = player_file_name();
        std::memcpy(header.data() + 20, name.data(), name.size());
        header[20 + name.size()] = 0;
        for (std::size_t page = 0; page < pages_ && page * spare_bytes < header.size(); ++page) {
            const std::size_t at = page * spare_bytes;
            std::memcpy(block_.data() + page * page_bytes + page_data_bytes, header.data() + at,
                        std::min(spare_bytes, header.size() - at));
        }
        return block_;
    }

    std::string player_file_name() const {
        // A voice recording is named without its extension: the player adds its own.
        std::string name(job_.type_letter == 'p' ? audio::split_path(job_.player_name).base_name
                                                 : audio::file_name_of(job_.player_name));
        if (name.size() >= sizeof(media::FileHeader::name)) name.resize(sizeof(media::FileHeader::name) - 1);
        return name;
    }

    std::uint32_t fill_data(audio::File& source, std::size_t k) {
        data_.assign(block_bytes_, 0xFF);
        if (k != 2 || job_.type_letter != 'm') return static_cast<std::uint32_t>(source.read(data_));
        // An mp3's first block: its first frame header, a gap of zeros, the rest.
        source.read(std::span(data_).first(4));
        std::fill_n(data_.begin() + 4, mp3_gap_bytes, std::uint8_t{0});
        source.read(std::span(data_).subspan(4 + mp3_gap_bytes));
        return block_bytes_;
    }

    void tag_data_block(std::size_t k, std::uint32_t count) {
        block_.assign(pages_ * page_bytes, 0xFF);
        for (std::size_t page = 0; page < pages_; ++page) {
            std::memcpy(block_.data() + page * page_bytes, data_.data() + page * page_data_bytes, page_data_bytes);
        }
        std::uint8_t* tag = block_.data() + page_data_bytes;
        const bool last = k + 1 == figures_.blocks;
        std::memcpy(tag, lower_letters(job_.type_letter), 3);
        tag[3] = voice_code_;
        media::write_be16(tag + 4, static_cast<std::uint16_t>(k - 2));
        media::write_be16(tag + 6, list_entry(device_, k == 2 ? 0 : k - 1));
        media::write_be16(tag + 8, list_entry(device_, k));
        media::write_be16(tag + 10, last ? media::no_block : list_entry(device_, k + 1));
        media::write_be16(tag + 12, static_cast<std::uint16_t>(last ? count : block_bytes_));
        media::write_be16(tag + 14, 0);
    }

    TransferJob& job_;
    FlashDevice& device_;
    std::uint32_t block_bytes_;
    link::PlayerLink player_;
    std::uint32_t pages_;
    CopyFigures figures_;
    std::string name_;
    std::uint32_t start_ms_ = 0;
    std::uint32_t done_ = 0;
    std::uint8_t voice_code_ = 0;
    std::vector<std::uint8_t> block_;
    std::vector<std::uint8_t> data_;
};

}  // namespace

bool check_copy_to_player(TransferObserver& observer, std::uint32_t message, FlashDevice* device,
                          const char* source_path, const char* player_name) {
    if (!begin_checks(device)) return false;
    if (source_path == nullptr) {
        device->last_error = ERR_FILE_NOT_FOUND;
        return false;
    }
    const audio::AudioKind kind = audio::detect_audio(source_path, true);
    const bool mpeg = kind >= audio::mpeg_layer_1 && kind <= audio::mpeg_layer_3;
    const char letter = mpeg ? 'm' : (kind == audio::voice_recording && device->media_model == 0x30) ? 'p' : 'e';
    const std::uint32_t length = audio::length_of_first_entry(source_path);
    if (length == 0) {
        device->last_error = ERR_FILE_NOT_FOUND;
        return false;
    }
    if (!media::get_media_info(*device)) {
        device->last_error = ERR_COMMUNICATION;
        return false;
    }
    const std::uint32_t block_bytes = std::uint32_t{device->pages_per_block} * page_data_bytes;
    const CopyFigures figures = copy_figures(source_path, length, letter, block_bytes);
    if (media::free_pages(*device) < std::uint64_t{figures.blocks} * device->pages_per_block) {
        device->last_error = ERR_PLAYER_MEMORY_FULL;
        return false;
    }
    TransferJob& job = new_job(observer, message, device);
    job.type_letter = letter;
    job.source_length = length;
    job.source_path = std::string(source_path).substr(0, max_path_length);
    job.player_name = std::string(player_name != nullptr ? player_name : source_path).substr(0, max_path_length);
    return true;
}

void run_copy_to_player(TransferJob& job) { CopyRun(job).run(); }

}  // namespace kesta::transfer
