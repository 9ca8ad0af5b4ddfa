/*
 * Copies one file of the player into a cache folder on a worker thread and serves reads from the
 * growing copy. The constructor fixes the path and starts run(), which records the outcome in
 * whole_ and then raises done_. read() polls the cache file against these two flags, and finish()
 * joins the worker. The player must outlive the object, because the worker uses it until the
 * destructor has joined.
 */
#include "mount/file_fetch.h"

#include "exit_status.h"
#include "mount/sigint_keeper.h"
#include "progress_line.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

FileFetch::FileFetch(Player& player, PlayerFile file, std::string cache_folder) : folder_(std::move(cache_folder)) {
    std::filesystem::create_directories(folder_);
    path_ = folder_ + "/" + player.pc_name(file);
    worker_ = std::thread([this, &player, file = std::move(file)] { run(player, file); });
}

FileFetch::~FileFetch() {
    finish();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void FileFetch::run(Player& player, PlayerFile file) {
    const SigintKeeper keeper;
    std::vector<bool> copied;
    ProgressLine progress(file.size);
    whole_ = player.get({file}, folder_, false, progress, copied) == exit_ok;
    done_ = true;
}

bool FileFetch::finish() {
    if (worker_.joinable()) worker_.join();
    return whole_;
}

ssize_t FileFetch::read(char* buffer, std::size_t size, off_t offset) {
    // The copy writes the file front to back: bytes below its current size are final.
    for (;;) {
        // Sampled before the size is taken: once done_ is set the file no longer grows, so a short
        // read after that is the real end of the file.
        const bool ended = done_;
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            const off_t arrived = ::lseek(fd, 0, SEEK_END);
            // Reading 4096 bytes at 8192 waits until 12288 have arrived; if the whole file ends at
            // 10000, pread() returns the last 1808.
            if (ended || arrived >= offset + static_cast<off_t>(size)) {
                if (ended && !whole_ && arrived < offset + static_cast<off_t>(size)) {
                    ::close(fd);
                    return -EIO;
                }
                const ssize_t count = ::pread(fd, buffer, size, offset);
                const int error = errno;
                ::close(fd);
                return count < 0 ? -error : count;
            }
            ::close(fd);
        } else if (ended) {
            return -EIO;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
