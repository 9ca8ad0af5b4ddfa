/*
 * Gathers copies in a fresh hidden folder, then renames one into place or streams it to standard
 * output. The constructor makes the folder, commit and send_to_stdout use a file that was copied
 * into it, and the destructor removes whatever is left. A failing step puts its reason in error_,
 * which is also what ok() tests. disk_refusal uses none of this state and only asks the system
 * about free space and limits.
 */
#include "pending_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>
#include <sys/resource.h>
#include <sys/statvfs.h>

namespace {

// Reads errno, so it has to run before another system call can overwrite it.
std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// Opens and closes a descriptor, failing with the system's reason.
class Descriptor {
public:
    Descriptor(const std::string& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC)) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

PendingFolder::PendingFolder(const std::string& beside) {
    // A dot name keeps the half-written files out of plain listings.
    std::string pattern = beside + "/.kesta-get-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern is the real path only after it succeeds. On
    // failure path_ stays empty and the destructor removes nothing.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = system_error("cannot make a folder for the copy in " + beside);
        return;
    }
    path_ = pattern;
}

PendingFolder::~PendingFolder() {
    std::error_code ignored;
    // The error_code overload reports a failed removal there instead of throwing out of the
    // destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

bool PendingFolder::commit(const std::string& name, const std::string& destination, bool replace) {
    const std::string written = path_ + "/" + name;
    {
        const Descriptor file(written, O_RDONLY);
        // A full disk may show only when the cached bytes go out.
        if (file.get() < 0 || ::fsync(file.get()) != 0) {
            error_ = system_error("writing " + destination);
            return false;
        }
    }
    // With RENAME_NOREPLACE the kernel checks and renames in one step, so a destination that
    // appears in the meantime is not overwritten. Both paths must be on one filesystem, which is
    // why the folder is made beside the destination.
    const int flags = replace ? 0 : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, written.c_str(), AT_FDCWD, destination.c_str(), static_cast<unsigned>(flags)) != 0) {
        error_ = errno == EEXIST ? destination + " exists (--force replaces it)" : system_error(destination);
        return false;
    }
    return true;
}

bool PendingFolder::send_to_stdout(const std::string& name) {
    const std::string written = path_ + "/" + name;
    const Descriptor file(written, O_RDONLY);
    if (file.get() < 0) {
        error_ = system_error(written);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error_ = system_error(written);
            return false;
        }
        if (got == 0) break;
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), stdout) != static_cast<std::size_t>(got)) {
            error_ = system_error("standard output");
            return false;
        }
    }
    // fwrite may only have filled stdio's buffer, so a write error can first show here.
    if (std::fflush(stdout) != 0) {
        error_ = system_error("standard output");
        return false;
    }
    return true;
}

std::optional<std::string> disk_refusal(const std::string& folder, std::uint64_t size) {
    struct statvfs disk {};
    // Asks for 65536 bytes beyond the file: a size of 1000000 needs 1065536 free. If statvfs
    // itself fails, the check is skipped and nothing is refused.
    if (::statvfs(folder.c_str(), &disk) == 0 && std::uint64_t{disk.f_bavail} * disk.f_frsize < size + 65536) {
        return "no space left on the disk of " + folder;
    }
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < size + 128) {
        return "the file-size limit (" + std::to_string(limit.rlim_cur) + " bytes) is below the file's size";
    }
    return std::nullopt;
}

