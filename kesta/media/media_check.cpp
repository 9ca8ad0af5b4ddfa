// check_media reads what the player holds exactly as the library's own
// operations read it (the same decoders, the same map) and holds each record
// against the others. Nothing read is trusted: a block list is taken only up
// to its end or the end of the link block, and a block is read only when the
// map describes it.
#include "media/media_check.h"

#include "link/player_link.h"
#include "media/file_header.h"
#include "media/file_layout.h"
#include "media/file_ownership.h"
#include "media/geometry.h"
#include "media/map_block.h"
#include "media/map_copies.h"
#include "media/memory_map.h"
#include "media/page_cache.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>

namespace kesta::media {
namespace {

std::string hex(std::uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

std::string mark_text(std::uint8_t mark) {
    if (mark > 0x20 && mark < 0x7F) return std::string("'") + char(mark) + "'";
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", mark);
    return text;
}

// Bytes from the flash as printable ASCII, anything else as \xNN.
std::string quoted(const char* bytes, std::size_t size) {
    std::string text = "\"";
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            text += bytes[i];
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text + "\"";
}

std::string quoted(const char (&bytes)[3]) { return quoted(bytes, 3); }

// A block the map describes, at or after `first` entry.
std::optional<std::size_t> described_entry(const FlashDevice& device, std::uint16_t block) {
    const int entry = entry_of(device, block);
    if (entry < 0 || static_cast<std::size_t>(entry) >= std::min<std::size_t>(device.entry_count, map_entries)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(entry);
}

// A file as the flash has it, faults and all.
struct FileView {
    std::uint16_t link_block = 0;
    FileType type = type_etc;
    bool link_read = false;
    std::vector<std::uint16_t> list;  // entries before the first 0xFFFF
    bool list_ends = true;            // false: no 0xFFFF in the whole link block
    LinkSpare spare;
    std::optional<FileHeader> header;                  // none when entry 1 names no block of the map
    std::size_t image_data_bytes = 0;                  // what the image block can hold
    std::vector<std::optional<DataBlockTag>> tags;     // one per data block; none for one off the map
};

// Reads of a file's records only: the list up to its end, the header's
// fields (the name is not checked) and each data block's tag in page 0's
// spare area. The data itself is not read.
class FileReader {
public:
    explicit FileReader(FlashDevice& device) : device_(device), pages_(link::block_pages(device)) {}

    FileView read(std::uint16_t link_block, FileType type) {
        FileView view;
        view.link_block = link_block;
        view.type = type;
        std::vector<std::uint8_t> link(std::size_t{pages_} * page_bytes);
        const std::uint32_t list_pages = read_list_pages(device_, link_block, link);
        view.link_read = list_pages != 0;
        if (!view.link_read) return view;
        const ConstBlockView link_view{std::span(link).first(std::size_t{list_pages} * page_bytes)};
        const std::size_t capacity = pages_ * page_data_bytes / 2;
        view.list_ends = false;
        for (std::size_t k = 0; k < capacity; ++k) {
            const std::uint16_t block = decode_block_list_entry(link_view, k);
            if (block == no_block) {
                view.list_ends = k < block_list_capacity(link_view);
                break;
            }
            view.list.push_back(block);
        }
        view.spare = decode_link_spare(link_view);
        if (view.list.size() >= 2 && described_entry(device_, view.list[1])) {
            std::vector<std::uint8_t> image(std::size_t{pages_} * page_bytes);
            const std::uint32_t image_pages = read_header_pages(device_, view.list[1], false, image);
            if (image_pages != 0) {
                view.header = decode_file_header(ConstBlockView(std::span(image).first(std::size_t{image_pages} * page_bytes)));
                view.image_data_bytes = std::size_t{pages_} * page_data_bytes;
            }
        }
        for (std::size_t k = 2; k < view.list.size(); ++k) {
            std::array<std::uint8_t, page_bytes> page{};
            const bool readable = described_entry(device_, view.list[k]) && read_record_pages(device_, view.list[k], 0, 1, page);
            view.tags.push_back(readable ? std::optional(decode_tag(ConstPageView(page))) : std::nullopt);
        }
        return view;
    }

private:
    FlashDevice& device_;
    std::uint32_t pages_;
};

// Every file of the map in entry order, as read.
std::vector<FileView> read_files(FlashDevice& device) {
    std::vector<FileView> files;
    FileReader reader(device);
    const std::size_t end = std::min<std::size_t>(device.entry_count, map_entries);
    for (std::size_t entry = first_file_entry; entry < end; ++entry) {
        const std::optional<FileType> type = type_of_link_mark(device.memory_map[entry]);
        if (type) files.push_back(reader.read(block_of(device, entry), *type));
    }
    return files;
}

// Page p of a copy holds marks no map holds, and the other copy does not
// hold them alike.
bool marks_disputed(ConstBlockView view, ConstBlockView other, bool other_read, std::size_t p, std::uint16_t code) {
    if (!other_read || p >= other.pages()) return judge_map_page(view.page(p), nullptr, p, code) == PageState::damaged;
    const ConstPageView same = other.page(p);
    return judge_map_page(view.page(p), &same, p, code) == PageState::damaged;
}

// One copy of the map against the chip the player carries: its pages in
// order with the media's code, none claiming blocks the chip lacks, marks a
// map holds (or the other copy holds alike).
void check_map_copy(FlashDevice& device, ConstBlockView view, ConstBlockView other, bool other_read,
                    const std::string& copy, std::vector<std::string>& faults) {
    const std::size_t chip_pages = chip_blocks(device) / 512;
    std::size_t last_coded = 0;
    for (std::size_t p = 0; p < map_area_pages && p < view.pages(); ++p) {
        if (find_geometry(chip_code_of(view.page(p))) != nullptr) last_coded = p + 1;
    }
    for (std::size_t p = 0; p < map_area_pages && p < view.pages(); ++p) {
        const std::string page = copy + " page " + std::to_string(p);
        const std::uint16_t code = chip_code_of(view.page(p));
        const auto data = view.page(p).data();
        if (find_geometry(code) == nullptr) {
            if (p < last_coded || data[0] != absent_fill || data[1] != absent_fill) {
                faults.push_back(page + " does not carry the chip code: the map ends early");
            }
        } else if (code != device.media_type) {
            faults.push_back(page + " carries chip code " + hex(code) + ", not the media's " + hex(device.media_type));
        } else if (p >= chip_pages) {
            faults.push_back(page + " carries the chip code but covers blocks the media lacks");
        } else if (marks_disputed(view, other, other_read, p, device.media_type)) {
            faults.push_back(page + " holds marks no map holds, and the other copy does not agree");
        }
    }
}

// Both copies of the map, and the map as loaded naming the map blocks.
bool check_map_block(FlashDevice& device, std::vector<std::string>& faults) {
    // Only the pages that can carry the map are looked at, in each copy: as
    // the open read them when the player's map pages still hold what it read.
    const std::uint32_t pages = std::min<std::uint32_t>(link::block_pages(device), map_area_pages);
    std::vector<std::uint8_t> map(std::size_t{pages} * page_bytes);
    std::vector<std::uint8_t> mirror(map.size());
    bool mirror_read = false;
    if (!read_map_areas(device, pages, map, mirror, mirror_read)) return false;
    const std::size_t before = faults.size();
    check_map_copy(device, ConstBlockView(map), ConstBlockView(mirror), mirror_read, "map", faults);
    if (!mirror_read) {
        faults.emplace_back("the map's mirror cannot be read");
    } else {
        check_map_copy(device, ConstBlockView(mirror), ConstBlockView(map), true, "mirror", faults);
        // Copies that differ without a page fault: one is behind the other.
        if (faults.size() == before && map != mirror) faults.emplace_back("the map's mirror differs from the map block");
    }
    if (!names_map_blocks(device)) faults.push_back("map entries 0 and 1 are not 'F' and 'B' (the map blocks)");
    return true;
}

class FileChecker {
public:
    explicit FileChecker(FlashDevice& device) : device_(device), owner_(map_entries) {}

    void check(const FileView& view) {
        claim(view.link_block, view);
        if (!view.link_read) return fault(view, "its link block cannot be read");
        if (!view.list_ends) return fault(view, "block list does not end within the link block");
        if (view.list.size() < 2) return fault(view, "block list names no image block");
        check_list(view);
        check_link_spare(view);
        if (view.header) check_header(view, *view.header);
        check_tags(view);
    }

    // The faults, with the blocks marked for files that no file lists and
    // those a file lists but cannot prove its own.
    std::vector<std::string> finish() {
        std::vector<bool> leaked(map_entries, false);
        for (std::uint16_t block : leaked_blocks(device_)) {
            if (const std::optional<std::size_t> entry = described_entry(device_, block)) leaked[*entry] = true;
        }
        const std::size_t end = std::min<std::size_t>(device_.entry_count, map_entries);
        for (std::size_t entry = first_file_entry; entry < end; ++entry) {
            const std::uint8_t mark = device_.memory_map[entry];
            const std::string block = "block " + hex(block_of(device_, entry));
            if (is_file_mark(mark) && leaked[entry]) {
                faults_.push_back(block + " is marked " + mark_text(mark) +
                                  " but holds no file: no link block, header or tags name it (phantom)");
            }
            if (!is_file_block_mark(mark)) continue;
            if (!owner_[entry]) {
                faults_.push_back(block + " is marked " + mark_text(mark) + " but is in no file's block list (orphan)");
            } else if (leaked[entry]) {
                faults_.push_back(block + " is marked " + mark_text(mark) + " and listed by file " + hex(*owner_[entry]) +
                                  ", but its records do not prove it that file's (leaked)");
            }
        }
        return std::move(faults_);
    }

private:
    void fault(const FileView& view, const std::string& what) {
        faults_.push_back("file " + hex(view.link_block) + ": " + what);
    }

    void expect(const FileView& view, const std::string& what, const std::string& found, const std::string& wanted,
                const std::string& why = "") {
        if (found != wanted) {
            fault(view, what + " is " + found + ", not " + wanted + (why.empty() ? "" : " (" + why + ")"));
        }
    }

    void claim(std::uint16_t block, const FileView& view) {
        const std::optional<std::size_t> entry = described_entry(device_, block);
        if (!entry) return;
        if (owner_[*entry] && *owner_[*entry] != view.link_block) {
            faults_.push_back("block " + hex(block) + " is in the block lists of file " + hex(*owner_[*entry]) +
                              " and file " + hex(view.link_block));
        } else {
            owner_[*entry] = view.link_block;
        }
    }

    void check_list(const FileView& view) {
        const std::vector<std::uint16_t>& list = view.list;
        expect(view, "block list entry 0", hex(list[0]), hex(view.link_block), "the link block");
        std::map<std::uint16_t, std::size_t> seen;
        std::set<std::uint16_t> looped;
        for (std::size_t k = 0; k < list.size(); ++k) {
            const std::uint16_t block = list[k];
            const auto [first, fresh] = seen.emplace(block, k);
            const std::string entry_text = "block list entry " + std::to_string(k) + " is " + hex(block);
            if (!fresh) {
                // Named once more is enough to say the chain loops; a list
                // full of one block says it once.
                if (looped.insert(block).second) {
                    fault(view, "block list names block " + hex(block) + " twice (entries " +
                                    std::to_string(first->second) + " and " + std::to_string(k) + "): its chain loops");
                }
                continue;
            }
            const std::optional<std::size_t> entry = described_entry(device_, block);
            if (!entry) {
                fault(view, entry_text + ", outside the media");
                continue;
            }
            if (*entry < first_file_entry) {
                fault(view, entry_text + ", a map block");
                continue;
            }
            const std::uint8_t mark = device_.memory_map[*entry];
            if (is_system_mark(mark)) {
                fault(view, entry_text + ", a system block marked " + mark_text(mark));
                continue;
            }
            const std::uint8_t wanted = k == 0 ? link_mark(view.type) : block_mark(view.type);
            if (mark != wanted) {
                fault(view, "block " + hex(block) + " (list entry " + std::to_string(k) + ") is marked " +
                                mark_text(mark) + ", not " + mark_text(wanted));
            }
            claim(block, view);
        }
    }

    void check_link_spare(const FileView& view) {
        const char* letters = link_type_letters(view.type);
        const char none[3] = {'\xFF', '\xFF', '\xFF'};
        expect(view, "link block type letters", quoted(view.spare.type_letters),
               quoted(letters != nullptr ? letters : none, 3));
        expect(view, "image block in the link block's spare bytes", hex(view.spare.image_block), hex(view.list[1]),
               "list entry 1");
    }

    void check_header(const FileView& view, const FileHeader& header) {
        const std::vector<std::uint16_t>& list = view.list;
        expect(view, "header type text", quoted(header.type_text), quoted(type_text(view.type), 3));
        expect(view, "header voice code", std::to_string(header.voice_code), std::to_string(view.spare.voice_code),
               "the link block's");
        expect(view, "header link block", hex(header.link_block), hex(recorded_link_block(view)));
        expect(view, "header image block", hex(header.image_block), hex(list[1]), "list entry 1");
        expect(view, "header first data block", hex(header.first_data_block),
               hex(list.size() > 2 ? list[2] : no_block), "list entry 2");
        const auto model = static_cast<MediaModel>(device_.media_model);
        expect(view, "header block count", std::to_string(header.block_count),
               std::to_string(header_block_count(model, static_cast<std::uint32_t>(list.size()))),
               std::to_string(list.size()) + " blocks on a " + (model == media_model_y35 ? "Y35" : "Y25"));
        if (header.image_bytes > view.image_data_bytes) {
            fault(view, "header title image bytes " + std::to_string(header.image_bytes) + " exceed the image block's " +
                            std::to_string(view.image_data_bytes));
        }
        check_length(view, header);
    }

    // The data blocks hold what the header's length promises, as a copy from
    // the player requires.
    void check_length(const FileView& view, const FileHeader& header) {
        const std::uint32_t block_bytes = link::block_pages(device_) * static_cast<std::uint32_t>(page_data_bytes);
        std::uint64_t held = 0;
        for (const std::optional<DataBlockTag>& tag : view.tags) {
            if (!tag || tag->valid_bytes == 0 || tag->valid_bytes > block_bytes) return;  // reported with the tag
            held += tag->valid_bytes;
        }
        if (!length_as_promised(view.type, header.file_length, held, block_bytes, view.tags.size())) {
            fault(view, "header length " + std::to_string(header.file_length) + " does not match the " +
                            std::to_string(held) + " bytes its data blocks hold");
        }
    }

    // Packing the link blocks, and relocating a renamed or re-rated file's,
    // moves a file's link block (down or up) without touching its header or
    // its first tag: both may then still name the block the file was written
    // at, as long as they name the same. A file without data blocks has no
    // tag, and its header alone tells where it was written: any block a file
    // could have been written at is taken.
    std::uint16_t recorded_link_block(const FileView& view) const {
        if (!view.header || view.header->link_block == view.link_block) return view.link_block;
        const std::uint16_t old_place = view.header->link_block;
        const bool confirmed = view.list.size() <= 2 ? is_file_block(old_place)
                                                     : !view.tags.empty() && view.tags[0] &&
                                                           view.tags[0]->previous_block == old_place;
        return confirmed ? old_place : view.link_block;
    }

    bool is_file_block(std::uint16_t block) const {
        const std::optional<std::size_t> entry = described_entry(device_, block);
        return entry && *entry >= first_file_entry && !is_system_mark(device_.memory_map[*entry]);
    }

    void check_tags(const FileView& view) {
        const std::size_t block_bytes = std::size_t{link::block_pages(device_)} * page_data_bytes;
        const std::size_t data_count = view.list.size() - 2;
        for (std::size_t k = 0; k < view.tags.size(); ++k) {
            if (!view.tags[k]) continue;  // its list entry is reported
            const DataBlockTag& tag = *view.tags[k];
            const std::uint16_t block = view.list[k + 2];
            const std::string at = "tag of data block " + hex(block) + " (list entry " + std::to_string(k + 2) + "): ";
            expect(view, at + "type text", quoted(tag.type_text), quoted(type_text(view.type), 3));
            expect(view, at + "voice code", std::to_string(tag.voice_code), std::to_string(view.spare.voice_code),
                   "the link block's");
            expect(view, at + "sequence", std::to_string(tag.sequence), std::to_string(k));
            expect(view, at + "previous block", hex(tag.previous_block),
                   hex(k == 0 ? recorded_link_block(view) : view.list[k + 1]));
            expect(view, at + "this block", hex(tag.this_block), hex(block));
            expect(view, at + "next block", hex(tag.next_block), hex(k + 1 < data_count ? view.list[k + 3] : no_block));
            expect(view, at + "reserved word", hex(tag.reserved), hex(0));
            if (k + 1 < data_count) {
                expect(view, at + "valid bytes", std::to_string(tag.valid_bytes), std::to_string(block_bytes),
                       "a full block");
            } else if (tag.valid_bytes == 0 || tag.valid_bytes > block_bytes) {
                fault(view, at + "valid bytes " + std::to_string(tag.valid_bytes) + " are not 1 to " +
                                std::to_string(block_bytes));
            }
        }
    }

    FlashDevice& device_;
    std::vector<std::optional<std::uint16_t>> owner_;  // per map entry: the file whose list names the block
    std::vector<std::string> faults_;
};

}  // namespace

std::optional<std::vector<std::string>> check_media(FlashDevice& device) {
    if (device.media_type == 0 || find_geometry(device.media_type) == nullptr || link::block_pages(device) == 0) {
        return std::vector<std::string>{"map page 0 does not carry a known chip code: the player's map cannot be read"};
    }
    std::vector<std::string> faults;
    if (!check_map_block(device, faults)) {
        device.last_error = ERR_COMMUNICATION;
        return std::nullopt;
    }
    if (device.map_pages == 0) return faults;
    FileChecker checker(device);
    for (const FileView& view : read_files(device)) checker.check(view);
    const std::vector<std::string> file_faults = checker.finish();
    faults.insert(faults.end(), file_faults.begin(), file_faults.end());
    return faults;
}

std::optional<std::vector<std::uint16_t>> unlisted_leaked_blocks(FlashDevice& device) {
    const std::vector<std::uint16_t> leaked = leaked_blocks(device);
    std::vector<bool> listed(map_entries, false);
    for (const FileView& view : read_files(device)) {
        if (!view.link_read) return std::nullopt;
        // A phantom's link block lists nothing of a file.
        if (std::find(leaked.begin(), leaked.end(), view.link_block) != leaked.end()) continue;
        if (const std::optional<std::size_t> entry = described_entry(device, view.link_block)) listed[*entry] = true;
        for (std::uint16_t block : view.list) {
            if (const std::optional<std::size_t> entry = described_entry(device, block)) listed[*entry] = true;
        }
    }
    std::vector<std::uint16_t> unlisted;
    for (std::uint16_t block : leaked) {
        const std::optional<std::size_t> entry = described_entry(device, block);
        if (entry && !listed[*entry]) unlisted.push_back(block);
    }
    return unlisted;
}

}  // namespace kesta::media
