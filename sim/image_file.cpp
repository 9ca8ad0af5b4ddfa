/*
 * Keeps a player image in one file, reached by positioned reads and writes on a descriptor that
 * the ImageFile owns until it is destroyed. Creating validates the layout, writes the encoded
 * header and stretches the file to its full size; opening decodes and checks the header and
 * compares the file size before an object exists. From then on a block number becomes a file
 * offset through the stored layout, and the bytes are inverted on the way in and out. The same
 * validation guards both paths, so encoding and block access can rely on its limits.
 */
#include "image_file.h"

#include "block_text.h"
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace sim {
namespace {

constexpr char magic[8] = {'K', 'E', 'S', 'T', 'A', 'I', 'M', 'G'};
constexpr std::size_t max_ranges = 16;
constexpr std::size_t max_bad_blocks = 1024;
// Sixteen ranges of 8 bytes end at byte 160, before the bad block list at 256.
constexpr std::size_t ranges_offset = 32;
// 1024 block numbers of 2 bytes end at byte 2304, well before the checksum at 4092. Raising either
// limit means checking these areas again.
constexpr std::size_t bad_offset = 256;
constexpr std::size_t crc_offset = ImageFile::header_size - 4;

using Header = std::array<std::uint8_t, ImageFile::header_size>;

// Numbers are built byte by byte, so the file is the same whatever the byte order of the host.
void put16(Header& h, std::size_t at, std::uint16_t v) {
    h[at] = static_cast<std::uint8_t>(v);
    h[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Header& h, std::size_t at, std::uint32_t v) {
    put16(h, at, static_cast<std::uint16_t>(v));
    put16(h, at + 2, static_cast<std::uint16_t>(v >> 16));
}
std::uint16_t get16(const Header& h, std::size_t at) {
    return static_cast<std::uint16_t>(h[at] | (h[at + 1] << 8));
}
std::uint32_t get32(const Header& h, std::size_t at) {
    return get16(h, at) | (std::uint32_t{get16(h, at + 2)} << 16);
}

// Covers the bytes before the checksum field, so the stored checksum is not part of its own input.
std::uint32_t header_crc(const Header& h) {
    return static_cast<std::uint32_t>(crc32(0L, h.data(), static_cast<uInt>(crc_offset)));
}

// The layout must have passed validate(): the loops below do not check that the ranges and bad
// blocks fit their areas.
Header encode(const ImageLayout& layout) {
    // Zeroed first, so that unused header bytes have a fixed value under the checksum.
    Header h{};
    std::memcpy(h.data(), magic, sizeof magic);
    put32(h, 8, ImageFile::version);
    put32(h, 12, static_cast<std::uint32_t>(layout.kind));
    put16(h, 16, layout.page_size);
    put16(h, 18, layout.pages_per_block);
    put16(h, 20, layout.chip_code);
    put16(h, 22, layout.media_base);
    put16(h, 24, static_cast<std::uint16_t>(layout.ranges.size()));
    put16(h, 26, static_cast<std::uint16_t>(layout.bad_blocks.size()));
    put16(h, 28, layout.station_version);
    std::size_t at = ranges_offset;
    for (const BlockRange& range : layout.ranges) {
        // Each range takes 8 bytes: the first block in two, two left zero, and the count in four,
        // because 65536 does not fit 16 bits.
        put16(h, at, range.first);
        put32(h, at + 4, range.count);
        at += 8;
    }
    at = bad_offset;
    for (std::uint16_t block : layout.bad_blocks) {
        put16(h, at, block);
        at += 2;
    }
    // Has to come last, since a field written later would no longer match the checksum.
    put32(h, crc_offset, header_crc(h));
    return h;
}

// The order of the checks decides the message: a foreign file fails on the magic and another
// version on its number, before the checksum is looked at.
ImageLayout decode(const Header& h, const std::string& path) {
    if (std::memcmp(h.data(), magic, sizeof magic) != 0) {
        throw ImageError(path + " is not a Kesta player image");
    }
    if (get32(h, 8) != ImageFile::version) {
        throw ImageError(path + ": unsupported image version " + std::to_string(get32(h, 8)) +
                         " (this build reads version " + std::to_string(ImageFile::version) + ")");
    }
    if (get32(h, crc_offset) != header_crc(h)) {
        throw ImageError(path + ": image header is corrupt (checksum mismatch)");
    }
    ImageLayout layout;
    const std::uint32_t kind = get32(h, 12);
    // The number is tested before the cast, so layout.kind is always one of the named kinds.
    if (kind != static_cast<std::uint32_t>(PlayerKind::y25) &&
        kind != static_cast<std::uint32_t>(PlayerKind::y35) && kind != static_cast<std::uint32_t>(PlayerKind::legacy)) {
        throw ImageError(path + ": unknown player kind " + std::to_string(kind));
    }
    layout.kind = static_cast<PlayerKind>(kind);
    layout.page_size = get16(h, 16);
    layout.pages_per_block = get16(h, 18);
    layout.chip_code = get16(h, 20);
    layout.media_base = get16(h, 22);
    layout.station_version = get16(h, 28);
    const std::size_t range_count = get16(h, 24);
    const std::size_t bad_count = get16(h, 26);
    // Both counts are bounded before they drive the loops, which keeps the reads inside the
    // header: the last possible bad block sits at 256 + 2 * 1023 = 2302.
    if (range_count > max_ranges || bad_count > max_bad_blocks) {
        throw ImageError(path + ": image header is corrupt (too many ranges or bad blocks)");
    }
    for (std::size_t i = 0; i < range_count; ++i) {
        layout.ranges.push_back({get16(h, ranges_offset + 8 * i), get32(h, ranges_offset + 8 * i + 4)});
    }
    for (std::size_t i = 0; i < bad_count; ++i) layout.bad_blocks.insert(get16(h, bad_offset + 2 * i));
    // The messages of validate() do not know the file, so its path is put in front.
    try {
        layout.validate();
    } catch (const ImageError& e) {
        throw ImageError(path + ": " + e.what());
    }
    return layout;
}

// Reads errno, so it must be called before another system call can change it.
std::string system_error(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// A write may take fewer bytes than asked for, so the loop goes on from where it stopped. The
// offset is passed explicitly and the descriptor's own position is not used.
void write_all(int fd, const void* data, std::size_t size, off_t offset, const std::string& path) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, offset);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 counts as a failure too; retrying it could loop forever.
        if (n <= 0) throw ImageError(system_error("cannot write", path));
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
}

void read_all(int fd, void* data, std::size_t size, off_t offset, const std::string& path) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(fd, bytes, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ImageError(system_error("cannot read", path));
        // Zero bytes mean the end of the file came before the requested size was read.
        if (n == 0) throw ImageError(path + ": image is truncated");
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
}

}  // namespace

const char* kind_name(PlayerKind kind) {
    switch (kind) {
        case PlayerKind::y25: return "y25";
        case PlayerKind::y35: return "y35";
        case PlayerKind::legacy: return "legacy";
    }
    // Reached only for a number cast to PlayerKind that is none of its values.
    return "unknown";
}

bool ImageLayout::contains(std::uint16_t block) const {
    return std::any_of(ranges.begin(), ranges.end(),
                       [block](const BlockRange& r) { return r.contains(block); });
}

// Adds up the full size of every range stored before the one that holds the block. With ranges 0+8
// and 0x3000+2048 and blocks of 16896 bytes, block 0x3002 lies at 4096 + (8 + 2) * 16896 = 173056.
std::uint64_t ImageLayout::file_offset(std::uint16_t block) const {
    std::uint64_t offset = ImageFile::header_size;
    for (const BlockRange& range : ranges) {
        if (range.contains(block)) return offset + std::uint64_t(block - range.first) * block_bytes();
        offset += std::uint64_t{range.count} * block_bytes();
    }
    throw ImageError("block " + block_hex(block) + " is not in the image");
}

// Must count ranges the same way as file_offset, because open() accepts only a file of exactly
// this size.
std::uint64_t ImageLayout::file_size() const {
    std::uint64_t size = ImageFile::header_size;
    for (const BlockRange& range : ranges) size += std::uint64_t{range.count} * block_bytes();
    return size;
}

void ImageLayout::validate() const {
    // A block may have at most 1 MiB, and neither factor may be zero.
    if (page_size == 0 || pages_per_block == 0 || block_bytes() > (1u << 20)) {
        throw ImageError("bad geometry: " + std::to_string(pages_per_block) + " pages of " +
                         std::to_string(page_size) + " bytes per block");
    }
    if (ranges.empty() || ranges.size() > max_ranges) {
        throw ImageError("an image needs 1 to 16 block ranges");
    }
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const BlockRange& r = ranges[i];
        // The sum is taken in 64 bits so it cannot wrap. A range may end exactly at 0x10000: first
        // 0x3000 with 53248 blocks just fits.
        if (r.count == 0 || r.first + std::uint64_t{r.count} > 0x10000) {
            throw ImageError("block range " + block_hex(r.first) + "+" + std::to_string(r.count) +
                             " does not fit 16-bit block numbers");
        }
        // Each pair is compared once. Range ends are exclusive, so 0+8 and 8+4 touch without
        // overlapping.
        for (std::size_t j = 0; j < i; ++j) {
            const BlockRange& o = ranges[j];
            if (r.first < o.first + std::uint64_t{o.count} && o.first < r.first + std::uint64_t{r.count}) {
                throw ImageError("block ranges overlap");
            }
        }
    }
    if (bad_blocks.size() > max_bad_blocks) throw ImageError("more than 1024 factory bad blocks");
    for (std::uint16_t block : bad_blocks) {
        if (!contains(block)) throw ImageError("bad block " + block_hex(block) + " lies outside the image");
    }
    if (!contains(media_base)) throw ImageError("media base block lies outside the image");
}

ImageFile::ImageFile(std::string path, int fd, ImageLayout layout, Access access)
    : path_(std::move(path)), fd_(fd), access_(access), layout_(std::move(layout)) {}

ImageFile::~ImageFile() { ::close(fd_); }

std::unique_ptr<ImageFile> ImageFile::create(const std::string& path, const ImageLayout& layout) {
    // Checked before the file is touched, so a bad layout creates nothing.
    layout.validate();
    // O_EXCL makes the call fail on an existing file, so an image is never overwritten.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw ImageError(system_error("cannot create", path));
    // The object takes over the descriptor at once, so an exception from the steps below closes it
    // through the destructor.
    std::unique_ptr<ImageFile> image(new ImageFile(path, fd, layout, Access::read_write));
    const Header header = encode(layout);
    write_all(fd, header.data(), header.size(), 0, path);
    // Holes read back as zero bytes, which the inverted storage turns into erased flash.
    if (::ftruncate(fd, static_cast<off_t>(layout.file_size())) != 0) {
        throw ImageError(system_error("cannot size", path));
    }
    return image;
}

std::unique_ptr<ImageFile> ImageFile::open(const std::string& path, Access access) {
    // Without O_NONBLOCK a named pipe opened for reading would wait for a
    // writer for good; on an image file the flag changes nothing.
    const int fd = ::open(path.c_str(), (access == Access::read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw ImageError(system_error("cannot open", path));
    struct stat st {};
    Header header{};
    // Size and positioned reads are meaningful only for a regular file, so pipes, devices and
    // directories are turned away first.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ImageError(path + " is not a Kesta player image (not a regular file)");
    }
    if (st.st_size < static_cast<off_t>(header_size)) {
        ::close(fd);
        throw ImageError(path + " is not a Kesta player image (too short)");
    }
    // Until the ImageFile exists nothing else owns the descriptor, so each failure in here has to
    // close it before passing the error on.
    try {
        read_all(fd, header.data(), header.size(), 0, path);
        ImageLayout layout = decode(header, path);
        // A file that is too long is refused as well as one that is too short.
        if (static_cast<std::uint64_t>(st.st_size) != layout.file_size()) {
            throw ImageError(path + ": image size " + std::to_string(st.st_size) + " does not match its header (" +
                             std::to_string(layout.file_size()) + " expected)");
        }
        return std::unique_ptr<ImageFile>(new ImageFile(path, fd, std::move(layout), access));
    } catch (...) {
        ::close(fd);
        throw;
    }
}

// The length read is that of the span, which must therefore be exactly one block; a longer one
// would run on into the next block of the file.
void ImageFile::read_block(std::uint16_t block, std::span<std::uint8_t> out) const {
    read_all(fd_, out.data(), out.size(), static_cast<off_t>(layout_.file_offset(block)), path_);
    for (std::uint8_t& byte : out) byte = static_cast<std::uint8_t>(~byte);
}

void ImageFile::write_block(std::uint16_t block, std::span<const std::uint8_t> data) {
    // Refused here, so the caller gets a clear message instead of the system's error for a
    // read-only descriptor.
    if (access_ == Access::read_only) throw ImageError(path_ + " was opened read-only");
    // The caller's bytes are const, so they are inverted in a copy, which then goes out as one
    // piece. As in read_block, data must be one whole block.
    std::vector<std::uint8_t> inverted(data.size());
    std::transform(data.begin(), data.end(), inverted.begin(),
                   [](std::uint8_t byte) { return static_cast<std::uint8_t>(~byte); });
    write_all(fd_, inverted.data(), inverted.size(), static_cast<off_t>(layout_.file_offset(block)), path_);
}

platform::FileClaimResult ImageFile::claim(platform::ClaimMode mode) { return platform::take_file_claim(fd_, mode); }

void ImageFile::release_claim() { platform::drop_file_claim(fd_); }

}  // namespace sim
