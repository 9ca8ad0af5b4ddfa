#pragma once
// The player as one flat folder, apart from FUSE: a table of its files held
// in memory (read once, read again only after the mount itself changed the
// player), reads streamed through FileFetch, new files gathered in a cache
// file and copied to the player when they are flushed. Every operation
// returns 0 or a count, or -errno; nothing here blocks on a player that is
// gone for longer than the library's own timeouts.

#include "family/player.h"
#include "mount/file_fetch.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <vector>

class PlayerFolder {
public:
    // `work_folder` (made here) holds the cache files; it is removed at the end.
    PlayerFolder(Player& player, std::string work_folder);
    ~PlayerFolder();
    PlayerFolder(const PlayerFolder&) = delete;
    PlayerFolder& operator=(const PlayerFolder&) = delete;

    // The first listing; false when the player could not be listed.
    bool load();

    std::vector<std::string> names() const;
    int stat_file(const std::string& shown, struct stat& out) const;
    int statfs(struct statvfs& out);

    int open_read(const std::string& shown, std::uint64_t& handle);
    // A file to write: `truncate` starts it empty, else with the player's copy.
    int open_write(const std::string& shown, bool create, bool truncate, std::uint64_t& handle);
    int read(std::uint64_t handle, char* buffer, std::size_t size, off_t offset);
    int write(std::uint64_t handle, const char* buffer, std::size_t size, off_t offset);
    int truncate(std::uint64_t handle, off_t size);
    int truncate(const std::string& shown, off_t size);
    // Copies a changed file to the player; `abandoned`: its writer was killed,
    // so what it wrote is dropped.
    int flush(std::uint64_t handle, bool abandoned);
    void release(std::uint64_t handle);

    int unlink(const std::string& shown);
    int rename(const std::string& from, const std::string& to, bool no_replace);

private:
    struct OpenFile {
        std::string stored;          // the name on the player
        std::shared_ptr<FileFetch> fetch;  // reading
        std::string temp_path;       // writing: the cache file
        int fd = -1;                 // writing
        bool changed = false;        // writing: not yet on the player
    };

    const PlayerFile* find(const std::string& stored) const;
    // Lets a running fetch end before anything else talks to the player.
    void settle();
    bool relist();
    // Copies a cache file to the player as `stored`, then deletes the older
    // files of that name; -errno.
    int upload(const std::string& temp_path, const std::string& stored);
    int name_problem(const std::string& stored) const;
    int remove_stored(const PlayerFile& file);

    Player& player_;
    std::string work_;
    // The player keeps no times: every file shows the time of the mount.
    std::time_t mounted_at_;
    std::vector<PlayerFile> files_;
    std::map<std::uint64_t, OpenFile> open_;
    std::uint64_t next_handle_ = 1;
    std::uint64_t next_cache_ = 1;
    std::weak_ptr<FileFetch> running_;
    std::map<std::string, std::weak_ptr<FileFetch>> fetches_;
};
