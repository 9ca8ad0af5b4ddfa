/*
 * Writes one PC file to the player as a chain of blocks. The checks settle the file's type and
 * length, see that the map may be written and that enough pages are free, and put the request into
 * a job. The run reserves the blocks first, then writes the link block, the image block with the
 * file header and the data blocks in order, and the map last. A failure or a stop on the way
 * returns before the map is written, with the reason in the device's last error.
 */
#include "transfer/copy_to_player.h"

#include "audio/detection.h"
#include "audio/directory_search.h"
#include "audio/file_paths.h"
#include "audio/pc_file.h"
#include "copy/cancel_word.h"
#include "errors/error_stores.h"
#include "link/player_link.h"
#include "media/block_allocation.h"
#include "media/file_layout.h"
#include "media/file_table.h"
#include "media/media_info.h"
#include "media/memory_map.h"
#include "text/utf8.h"
#include "transfer/copy_figures.h"
#include "transfer/title_of_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kesta::transfer {
namespace {

using media::FileType;
using media::page_bytes;
using media::page_data_bytes;

constexpr std::size_t image_area_bytes = 16 * page_data_bytes;

// Entry k of the reserved list, which the device holds in the flash's order.
std::uint16_t list_entry(const FlashDevice& device, std::size_t k) {
    // An index past the list gives the end marker instead of reading outside the list.
    return k < device.block_list_length ? media::swap16(device.block_list[k]) : media::no_block;
}

class CopyRun {
public:
    // Members are set up in the order they are declared, and this depends on it: block_bytes_ and
    // player_ need device_, and pages_ needs player_.
    explicit CopyRun(TransferJob& job)
        : job_(job), device_(*job.device), block_bytes_(std::uint32_t{device_.pages_per_block} * page_data_bytes),
          player_(device_), pages_(player_.block_pages()) {}

    void run() {
        start_ms_ = player_.tick_ms();
        // Worked out again from the path, length and type, because the job does not carry the
        // block count or the audio start.
        figures_ = copy_figures(job_.source_path.c_str(), job_.source_length, job_.file_type, block_bytes_);
        name_ = std::string(audio::file_name_of(job_.source_path));
        job_.progress.begin_file(0);
        send_progress(job_, figures_.total, 0, player_.tick_ms() - start_ms_, name_.c_str());
        copy();
        // After a failure done_ still shows how far the copy came; after the last data block it
        // has been set to the total.
        send_progress(job_, figures_.total, done_, player_.tick_ms() - start_ms_, name_.c_str());
        send_complete(job_);
    }

private:
    void fail(std::int32_t error) { device_.last_error = error; }

    bool write(std::uint16_t block, std::span<const std::uint8_t> content) {
        return player_.write_block(block, content);
    }

    void copy() {
        // The count is compared with the list's capacity before the cast to 16 bits, which would
        // turn 70000 into 4464 and reserve far too few blocks.
        if (figures_.blocks > link::block_list_entries ||
            media::allocate_file_blocks(device_, static_cast<std::uint16_t>(figures_.blocks), job_.file_type) == 0) {
            return fail(ERR_COMMUNICATION);
        }
        // Must be settled before the first block is built: the link block, the file header and the
        // data tags all carry this code.
        voice_code_ = job_.file_type == media::type_pcm ? voice_quality_code(job_.source_path.c_str()) : 0;
        if (!write(list_entry(device_, 0), link_block())) return fail(ERR_COMMUNICATION);
        // The link block's number serves as the file's handle, and its index is asked for once
        // that block is on the player.
        job_.file_index = media::index_of_handle(device_, list_entry(device_, 0));
        if (!write(list_entry(device_, 1), image_block())) {
            std::fputs("image map write fail\n", stdout);
            return fail(ERR_COMMUNICATION);
        }
        // The source may have gone since the checks; then nothing reaches the map.
        audio::File source = audio::File::open(job_.source_path.c_str(), audio::OpenMode::read_shared);
        // Starting at the audio leaves an ID3v2 tag or a RIFF header out of the data blocks.
        if (!source.is_open() || !source.seek(figures_.audio_start, 0)) return fail(ERR_FILE_NOT_FOUND);
        for (std::size_t k = 2; k < figures_.blocks; ++k) {
            // A stop leaves the blocks written so far on the player, but the map is not written.
            if (const std::int32_t stop = copy::stop_requested(); stop != 0) return fail(stop);
            const std::uint32_t count = fill_data(source, k);
            // done_ moves before the write and job_.bytes_written after it, so the latter counts
            // just the blocks the player has taken.
            done_ += count;
            send_progress(job_, figures_.total, done_, player_.tick_ms() - start_ms_);
            job_.progress.moved(done_);
            tag_data_block(k, count);
            if (!write(list_entry(device_, k), block_)) return fail(ERR_COMMUNICATION);
            job_.bytes_written += count;
        }
        // The running count can pass the total, since an mp3's first block counts as full: a
        // 1000-byte mp3 without a tag has a total of 3048 but counts 16384 in a block of that
        // size. Setting it here makes the final report end on the total.
        done_ = figures_.total;
        if (!media::write_map(device_) && device_.last_error != media::media_damaged) fail(ERR_COMMUNICATION);
    }

    // Every block starts erased: 0xFF wherever no record goes.
    media::BlockView fresh_block() {
        // The view returned points into block_, as do the spans handed out by link_block() and
        // image_block(). The next call overwrites them, so a block must be written before another
        // is built.
        block_.assign(pages_ * page_bytes, 0xFF);
        return media::BlockView(block_);
    }

    std::span<const std::uint8_t> link_block() {
        const media::BlockView block = fresh_block();
        std::vector<std::uint16_t> list(device_.block_list_length);
        // list_entry() swaps the bytes of each entry, so the encoder receives plain numbers and
        // not the flash's order.
        for (std::size_t k = 0; k < list.size(); ++k) list[k] = list_entry(device_, k);
        media::encode_block_list(list, block);
        media::encode_link_spare(media::link_spare_for(job_.file_type, voice_code_, list_entry(device_, 1)), block);
        return block_;
    }

    std::span<const std::uint8_t> image_block() {
        const media::BlockView block = fresh_block();
        std::vector<std::uint8_t> images(image_area_bytes, 0xFF);
        std::uint16_t used = 0;
        const std::uint32_t counts = make_title_images(job_.source_path.c_str(), images, used);
        // Stops at whichever is smaller, the 16 pages of images or the block. Further pages of a
        // larger block stay 0xFF.
        for (std::size_t page = 0; page < 16 && page < pages_; ++page) {
            std::copy_n(images.begin() + std::ptrdiff_t(page * page_data_bytes), page_data_bytes,
                        block.page(page).data().begin());
        }
        media::FileHeader header;
        std::memcpy(header.type_text, media::type_text(job_.file_type), 3);
        header.voice_code = voice_code_;
        // The model matters because a Y35 counts one entry more than it has data blocks, and the
        // copy back takes that one off again.
        header.block_count = media::header_block_count(media_model(), figures_.blocks);
        header.link_block = list_entry(device_, 0);
        header.image_block = list_entry(device_, 1);
        header.first_data_block = list_entry(device_, 2);
        // One number carries two counts, the image bytes in the low half and the title lines in
        // the high half: 0x00020400 means 1024 bytes and 2 lines.
        header.image_bytes = static_cast<std::uint16_t>(counts);
        header.title_lines = static_cast<std::uint16_t>(counts >> 16);
        // The gap is counted because it is stored with the file. The source length is that of the
        // whole file, including a tag or RIFF header that is not copied.
        header.file_length = job_.source_length + (job_.file_type == media::type_mp3 ? mp3_gap_bytes : 0);
        const std::string name = player_file_name();
        // Relies on stored_name_of() to have cut the name to at most name_bytes - 1 bytes.
        std::memcpy(header.name, name.data(), name.size());
        media::encode_file_header(header, block);
        return block_;
    }

    media::MediaModel media_model() const {
        // Any model other than a Y35 is written as a Y25.
        return device_.media_model == media::media_model_y35 ? media::media_model_y35 : media::media_model_y25;
    }

    std::string player_file_name() const {
        // A voice recording is named without its extension: the player adds its own.
        return stored_name_of(job_.file_type == media::type_pcm ? audio::split_path(job_.player_name).base_name
                                                                 : audio::file_name_of(job_.player_name));
    }

    std::uint32_t fill_data(audio::File& source, std::size_t k) {
        // Whatever the source does not fill stays 0xFF, like erased flash.
        data_.assign(block_bytes_, 0xFF);
        if (k != 2 || job_.file_type != media::type_mp3) return static_cast<std::uint32_t>(source.read(data_));
        // An mp3's first block: its first frame header, a gap of zeros, the rest.
        source.read(std::span(data_).first(4));
        std::fill_n(data_.begin() + 4, mp3_gap_bytes, std::uint8_t{0});
        // With a block of 16384 bytes, 4 + 2048 are taken already and 14332 are left for the
        // source.
        source.read(std::span(data_).subspan(4 + mp3_gap_bytes));
        return block_bytes_;
    }

    void tag_data_block(std::size_t k, std::uint32_t count) {
        const media::BlockView block = fresh_block();
        // Spreads the data over the pages' data parts; the bytes beside them stay erased until the
        // tag is encoded into page 0.
        for (std::size_t page = 0; page < pages_; ++page) {
            std::copy_n(data_.begin() + std::ptrdiff_t(page * page_data_bytes), page_data_bytes,
                        block.page(page).data().begin());
        }
        const bool last = k + 1 == figures_.blocks;
        media::DataBlockTag tag;
        std::memcpy(tag.type_text, media::type_text(job_.file_type), 3);
        tag.voice_code = voice_code_;
        tag.sequence = static_cast<std::uint16_t>(k - 2);
        // The chain leaves out the image block: the first data block points back to the link
        // block. For the list 40, 41, 42, 43, block 42 has sequence 0, previous 40 and next 43,
        // while block 43 has previous 42 and the end marker as next.
        tag.previous_block = list_entry(device_, k == 2 ? 0 : k - 1);
        tag.this_block = list_entry(device_, k);
        tag.next_block = last ? media::no_block : list_entry(device_, k + 1);
        // Just the last block may state a shorter count. The copy back treats a short block
        // anywhere else as damage.
        tag.valid_bytes = static_cast<std::uint16_t>(last ? count : block_bytes_);
        tag.reserved = 0;
        media::encode_tag(tag, block.page(0));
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

std::optional<TransferJob> check_copy_to_player(TransferObserver& observer, std::uint32_t message,
                                                FlashDevice* device, const char* source_path,
                                                const char* player_name) {
    if (!begin_checks(device)) return std::nullopt;
    if (source_path == nullptr) {
        device->last_error = ERR_FILE_NOT_FOUND;
        return std::nullopt;
    }
    const audio::AudioKind kind = audio::detect_audio(source_path, true);
    const bool mpeg = kind >= audio::mpeg_layer_1 && kind <= audio::mpeg_layer_3;
    // A voice recording becomes type_pcm on a Y35 alone. Elsewhere it goes as type_etc, with voice
    // code 0 and its extension kept in the name. The range test above needs the three MPEG layers
    // to be neighbours in AudioKind.
    const media::FileType type = mpeg ? media::type_mp3
                                 : (kind == audio::voice_recording && device->media_model == media::media_model_y35)
                                     ? media::type_pcm
                                     : media::type_etc;
    const std::uint32_t length = audio::length_of_first_entry(source_path);
    // An empty source is refused here too, and reported as not found.
    if (length == 0) {
        device->last_error = ERR_FILE_NOT_FOUND;
        return std::nullopt;
    }
    if (!media::get_media_info(*device)) {
        if (device->last_error != media::media_damaged) device->last_error = ERR_COMMUNICATION;
        return std::nullopt;
    }
    // A map that claims blocks the chips do not have would take the file
    // into blocks that do not exist.
    if (!media::map_may_be_written(*device)) return std::nullopt;
    const std::uint32_t block_bytes = std::uint32_t{device->pages_per_block} * page_data_bytes;
    const CopyFigures figures = copy_figures(source_path, length, type, block_bytes);
    // The file is charged in whole blocks, link and image included: 5 blocks of 32 pages need 160
    // free pages, and exactly 160 are enough. The product is 64 bits wide so that it cannot wrap.
    if (media::free_pages(*device) < std::uint64_t{figures.blocks} * device->pages_per_block) {
        device->last_error = ERR_PLAYER_MEMORY_FULL;
        return std::nullopt;
    }
    TransferJob job = new_job(observer, message, device, std::string(audio::file_name_of(source_path)), figures.total);
    job.file_type = type;
    job.source_length = length;
    job.source_path = std::string(source_path).substr(0, max_path_length);
    job.player_name = std::string(player_name != nullptr ? player_name : source_path).substr(0, max_path_length);
    return job;
}

void run_copy_to_player(TransferJob& job) { CopyRun(job).run(); }

// Makes a name fit for the player: broken UTF-8 becomes "_", so "a", a stray 0xFF and "b" give
// "a_b", and the result is then cut to length.
std::string stored_name_of(std::string_view name) {
    std::string text;
    for (std::size_t at = 0; at < name.size();) {
        const platform::text::Utf8Char c = platform::text::decode_utf8(name, at);
        // The decoder gives the replacement character for broken bytes, but a name may also hold
        // that character itself. Comparing with its proper encoding, EF BF BD, tells the two apart
        // and keeps the real one.
        const bool broken = c.code == platform::text::replacement_character &&
                            name.substr(at, c.length) != "\xEF\xBF\xBD";
        text += broken ? std::string_view("_") : name.substr(at, c.length);
        at += c.length;
    }
    // Cuts between characters, not inside one, and leaves one byte of the name field free.
    return std::string(platform::text::utf8_prefix(text, media::name_bytes - 1));
}

}  // namespace kesta::transfer
