#pragma once
// What a command costs on a real parallel port, in port accesses (about 1 µs
// each): the pages of 528 bytes the player's on-flash layout makes it move,
// times what a page costs on the link. bench/README.md derives every figure
// ("The floors"); port_time_bench measures the commands against them, and
// the tool decides from them whether a person will wait long enough to be
// shown a progress line. One function a command, for both.

#include <cstdint>
#include <span>

namespace port_estimate {

// What one page costs on a player's link, read or written (a whole-block
// transfer's accesses per page: the bench measures 1,593 on both models).
struct PageCost {
    double read = 1593;
    double write = 1593;
};

// Pages read and pages written.
struct Pages {
    std::uint64_t read = 0;
    std::uint64_t written = 0;

    double accesses(const PageCost& cost) const {
        return static_cast<double>(read) * cost.read + static_cast<double>(written) * cost.write;
    }
    Pages operator+(const Pages& other) const { return {read + other.read, written + other.written}; }
};

// The media as the open found it.
struct Media {
    std::uint32_t pages_per_block = 0;
    std::uint32_t map_pages = 0;  // the pages the map fills (Y25 8, Y35 4)
    // Page reads of the search for the chip code: one where it is found, and
    // on a Y35 whose media lies at block 0x3000 (32-page blocks) first ten
    // attempts at block 0x1000, where the described search looks first.
    std::uint32_t search_reads = 1;
};
// The media of a player of that model (1 Y25, 2 Y35) and block size.
Media media_of(int model, std::uint32_t pages_per_block, std::uint32_t map_pages);

// One file's records: the image-block pages up to the end of its name, the
// link-block pages its block list fills (with its end), its data blocks.
struct FileRecords {
    std::uint64_t header_pages = 2;
    std::uint64_t list_pages = 1;
    std::uint64_t data_blocks = 0;
};

// The image-block pages that hold a header's type, length and whole name
// (its terminating byte): at least pages 0 and 1.
std::uint64_t header_pages(std::size_t name_length);
// The link-block pages a list of that many blocks (link and image block
// included) fills with its end.
std::uint64_t list_pages(std::size_t listed_blocks);
// The pages that hold that many bytes.
std::uint64_t pages_for(std::uint64_t bytes);

// The opening: the search for the chip code, the calibration of the delays
// (page 0 read, written back and read), and the map area (the first 16
// pages) of the map block and of its mirror, which the load judges page by
// page to take each page from the copy that holds it whole (a map block cut
// in its write shows only in its later pages, a mirror left behind only
// beside the map block).
Pages open(const Media& media);
// A load of the map again after a change the library did not make (a
// format): the chip code where the open found it, and both map areas.
Pages reload(const Media& media);
// Every file's name: link page 0 and the header pages.
Pages names(std::span<const FileRecords> files);
// A walk of the files, which re-reads the media first: the chip code's page
// and the map's own pages, which confirm the map the open read.
Pages walk(const Media& media);
// The open, a walk and every name (ls, and the lookup of a name).
Pages listing(const Media& media, std::span<const FileRecords> files);
// The check: the open (whose reading of both map areas the check judges),
// every list, header pages 0-1 and every data block's tag page.
Pages check(const Media& media, std::span<const FileRecords> files);
// A map update: the map block and its mirror written whole, and the map
// area of each read back (a write a cut or a pulled cable stopped must read
// as failed, never as done).
Pages map_update(const Media& media);

// The link blocks a delete's packing moves, and the two ways to move them:
// in rounds with a map update each, or by way of free blocks in two map
// updates (each file above the first that waits copied twice).
struct Packing {
    std::uint64_t moved = 0;         // link blocks that change place
    std::uint64_t rounds = 0;        // map updates of the way in rounds
    std::uint64_t parked_copies = 0; // block copies of the way by free blocks; 0 when that way is not open
};
// The packing's blocks read and written whole and its map updates, the
// cheaper way.
Pages packing(const Media& media, const Packing& plan);
// Re-testing the blocks marked bad (each written and read whole) and the map update.
Pages bad_block_test(const Media& media, std::uint64_t bad_blocks);

// Seconds on a real port.
double seconds(double accesses);
// Whether a command of that estimate keeps a person waiting long enough to
// be shown its progress (about 2 s).
bool worth_a_progress_line(double accesses);

}  // namespace port_estimate
