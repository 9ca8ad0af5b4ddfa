#include "audio/id3v1_file.h"

#include "audio/id3v1_tag.h"

#include <optional>

namespace kesta::audio {

namespace {

// The last 128 bytes of a file of `size` bytes; nothing when it is shorter or
// they cannot be read.
std::optional<Id3v1Block> last_block(FileView file, std::uint64_t size) {
    Id3v1Block block{};
    if (size < id3v1_bytes || file.read_at(size - id3v1_bytes, block) != block.size()) return std::nullopt;
    return block;
}

struct FileEnd {
    std::uint64_t size;
    bool tagged;
};

// The file's size and whether it ends in a tag. A file shorter than a tag
// holds none; nothing when the size or the last 128 bytes cannot be read.
std::optional<FileEnd> examine_end(FileView file) {
    const auto size = file.size();
    if (!size) return std::nullopt;
    if (*size < id3v1_bytes) return FileEnd{*size, false};
    const auto block = last_block(file, *size);
    if (!block) return std::nullopt;
    return FileEnd{*size, is_id3v1(*block)};
}

}  // namespace

Id3TagRecord read_id3v1(FileView file, std::uint64_t size) {
    const auto block = last_block(file, size);
    return parse_id3v1(block.value_or(Id3v1Block{}));
}

bool add_id3v1(const char* name, const Id3TagRecord& record) {
    const File file = File::open(name, OpenMode::read_write_existing);
    if (!file.is_open()) return false;
    const auto end = examine_end(file);
    if (!end) return false;
    const std::uint64_t position = end->tagged ? end->size - id3v1_bytes : end->size;
    return file.write_all_at(position, format_id3v1(record));
}

bool delete_id3v1(const char* name) {
    const File file = File::open(name, OpenMode::read_write_existing);
    if (!file.is_open()) return false;
    const auto end = examine_end(file);
    if (!end) return false;
    return !end->tagged || file.truncate(end->size - id3v1_bytes);
}

}  // namespace kesta::audio
