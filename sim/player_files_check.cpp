// check_files: reads every file as list_files finds it and holds each part
// against the others and against the map. Nothing read is trusted: block
// lists are taken only up to their end or the end of the link block, and a
// block is looked at only when the map describes it.

#include "block_text.h"
#include "media_map.h"
#include "player_files.h"

#include <cstdio>
#include <map>
#include <string_view>

namespace sim {
namespace {

// Map marks that no file's block list may reach. check_list reports such a block, and
// is_file_block refuses it as a place a file was once written at.
constexpr std::string_view system_marks = "FBLWS";

// A printable mark other than a space is shown quoted, so 0x45 gives 'E'; the rest come out in
// hex, so 0xFF gives 0xFF.
std::string mark_text(std::uint8_t mark) {
    if (mark > 0x20 && mark < 0x7F) return std::string("'") + char(mark) + "'";
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", mark);
    return text;
}

// Different bytes always give different text, because the quote and the backslash are escaped too.
// expect can therefore compare the quoted texts as if they were the bytes themselves.
std::string quoted(const std::string& bytes) {
    std::string text = "\"";
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            text += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text + "\"";
}

std::string where(std::uint16_t block, std::size_t entry) {
    return "block " + block_hex(block) + " (list entry " + std::to_string(entry) + ")";
}

// Call check once for each file and then finish, which can tell orphans only after every file has
// claimed its blocks. The map is read once, in the constructor, so the flash must not change while
// a checker is in use.
class FileChecker {
public:
    explicit FileChecker(NandStore& store)
        : kind_(store.layout().kind),
          block_data_bytes_(std::size_t{store.pages_per_block()} * page_data_bytes),
          map_(read_media_map(store)),
          owner_(map_.marks.size()) {}

    // The type is looked up without a null test: the view must carry a type letter that
    // block_mark_type knows, as the views of list_files do by taking it from the map.
    void check(const PlayerFileView& view) {
        const FileType& type = *block_mark_type(static_cast<std::uint8_t>(view.file.type));
        // Claimed before the early returns, so that a file with a broken list does not have its
        // link block reported as an orphan as well.
        claim(view.file.link_block, view);
        if (!view.list_ends) return fault(view, "block list does not end within the link block");
        // check_link_spare and check_header read list entry 1 without asking, so a shorter list
        // must not get past this point.
        if (view.block_list.size() < 2) return fault(view, "block list names no image block");
        check_list(view, type);
        check_link_spare(view, type);
        if (view.header) check_header(view, type, *view.header);
        check_tags(view, type);
    }

    // Faults found, with the blocks marked for files that no file lists.
    std::vector<std::string> finish() {
        // A block marked for a file type but claimed by nobody is an orphan. The blocks of a file
        // whose list was given up early show up here too, unless another file lists them.
        for (std::size_t entry = first_file_entry; entry < map_.marks.size(); ++entry) {
            if (block_mark_type(map_.marks[entry]) != nullptr && !owner_[entry]) {
                faults_.push_back("block " + block_hex(map_.block_of(entry)) + " is marked " + mark_text(map_.marks[entry]) +
                                  " but is in no file's block list (orphan)");
            }
        }
        // Empties the checker's fault list, so this is the last call on it.
        return std::move(faults_);
    }

private:
    void fault(const PlayerFileView& view, const std::string& what) {
        faults_.push_back("file " + block_hex(view.file.link_block) + ": " + what);
    }

    // `why` says where the wanted value comes from.
    void expect(const PlayerFileView& view, const std::string& what, const std::string& found,
                const std::string& wanted, const std::string& why = "") {
        // Both values arrive as text already, so the fault line shows exactly what was compared.
        if (found != wanted)
            fault(view, what + " is " + found + ", not " + wanted + (why.empty() ? "" : " (" + why + ")"));
    }

    // The block must be on the media, since its map entry is used without a test; check_list calls
    // this only after it has found the entry.
    void claim(std::uint16_t block, const PlayerFileView& view) {
        const std::size_t entry = *map_.entry_of(block);
        // A second claim by the same file is no fault: check claims the link block and check_list
        // claims it again as entry 0. The first owner is kept, so a third file is reported against
        // the first one.
        if (owner_[entry] && *owner_[entry] != view.file.link_block) {
            faults_.push_back("block " + block_hex(block) + " is in the block lists of file " + block_hex(*owner_[entry]) +
                              " and file " + block_hex(view.file.link_block));
        } else {
            owner_[entry] = view.file.link_block;
        }
    }

    // Reports at most one fault per entry here, apart from entry 0's comparison with the link
    // block and a clash of owners. An entry that cannot be a file block is skipped before it is
    // claimed.
    void check_list(const PlayerFileView& view, const FileType& type) {
        const std::vector<std::uint16_t>& list = view.block_list;
        expect(view, "block list entry 0", block_hex(list[0]), block_hex(view.file.link_block), "the link block");
        std::map<std::uint16_t, std::size_t> seen;
        for (std::size_t k = 0; k < list.size(); ++k) {
            const std::uint16_t block = list[k];
            // emplace leaves an existing element alone, so on a repeat `first` still holds the
            // earlier index. In a list A, B, C, B the fault names entries 1 and 3.
            const auto [first, fresh] = seen.emplace(block, k);
            if (!fresh) {
                fault(view, "block list names block " + block_hex(block) + " twice (entries " +
                                std::to_string(first->second) + " and " + std::to_string(k) + "): its chain loops");
                continue;
            }
            // This has to come before any use of the marks: a block off the media has no map entry
            // to index with.
            const std::optional<std::size_t> entry = map_.entry_of(block);
            if (!entry) {
                fault(view, "block list entry " + std::to_string(k) + " is " + block_hex(block) + ", outside the media");
                continue;
            }
            if (*entry < first_file_entry) {
                fault(view, "block list entry " + std::to_string(k) + " is " + block_hex(block) + ", a map block");
                continue;
            }
            const std::uint8_t mark = map_.marks[*entry];
            if (system_marks.find(char(mark)) != std::string_view::npos) {
                fault(view, "block list entry " + std::to_string(k) + " is " + block_hex(block) + ", a system block marked " +
                                mark_text(mark));
                continue;
            }
            // Entry 0 is the link block and carries the upper-case mark; all later entries, the
            // image block included, carry the lower-case letter.
            const std::uint8_t wanted = static_cast<std::uint8_t>(k == 0 ? type.link_mark : type.letter);
            if (mark != wanted)
                fault(view, where(block, k) + " is marked " + mark_text(mark) + ", not " + mark_text(wanted));
            // A block with the wrong mark is claimed all the same, so that it is not reported a
            // second time as an orphan.
            claim(block, view);
        }
    }

    void check_link_spare(const PlayerFileView& view, const FileType& type) {
        // A type without link letters is expected to leave these three bytes at 0xFF, as erased
        // flash reads.
        const std::string letters = type.link_letters != nullptr ? type.link_letters : std::string(3, '\xFF');
        expect(view, "link block type letters", quoted(view.link_type_letters), quoted(letters));
        expect(view, "image block in the link block's spare bytes", block_hex(view.link_image_block), block_hex(view.block_list[1]),
               "list entry 1");
    }

    void check_header(const PlayerFileView& view, const FileType& type, const FileHeader& header) {
        const std::vector<std::uint16_t>& list = view.block_list;
        expect(view, "header type text", quoted(header.type_text), quoted(type.text));
        // The link block's voice code is the reference for the header and for every tag, so a
        // change made there alone brings a fault for each of them.
        expect(view, "header voice code", std::to_string(header.voice_code), std::to_string(view.link_voice_code),
               "the link block's");
        expect(view, "header link block", block_hex(header.link_block), block_hex(recorded_link_block(view)));
        expect(view, "header image block", block_hex(header.image_block), block_hex(list[1]), "list entry 1");
        // A file with empty content lists only its link and image blocks, and its header must then
        // name no_block.
        expect(view, "header first data block", block_hex(header.first_data_block), block_hex(list.size() > 2 ? list[2] : no_block),
               "list entry 2");
        expect(view, "header block count", std::to_string(header.block_count),
               std::to_string(header_block_count(kind_, list.size())),
               std::to_string(list.size()) + " blocks on a " + kind_name(kind_));
    }

    // Packing the link blocks, and relocating a renamed or re-rated file's,
    // moves a file's link block (down or up) without touching its header or
    // its first tag: both may then still name the block the file was written
    // at, as long as they name the same. A file without data blocks has no
    // tag, and its header alone tells where it was written: any block a file
    // could have been written at is taken.
    std::uint16_t recorded_link_block(const PlayerFileView& view) const {
        // Without a header there is nothing to confirm an older place, so the first tag is held
        // against the present link block.
        if (!view.header || view.header->link_block == view.file.link_block) return view.file.link_block;
        const std::uint16_t old_place = view.header->link_block;
        // Say a file now linked at 0x0102 was written at 0x0105. If header and first tag both name
        // 0x0105, that is the wanted value and neither is a fault. If the tag names 0x0107, the
        // wanted value falls back to 0x0102 and both are reported.
        const bool confirmed = view.file.data_blocks.empty() ? is_file_block(old_place)
                                                             : !view.tags.empty() && view.tags[0] &&
                                                                   view.tags[0]->previous_block == old_place;
        return confirmed ? old_place : view.file.link_block;
    }

    bool is_file_block(std::uint16_t block) const {
        const std::optional<std::size_t> entry = map_.entry_of(block);
        // The mark need not belong to a file type; being none of the system marks is enough.
        return entry && *entry >= first_file_entry &&
               system_marks.find(char(map_.marks[*entry])) == std::string_view::npos;
    }

    void check_tags(const PlayerFileView& view, const FileType& type) {
        const std::vector<std::uint16_t>& data = view.file.data_blocks;
        for (std::size_t k = 0; k < data.size() && k < view.tags.size(); ++k) {
            if (!view.tags[k]) continue;  // its list entry is reported
            const DataBlockTag& tag = *view.tags[k];
            // Data block k is list entry k + 2, after the link and image blocks.
            const std::string at = "tag of data " + where(data[k], k + 2) + ": ";
            expect(view, at + "type text", quoted(tag.type_text), quoted(type.text));
            expect(view, at + "voice code", std::to_string(tag.voice_code), std::to_string(view.link_voice_code),
                   "the link block's");
            expect(view, at + "sequence", std::to_string(tag.sequence), std::to_string(k));
            // The tags form a chain in both directions. For data blocks A, B, C the previous
            // blocks are the link block, A, B and the next blocks are B, C, no_block.
            expect(view, at + "previous block", block_hex(tag.previous_block),
                   block_hex(k == 0 ? recorded_link_block(view) : data[k - 1]));
            expect(view, at + "this block", block_hex(tag.this_block), block_hex(data[k]));
            expect(view, at + "next block", block_hex(tag.next_block), block_hex(k + 1 < data.size() ? data[k + 1] : no_block));
            expect(view, at + "reserved word", block_hex(tag.reserved), block_hex(0));
            // Only the last data block may be partly filled, and it may not be empty. If a block
            // holds 16384 bytes, a content of 40000 bytes needs tags of 16384, 16384 and 7232.
            if (k + 1 < data.size()) {
                expect(view, at + "valid bytes", std::to_string(tag.valid_bytes), std::to_string(block_data_bytes_),
                       "a full block");
            } else if (tag.valid_bytes == 0 || tag.valid_bytes > block_data_bytes_) {
                fault(view, at + "valid bytes " + std::to_string(tag.valid_bytes) + " are not 1 to " +
                                std::to_string(block_data_bytes_));
            }
        }
    }

    PlayerKind kind_;
    std::size_t block_data_bytes_;
    MediaMap map_;
    std::vector<std::optional<std::uint16_t>> owner_;  // per map entry: the file that lists the block
    std::vector<std::string> faults_;
};

}  // namespace

std::vector<std::string> check_files(NandStore& store) {
    // The map's own faults come first in the result, then those of the files in map order, then
    // the orphans.
    std::vector<std::string> faults = check_media_map(store);
    FileChecker checker(store);
    for (const PlayerFileView& view : list_files(store)) checker.check(view);
    const std::vector<std::string> file_faults = checker.finish();
    faults.insert(faults.end(), file_faults.begin(), file_faults.end());
    return faults;
}

}  // namespace sim
