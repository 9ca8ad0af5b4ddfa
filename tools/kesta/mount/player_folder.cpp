/*
 * Presents the player as a flat folder and backs open files with copies in a work folder on the
 * PC. Readers share a FileFetch that copies in the background, while writers fill a local file
 * that flush() uploads as a whole. files_ mirrors the player's directory and is replaced by
 * relist() after a change, which makes pointers from find() stale. settle() waits out a running
 * copy before the player is listed, copied from or changed. Calls must come one after another, as
 * nothing here takes a lock.
 */
#include "mount/player_folder.h"

#include "exit_status.h"
#include "mount/name_escape.h"
#include "mount/sigint_keeper.h"
#include "player_names.h"
#include "progress_line.h"
#include "terminal_text.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace {

void log_line(const std::string& what) {
    std::fprintf(stderr, "kesta mount: %s\n", kesta_tools::terminal_safe(what).c_str());
    std::fflush(stderr);
}

std::uint64_t file_size(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

}  // namespace

PlayerFolder::PlayerFolder(Player& player, std::string work_folder) : player_(player), work_(std::move(work_folder)), mounted_at_(std::time(nullptr)) {
    std::filesystem::create_directories(work_);
}

PlayerFolder::~PlayerFolder() {
    for (auto& [handle, file] : open_) {
        if (file.fd >= 0) ::close(file.fd);
    }
    // Handles are dropped before the folder is deleted: destroying the last owner of a FileFetch
    // joins its thread, which might otherwise still be writing there.
    open_.clear();
    fetches_.clear();
    std::error_code ignored;
    std::filesystem::remove_all(work_, ignored);
}

bool PlayerFolder::load() { return relist(); }

void PlayerFolder::settle() {
    // An expired running_ needs no wait, since its destructor has already joined the worker.
    if (const auto fetch = running_.lock()) fetch->finish();
}

bool PlayerFolder::relist() {
    settle();
    Listing listing;
    if (!player_.list(listing)) return false;
    // A damaged directory is logged but still used; only a failed listing leaves files_ as it was.
    if (!listing.damage.empty()) log_line(listing.damage);
    files_ = std::move(listing.files);
    return true;
}

const PlayerFile* PlayerFolder::find(const std::string& stored) const {
    for (const PlayerFile& file : files_) {
        if (file.name == stored) return &file;
    }
    return nullptr;
}

std::vector<std::string> PlayerFolder::names() const {
    std::vector<std::string> shown;
    std::set<std::string> seen;
    for (const PlayerFile& file : files_) {
        // A second file of one name cannot be told apart here: the first is shown.
        if (seen.insert(file.name).second) shown.push_back(shown_name(file.name));
    }
    // Files being written are listed too, because a new one is not on the player until its flush.
    for (const auto& [handle, open] : open_) {
        if (open.fd >= 0 && seen.insert(open.stored).second) shown.push_back(shown_name(open.stored));
    }
    return shown;
}

int PlayerFolder::stat_file(const std::string& shown, struct stat& out) const {
    const std::string stored = stored_name_of(shown);
    out = {};
    out.st_mode = S_IFREG | 0644;
    out.st_nlink = 1;
    out.st_uid = ::getuid();
    out.st_gid = ::getgid();
    out.st_mtime = out.st_ctime = out.st_atime = mounted_at_;
    // A file being written shows what has been written so far.
    for (const auto& [handle, open] : open_) {
        if (open.fd >= 0 && open.stored == stored) {
            out.st_size = static_cast<off_t>(file_size(open.fd));
            // Counted in units of 512 bytes, rounded up: 1000 bytes give 1511 / 512 = 2.
            out.st_blocks = (out.st_size + 511) / 512;
            return 0;
        }
    }
    const PlayerFile* file = find(stored);
    if (file == nullptr) return -ENOENT;
    out.st_size = static_cast<off_t>(file->size);
    out.st_blocks = (out.st_size + 511) / 512;
    return 0;
}

int PlayerFolder::statfs(struct statvfs& out) {
    settle();
    out = {};
    out.f_bsize = 512;
    out.f_frsize = 512;
    out.f_blocks = player_.total_bytes() / 512;
    out.f_bfree = player_.free_bytes() / 512;
    out.f_bavail = out.f_bfree;
    out.f_files = files_.size();
    out.f_namemax = player_.name_room();
    return 0;
}

int PlayerFolder::open_read(const std::string& shown, std::uint64_t& handle) {
    const std::string stored = stored_name_of(shown);
    const PlayerFile* file = find(stored);
    if (file == nullptr) return -ENOENT;
    // The map holds weak pointers: a second reader of the same name joins a copy that is still
    // held, and the handles in open_ alone keep it alive.
    std::shared_ptr<FileFetch> fetch = fetches_[stored].lock();
    if (!fetch) {
        const PlayerFile wanted = *file;
        // An earlier copy must end before the next one starts, as both would use the player.
        settle();
        fetch = std::make_shared<FileFetch>(player_, wanted, work_ + "/read-" + std::to_string(next_cache_++));
        fetches_[stored] = fetch;
        running_ = fetch;
    }
    handle = next_handle_++;
    // An fd of -1 marks a handle that only reads; write(), truncate() and flush() test for it.
    open_[handle] = OpenFile{stored, std::move(fetch), {}, -1, false};
    return 0;
}

int PlayerFolder::name_problem(const std::string& stored) const {
    if (!player_name_problem(stored).empty()) return -EINVAL;
    if (!name_length_problem(player_.name_room(), stored).empty()) return -ENAMETOOLONG;
    return 0;
}

int PlayerFolder::open_write(const std::string& shown, bool create, bool truncate, std::uint64_t& handle) {
    const std::string stored = stored_name_of(shown);
    if (const int problem = name_problem(stored); problem != 0) {
        log_line(stored + ": " + (problem == -EINVAL ? player_name_problem(stored)
                                                     : name_length_problem(player_.name_room(), stored)));
        return problem;
    }
    const PlayerFile* existing = find(stored);
    if (existing == nullptr && !create) return -ENOENT;
    // The cache file has the stored name: a family that names files itself
    // takes the name of the file it copies.
    const std::string folder = work_ + "/write-" + std::to_string(next_cache_++);
    std::filesystem::create_directories(folder);
    const std::string temp_path = folder + "/" + stored;
    if (existing != nullptr && !truncate) {
        // Changing part of a file: it is written whole again, so its bytes come first.
        settle();
        // This fetch lives only in this block and its destructor deletes its cache, so the bytes
        // are copied to temp_path before it ends.
        FileFetch fetch(player_, *existing, work_ + "/read-" + std::to_string(next_cache_++));
        std::error_code failed;
        if (!fetch.finish() || !std::filesystem::copy_file(fetch.path(), temp_path, failed)) {
            std::filesystem::remove_all(folder, failed);
            return -EIO;
        }
    }
    const int fd = ::open(temp_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0600);
    if (fd < 0) {
        const int error = errno;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return -error;
    }
    handle = next_handle_++;
    // A new or emptied file counts as changed from the start, so closing it without a write still
    // has it uploaded. One opened to change a part is uploaded only after a write or truncate.
    open_[handle] = OpenFile{stored, nullptr, temp_path, fd, existing == nullptr || truncate};
    return 0;
}

int PlayerFolder::read(std::uint64_t handle, char* buffer, std::size_t size, off_t offset) {
    const auto open = open_.find(handle);
    if (open == open_.end()) return -EBADF;
    if (open->second.fetch) return static_cast<int>(open->second.fetch->read(buffer, size, offset));
    const ssize_t count = ::pread(open->second.fd, buffer, size, offset);
    return count < 0 ? -errno : static_cast<int>(count);
}

int PlayerFolder::write(std::uint64_t handle, const char* buffer, std::size_t size, off_t offset) {
    const auto open = open_.find(handle);
    if (open == open_.end() || open->second.fd < 0) return -EBADF;
    const ssize_t count = ::pwrite(open->second.fd, buffer, size, offset);
    if (count < 0) return -errno;
    open->second.changed = true;
    return static_cast<int>(count);
}

int PlayerFolder::truncate(std::uint64_t handle, off_t size) {
    const auto open = open_.find(handle);
    if (open == open_.end() || open->second.fd < 0) return -EBADF;
    if (::ftruncate(open->second.fd, size) != 0) return -errno;
    open->second.changed = true;
    return 0;
}

int PlayerFolder::truncate(const std::string& shown, off_t size) {
    for (auto& [handle, open] : open_) {
        // An open writer takes the new size, and its own flush uploads it.
        if (open.fd >= 0 && open.stored == stored_name_of(shown)) return truncate(handle, size);
    }
    std::uint64_t handle = 0;
    // With no writer open the whole cycle runs here: open, resize, upload, release. Size 0 asks
    // for truncation at the open, which spares copying the old bytes from the player.
    if (const int opened = open_write(shown, false, size == 0, handle); opened != 0) return opened;
    int result = truncate(handle, size);
    if (result == 0) result = flush(handle, false);
    release(handle);
    return result;
}

int PlayerFolder::flush(std::uint64_t handle, bool abandoned) {
    const auto open = open_.find(handle);
    if (open == open_.end() || open->second.fd < 0 || !open->second.changed) return 0;
    // Cleared before the upload, so that the flushes of duplicated descriptors do not upload the
    // same content again; a later write sets it anew.
    open->second.changed = false;
    if (abandoned) {
        log_line(open->second.stored + ": its writer was killed; nothing was copied to the player");
        return 0;
    }
    return upload(open->second.temp_path, open->second.stored);
}

void PlayerFolder::release(std::uint64_t handle) {
    const auto open = open_.find(handle);
    if (open == open_.end()) return;
    if (open->second.fd >= 0) {
        ::close(open->second.fd);
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(open->second.temp_path).parent_path(), ignored);
    }
    // The name is copied because erase() destroys the entry. Erasing may also drop the last owner
    // of a fetch, whose destructor then waits for the copy to end; only after that can expired()
    // be true.
    const std::string stored = open->second.stored;
    open_.erase(open);
    const auto fetch = fetches_.find(stored);
    if (fetch != fetches_.end() && fetch->second.expired()) fetches_.erase(fetch);
}

int PlayerFolder::upload(const std::string& temp_path, const std::string& stored) {
    settle();
    // Remembers by handle which files had the name before the copy, since old and new share the
    // name afterwards.
    std::set<std::uint16_t> older;
    for (const PlayerFile& file : files_) {
        if (file.name == stored) older.insert(file.handle);
    }
    std::error_code ignored;
    const std::uint64_t size = std::filesystem::file_size(temp_path, ignored);
    const std::uint64_t room = player_.free_bytes();
    // The old version stays until the new one is complete, so both must fit: replacing 5000000
    // bytes by as many with 3000000 free gives -ENOSPC.
    if (size > room) {
        log_line(stored + ": " + std::to_string(size) + " bytes, but the player has " + std::to_string(room) +
                 " free");
        return -ENOSPC;
    }
    std::vector<bool> copied;
    int status = exit_failed;
    {
        // The block ends the keeper and the progress line before the directory is read again.
        const SigintKeeper keeper;
        ProgressLine progress(size);
        status = player_.put({PutItem{temp_path, stored, size}}, false, progress, copied);
    }
    // Done even after a failed copy, which may have left a file behind.
    if (!relist()) return -EIO;
    // What a failed copy left of the new file goes; the older files stay.
    std::vector<PlayerFile> to_remove;
    for (const PlayerFile& file : files_) {
        // With handle 0x12 among the older files and 0x13 new, a success removes 0x12 and a
        // failure removes 0x13.
        const bool is_older = older.count(file.handle) != 0;
        if (file.name == stored && (status == exit_ok ? is_older : !is_older)) to_remove.push_back(file);
    }
    if (!to_remove.empty() && (player_.remove(to_remove) != exit_ok || !relist())) return -EIO;
    if (status == exit_ok) return 0;
    // A margin of 65536 tells a full player from another failure: 1000000 bytes with 1050000 free
    // gives 1065536 > 1050000 and so -ENOSPC.
    return size + 65536 > player_.free_bytes() ? -ENOSPC : -EIO;
}

int PlayerFolder::remove_stored(const PlayerFile& file) {
    settle();
    const int status = player_.remove({file});
    // relist() stands first in the condition, so files_ is refreshed even when the removal failed.
    if (!relist() || status != exit_ok) return -EIO;
    return 0;
}

int PlayerFolder::unlink(const std::string& shown) {
    const PlayerFile* file = find(stored_name_of(shown));
    if (file == nullptr) return -ENOENT;
    // Passed as a copy, since relist() replaces the list that file points into.
    return remove_stored(PlayerFile(*file));
}

int PlayerFolder::rename(const std::string& from, const std::string& to, bool no_replace) {
    const std::string stored_from = stored_name_of(from);
    const std::string stored_to = stored_name_of(to);
    const PlayerFile* file = find(stored_from);
    if (file == nullptr) return -ENOENT;
    if (stored_from == stored_to) return 0;
    if (const int problem = name_problem(stored_to); problem != 0) return problem;
    // Copied because its handle is still compared after relist() has replaced files_.
    const PlayerFile moved = *file;
    std::set<std::uint16_t> replaced;
    for (const PlayerFile& other : files_) {
        if (other.name == stored_to) replaced.insert(other.handle);
    }
    if (no_replace && !replaced.empty()) return -EEXIST;
    settle();
    // The file takes its new name before the one it replaces goes: cut off
    // between the two, the player holds both rather than neither.
    const int status = player_.rename(moved, stored_to);
    if (!relist() || status != exit_ok) return -EIO;
    std::vector<PlayerFile> to_remove;
    for (const PlayerFile& other : files_) {
        // The moved file now has this name as well, so only handles noted before the rename
        // qualify, and its own is left out.
        if (other.name == stored_to && replaced.count(other.handle) != 0 && other.handle != moved.handle) {
            to_remove.push_back(other);
        }
    }
    if (to_remove.empty()) return 0;
    const int removed = player_.remove(to_remove);
    return relist() && removed == exit_ok ? 0 : -EIO;
}
