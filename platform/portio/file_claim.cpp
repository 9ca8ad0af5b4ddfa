#include "portio/file_claim.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>

namespace platform {
namespace {

// The label's byte: far past anything a device file, lock file or image
// holds, and still a valid offset.
constexpr off_t kLabelOffset = off_t{0x7FFFFFFF} << 32;

struct flock range(short type, off_t start) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = 1;
    return lock;
}

long label_holder(int fd, const LockCall& call) {
    struct flock probe = range(F_WRLCK, kLabelOffset);
    if (call(fd, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK || probe.l_pid <= 0) return 0;
    return probe.l_pid;
}

}  // namespace

LockCall system_lock_call() {
    return [](int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); };
}

FileClaimResult take_file_claim(int fd, ClaimMode mode, const LockCall& lock) {
    const short type = mode == ClaimMode::exclusive ? F_WRLCK : F_RDLCK;
    FileClaimResult result;
    struct flock exclusion = range(type, 0);
    if (lock(fd, F_OFD_SETLK, &exclusion) != 0) {
        if (errno == EAGAIN || errno == EACCES) {
            result.holder = label_holder(fd, lock);
        } else {
            result.error = errno;
        }
        return result;
    }
    // Without its label the claim still excludes; a refusal then names no one.
    struct flock label = range(type, kLabelOffset);
    lock(fd, F_SETLK, &label);
    result.taken = true;
    return result;
}

void drop_file_claim(int fd, const LockCall& lock) {
    struct flock label = range(F_UNLCK, kLabelOffset);
    lock(fd, F_SETLK, &label);
    struct flock exclusion = range(F_UNLCK, 0);
    lock(fd, F_OFD_SETLK, &exclusion);
}

std::string held_by(long holder) { return holder > 0 ? " by process " + std::to_string(holder) : ""; }

}  // namespace platform
