#pragma once
// Files copied from the player land first in a hidden folder beside their
// destination and take the destination's name only once every byte is on
// the disk, so an interrupted or failed copy leaves the destination as it was
// and nothing else behind. Every family's get writes through it.

#include <cstdint>
#include <optional>
#include <string>

class PendingFolder {
public:
    // Makes the folder in `beside`. ok() is false (and error() says why) when
    // it cannot be made there.
    explicit PendingFolder(const std::string& beside);
    // Removes the folder with whatever is still in it.
    ~PendingFolder();
    PendingFolder(const PendingFolder&) = delete;
    PendingFolder& operator=(const PendingFolder&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Where the copies go.
    const std::string& path() const { return path_; }

    // Flushes the file `name` in the folder to the disk and gives it
    // `destination`'s name; an existing destination is replaced only when
    // `replace` is set.
    bool commit(const std::string& name, const std::string& destination, bool replace);
    // Writes the whole file `name` to standard output.
    bool send_to_stdout(const std::string& name);

private:
    std::string path_;
    std::string error_;
};

// Why the disk holding `folder` cannot take a file of `size` bytes (it is
// full, or the process's file-size limit is lower), when that is so: what a
// failed copy from the player reports instead of the library's error.
std::optional<std::string> disk_refusal(const std::string& folder, std::uint64_t size);
