#include "legacy/cut_saves.h"

#include "legacy/legacy_state.h"

#include <algorithm>
#include <memory>
#include <new>

namespace kesta::legacy {
namespace {

BlockZeroRecord* record_of(const LegacyDevice& device) {
    if (device.port_index > max_port_index) return nullptr;
    return &records().block_zero[device.port_index];
}

// Copies `image` into `kept`, allocating it the first time; false without memory.
bool keep(std::unique_ptr<LegacyDirectory>& kept, const LegacyDirectory& image) {
    if (!kept) kept.reset(new (std::nothrow) LegacyDirectory);
    if (!kept) return false;
    *kept = image;
    return true;
}

const std::uint8_t* bytes_of(const LegacyDirectory& image) { return reinterpret_cast<const std::uint8_t*>(&image); }

}  // namespace

void note_block_0(const LegacyDevice& device, const LegacyDirectory& stored) {
    if (BlockZeroRecord* record = record_of(device)) {
        if (!keep(record->last_known, stored)) record->last_known.reset();
    }
}

void begin_save(const LegacyDevice& device, const LegacyDirectory& image) {
    BlockZeroRecord* record = record_of(device);
    if (record == nullptr) return;
    record->cut_before.reset();
    record->cut_image.reset();
    // Without the block as it was, no mixture can be told: nothing is kept.
    if (!record->last_known) return;
    if (!keep(record->cut_before, *record->last_known) || !keep(record->cut_image, image)) {
        record->cut_before.reset();
        record->cut_image.reset();
    }
}

void end_save(const LegacyDevice& device, const LegacyDirectory& image) {
    BlockZeroRecord* record = record_of(device);
    if (record == nullptr) return;
    record->cut_before.reset();
    record->cut_image.reset();
    if (!keep(record->last_known, image)) record->last_known.reset();
}

bool is_cut_save(const LegacyDevice& device, const LegacyDirectory& stored) {
    const BlockZeroRecord* record = record_of(device);
    if (record == nullptr || !record->cut_before || !record->cut_image) return false;
    const std::uint8_t* now = bytes_of(stored);
    const std::uint8_t* before = bytes_of(*record->cut_before);
    const std::uint8_t* meant = bytes_of(*record->cut_image);
    // Where the block stops being the new image, it must be the old one to the end.
    const std::size_t landed = static_cast<std::size_t>(std::mismatch(now, now + block_size, meant).first - now);
    if (landed == block_size) return false;
    return std::equal(now + landed, now + block_size, before + landed) && !std::equal(now, now + block_size, before);
}

}  // namespace kesta::legacy
