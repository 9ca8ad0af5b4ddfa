#pragma once
// Files on the PC, over POSIX descriptors. The sharing rules of the player
// manager's file calls are kept with advisory locks: a file opened for reading
// may be opened for reading again, a file opened for writing by no one else.
// Only callers that lock see each other, which is every open in this library.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kesta::audio {

enum class OpenMode {
    read_shared,          // existing file, read only, others may read too
    read_write_existing,  // existing file, read and write, no one else
    create_exclusive,     // created or emptied, read and write, no one else
};

// Reads and writes on a descriptor someone else owns. Reads and writes go on
// until the count is done, the file ends or the system fails; the results say
// how many bytes moved.
class FileView {
public:
    explicit FileView(int descriptor) : descriptor_(descriptor) {}

    int descriptor() const { return descriptor_; }
    std::size_t read(std::span<std::uint8_t> buffer) const;
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const;
    std::size_t write(std::span<const std::uint8_t> buffer) const;
    bool write_all_at(std::uint64_t offset, std::span<const std::uint8_t> buffer) const;
    // origin: 0 start, 1 current position, 2 end; the new position.
    std::optional<std::uint64_t> seek(std::int64_t distance, int origin) const;
    std::optional<std::uint64_t> size() const;
    bool truncate(std::uint64_t size) const;

protected:
    int descriptor_;
};

// An open file, closed when it goes out of scope.
class File : public FileView {
public:
    // A file that failed to open has no descriptor (is_open() is false).
    static File open(const char* path, OpenMode mode);
    // Opens an existing file to read its first bytes, shared for reading as
    // read_shared, but without asking the system for its size or kind: one
    // system call less for readers that learn the size from their reads
    // anyway. A folder opens, and reads nothing.
    static File open_head(const char* path);

    File(File&& other) noexcept : FileView(other.release()), size_at_open_(other.size_at_open_) {}
    File& operator=(File&&) = delete;
    File(const File&) = delete;
    ~File();

    bool is_open() const { return descriptor_ >= 0; }
    // The size the file had when it was opened, known from the check that
    // open makes anyway: readers that do not change the file use it instead
    // of asking the system again. Unknown (the largest value) after
    // open_head.
    std::uint64_t size_at_open() const { return size_at_open_; }
    // Reads from `offset` no more than the file held when it was opened, so
    // that a read reaching the end takes one system call instead of a second
    // one that finds nothing more (when the size is known).
    std::size_t read_within_size(std::uint64_t offset, std::span<std::uint8_t> buffer) const;
    // Hands the descriptor over to the caller, who closes it.
    int release();

private:
    explicit File(int descriptor) : FileView(descriptor) {}

    std::uint64_t size_at_open_ = 0;
};

}  // namespace kesta::audio
