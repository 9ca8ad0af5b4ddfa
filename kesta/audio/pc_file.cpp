/*
 * Wraps POSIX descriptors in transfers that run to completion and in opens that also take a lock.
 * The reads and writes share one loop that absorbs short counts and interruptions, so callers
 * judge success by comparing the count moved with the count asked for. An open that fails a later
 * check returns a File without a descriptor, while the local one closes what was opened. The lock
 * lasts as long as the descriptor stays open, even after release hands it over.
 */
#include "audio/pc_file.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kesta::audio {

namespace {

int open_flags(OpenMode mode) {
    switch (mode) {
    case OpenMode::read_shared: return O_RDONLY;
    case OpenMode::read_write_existing: return O_RDWR;
    // No O_TRUNC here: emptying has to wait until the lock is held. Without O_EXCL an existing
    // file is accepted too.
    case OpenMode::create_exclusive: return O_RDWR | O_CREAT;
    }
    return O_RDONLY;
}

// Repeats a transfer call until `count` bytes moved, the call moves none (end
// of file) or fails; interrupted calls are retried.
template <typename Transfer>
std::size_t transfer_all(std::size_t count, Transfer transfer) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t moved = transfer(done);
        if (moved < 0 && errno == EINTR) continue;
        // Bytes moved before a failure still count, so a short result does not tell an error from
        // the end of the file.
        if (moved <= 0) break;
        done += static_cast<std::size_t>(moved);
    }
    return done;
}

}  // namespace

std::size_t FileView::read(std::span<std::uint8_t> buffer) const {
    return transfer_all(buffer.size(), [&](std::size_t done) {
        return ::read(descriptor_, buffer.data() + done, buffer.size() - done);
    });
}

std::size_t FileView::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
    return transfer_all(buffer.size(), [&](std::size_t done) {
        // pread leaves the descriptor's position alone, so this can be mixed with read and seek.
        return ::pread(descriptor_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    });
}

std::size_t FileView::write(std::span<const std::uint8_t> buffer) const {
    return transfer_all(buffer.size(), [&](std::size_t done) {
        return ::write(descriptor_, buffer.data() + done, buffer.size() - done);
    });
}

bool FileView::write_all_at(std::uint64_t offset, std::span<const std::uint8_t> buffer) const {
    const std::size_t written = transfer_all(buffer.size(), [&](std::size_t done) {
        return ::pwrite(descriptor_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    });
    return written == buffer.size();
}

std::optional<std::uint64_t> FileView::seek(std::int64_t distance, int origin) const {
    static constexpr int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // Checked before origin is used as an index into the table.
    if (origin < 0 || origin > 2) return std::nullopt;
    const off_t position = ::lseek(descriptor_, static_cast<off_t>(distance), whence[origin]);
    if (position < 0) return std::nullopt;
    return static_cast<std::uint64_t>(position);
}

std::optional<std::uint64_t> FileView::size() const {
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

bool FileView::truncate(std::uint64_t size) const { return ::ftruncate(descriptor_, static_cast<off_t>(size)) == 0; }

File File::open(const char* path, OpenMode mode) {
    // O_CLOEXEC keeps the descriptor out of programs the host starts. The 0666 matters only when
    // the file is created, and the process's umask narrows it.
    File file(::open(path, open_flags(mode) | O_CLOEXEC, 0666));
    if (!file.is_open()) return file;
    struct stat status {};
    // A folder opens on Linux but holds no bytes to read; the player
    // manager's calls refuse it.
    const bool shared = mode == OpenMode::read_shared;
    // LOCK_NB makes a file held elsewhere fail at once instead of blocking the caller.
    if (::fstat(file.descriptor_, &status) != 0 || S_ISDIR(status.st_mode) ||
        ::flock(file.descriptor_, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        return File(-1);
    }
    // Emptied only now, so a file someone else holds keeps its bytes.
    if (mode == OpenMode::create_exclusive) {
        // The recorded size stays at its default of 0, which matches the emptied file.
        if (::ftruncate(file.descriptor_, 0) != 0) return File(-1);
        return file;
    }
    file.size_at_open_ = static_cast<std::uint64_t>(status.st_size);
    return file;
}

File File::open_head(const char* path) {
    File file(::open(path, O_RDONLY | O_CLOEXEC));
    if (!file.is_open()) return file;
    if (::flock(file.descriptor_, LOCK_SH | LOCK_NB) != 0) return File(-1);
    // With the largest value, read_within_size never shortens a read from the start of the file.
    file.size_at_open_ = std::numeric_limits<std::uint64_t>::max();
    return file;
}

std::size_t File::read_within_size(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
    if (offset >= size_at_open_) return 0;
    // Cannot wrap, since offset is below the size here. With 100 bytes at opening, a read of 8 at
    // offset 96 asks for 4.
    const std::uint64_t left = size_at_open_ - offset;
    return read_at(offset, buffer.first(static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()))));
}

File::~File() {
    // A failed, released or moved-from file holds -1, so no descriptor is closed twice.
    if (descriptor_ >= 0) ::close(descriptor_);
}

int File::release() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

}  // namespace kesta::audio
