#pragma once
// A file copied from the player lands first under a temporary name beside its
// destination and takes the destination's name only once every byte is on
// the disk, so an interrupted or failed copy leaves the destination as it was
// and nothing else behind.

#include <string>

class PendingFile {
public:
    // Reserves a temporary name in `folder`. ok() is false (and error() says
    // why) when the folder cannot hold one.
    PendingFile(const std::string& folder, const std::string& label, bool voice);
    // Removes whatever is still under the temporary name.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // The path to hand to the library's copy; a voice recording gets ".WAV"
    // added to it by the library.
    const std::string& copy_path() const { return reserved_; }
    // Where the bytes actually are.
    const std::string& written_path() const { return written_; }

    // Flushes the file to the disk and gives it `destination`'s name; an
    // existing destination is replaced only when `replace` is set.
    bool commit(const std::string& destination, bool replace);
    // Writes the whole file to standard output.
    bool send_to_stdout();

private:
    std::string reserved_;
    std::string written_;
    std::string error_;
};
