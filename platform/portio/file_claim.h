#pragma once
// Advisory claims on a file, taken without ever waiting: how one process
// tells the others that it is driving a port (the port's device file, a lock
// file, or an emulated player's image).
//
// Two locks make one claim. The exclusion itself is an open-file-description
// lock (F_OFD_SETLK) on byte 0: it belongs to the open file rather than to
// the process, so it also refuses a second open of the same file inside one
// process, and closing some other descriptor of the file does not drop it.
// Such a lock cannot name its owner (F_OFD_GETLK reports pid -1), so the
// claim also takes a classic process lock (F_SETLK) on one byte far beyond
// any real content, which F_GETLK reports with the holder's process id.
// That second lock is only a label: the kernel drops it when its process
// closes any descriptor of the file, after which a refusal just names no
// process.

#include <functional>
#include <string>

struct flock;

namespace platform {

enum class ClaimMode { exclusive, shared };

// fcntl(2) for the lock commands, replaceable so tests can stand in for the
// kernel. Returns what fcntl returns and sets errno the same way.
using LockCall = std::function<int(int fd, int command, struct flock* lock)>;
LockCall system_lock_call();

struct FileClaimResult {
    bool taken = false;
    long holder = 0;  // process id of a conflicting holder when known, else 0
    int error = 0;    // errno when the claim could not be asked for at all
};

// Takes the claim on the open file `fd` (opened for writing for an exclusive
// claim, for reading for a shared one). A conflicting claim refuses at once.
FileClaimResult take_file_claim(int fd, ClaimMode mode, const LockCall& lock = system_lock_call());
// Gives the claim back; the file stays open.
void drop_file_claim(int fd, const LockCall& lock = system_lock_call());

// " by process 1234" or, when the holder is not known, "".
std::string held_by(long holder);

}  // namespace platform
