/*
 * Estimates how long a listing, check, delete or bad block test will take, so that a wait line can
 * show progress. Each function turns a few figures from the device into the counts that
 * port_estimate works with, adds up the steps and prices them with the shared page_cost. The
 * per-file figures are an even spread over the files, not a reading of their records.
 */
#include "family/flash_estimate.h"

#include <algorithm>
#include <set>

namespace flash_estimate {
namespace {

constexpr std::size_t packed_at_most = 256;  // link blocks the packing considers

const port_estimate::PageCost page_cost;

// Two blocks a file are set aside and the rest is shared out. With 32 pages per block, 1000 usable
// pages, 360 free and 3 files, 640 used pages make 20 blocks; 6 are set aside, and the 14 left
// give 5, 5 and 4.
std::vector<port_estimate::FileRecords> files_of(FlashDevice* device) {
    const unsigned count = Y25_GetFileCounts(device);
    if (count == 0) return {};
    const std::uint32_t pages_per_block = std::max<std::uint32_t>(1, Y25_GetPagesPerBlock(device));
    // The min keeps the unsigned subtraction from wrapping should more pages be free than usable;
    // the same guard protects data_blocks below.
    const std::uint32_t used_pages = Y25_GetUsablePages(device) - std::min(Y25_GetUsablePages(device), Y25_GetFreePages(device));
    const std::uint64_t used_blocks = used_pages / pages_per_block;
    const std::uint64_t data_blocks = used_blocks - std::min<std::uint64_t>(used_blocks, 2ULL * count);
    std::vector<port_estimate::FileRecords> files(count);
    for (std::size_t i = 0; i < files.size(); ++i) {
        files[i].data_blocks = data_blocks / count + (i < data_blocks % count ? 1 : 0);
        files[i].list_pages = port_estimate::list_pages(2 + files[i].data_blocks);
    }
    return files;
}

bool packed(const PlayerFile& file) { return file.type == "etc" || file.type == "mp3"; }

}  // namespace

port_estimate::Media media_of(FlashDevice* device, int model) {
    return port_estimate::media_of(model, Y25_GetPagesPerBlock(device), static_cast<std::uint32_t>(Y25_GetTotalBlocks(device)));
}

double listing(FlashDevice* device, int model) {
    return port_estimate::listing(media_of(device, model), files_of(device)).accesses(page_cost);
}

double check(FlashDevice* device, int model) {
    return port_estimate::check(media_of(device, model), files_of(device)).accesses(page_cost);
}

// With link blocks 10, 20, 30, 40, 50 and 20 deleted, 30 and 40 move, so moved is 2 and slots is
// 1. That gives 2 rounds and 1 + 2 * (2 - 1 + 1) = 5 parked copies. When no etc or mp3 file goes,
// the plan keeps its defaults.
double remove(FlashDevice* device, int model, const std::vector<PlayerFile>& all, const std::vector<PlayerFile>& gone) {
    std::set<std::uint16_t> deleted;
    for (const PlayerFile& file : gone) {
        if (packed(file)) deleted.insert(file.handle);
    }
    std::vector<std::uint16_t> links;  // the etc and mp3 link blocks, in order
    for (const PlayerFile& file : all) {
        if (packed(file)) links.push_back(file.handle);
    }
    std::sort(links.begin(), links.end());
    port_estimate::Packing plan;
    if (!deleted.empty() && links.size() > 1) {
        const std::uint16_t first_gone = *deleted.begin();
        std::size_t below_cap = 0;
        // Stopping one short leaves out the highest link block. The cap counts the blocks that
        // stay, including those below the first deleted one, which do not move.
        for (std::size_t k = 0; k + 1 < links.size() && below_cap < packed_at_most; ++k) {
            if (deleted.contains(links[k])) continue;
            ++below_cap;
            if (links[k] > first_gone) ++plan.moved;
        }
        // Zero when nothing moves, which the rounds below test for before dividing.
        const std::uint64_t slots = std::min<std::uint64_t>(deleted.size(), plan.moved);
        // Each round fills the slots the one before freed; by free blocks, the
        // moves that wait are copied twice, the highest link block with them.
        plan.rounds = slots == 0 ? 0 : (plan.moved + slots - 1) / slots;
        plan.parked_copies = plan.moved > slots ? slots + 2 * (plan.moved - slots + 1) : 0;
    }
    const port_estimate::Media media = media_of(device, model);
    return (port_estimate::map_update(media) + port_estimate::packing(media, plan)).accesses(page_cost);
}

double bad_block_test(FlashDevice* device, int model) {
    const port_estimate::Media media = media_of(device, model);
    return (port_estimate::open(media) + port_estimate::bad_block_test(media, Y25_GetBadBlockNumbers(device)))
        .accesses(page_cost);
}

}  // namespace flash_estimate
