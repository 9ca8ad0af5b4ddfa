#pragma once
// A file of the player copied into a cache file on a thread of its own, so
// that a reader gets the first bytes while the rest is still on its way:
// read() waits only until the bytes it asks for have arrived.

#include "family/player.h"

#include <atomic>
#include <string>
#include <sys/types.h>
#include <thread>

class FileFetch {
public:
    // Starts copying `file` into the folder `cache_folder` (made, and removed again by the destructor).
    FileFetch(Player& player, PlayerFile file, std::string cache_folder);
    ~FileFetch();
    FileFetch(const FileFetch&) = delete;
    FileFetch& operator=(const FileFetch&) = delete;

    // Bytes read at `offset`, or -errno: -EIO when the copy failed before they arrived.
    ssize_t read(char* buffer, std::size_t size, off_t offset);
    // Waits for the copy's end; whether the whole file arrived.
    bool finish();
    // The whole file's path on the PC once finish() said it arrived.
    const std::string& path() const { return path_; }

private:
    void run(Player& player, PlayerFile file);

    std::string folder_;
    std::string path_;
    std::thread worker_;
    std::atomic<bool> done_{false};
    std::atomic<bool> whole_{false};
};
