// The player image files of the emulator, for hosts that back a player up
// into one and restore it from one: the one reader and writer of the format
// (sim/image_file) behind a C face, so that an image a host writes is the
// image the emulator and kesta-sim open.
#include "errors/export_guard.h"
#include "image_file.h"
#include "kesta/kesta_ext.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>

// The handle a host holds. `file` is set before the handle is given out, which is why on_image
// uses it unchecked; `error` concerns the last block transfer and is empty after a successful one.
struct KestaImage {
    std::unique_ptr<sim::ImageFile> file;
    std::string error;
};

namespace errors = kesta::errors;

// layout_from and layout_to cast between the two sets of values, so they have to agree.
static_assert(KESTA_IMAGE_Y25 == static_cast<int>(sim::PlayerKind::y25) &&
                  KESTA_IMAGE_Y35 == static_cast<int>(sim::PlayerKind::y35) &&
                  KESTA_IMAGE_STATION == static_cast<int>(sim::PlayerKind::legacy),
              "the exported kinds are the image header's");

namespace {

// Cuts the text to fit and ends it with a zero: "block" in a buffer of 4 becomes "blo". A size of
// 0 has to return early, since size - 1 would wrap round.
void put_text(const std::string& text, char* out, std::uint32_t size) {
    if (out == nullptr || size == 0) return;
    const std::size_t length = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

sim::ImageLayout layout_from(const KestaImageLayout& given) {
    // The counts come from the host and are used as bounds for the layout's fixed arrays, so they
    // are checked before anything is read from those.
    if (given.range_count > KESTA_IMAGE_MAX_RANGES || given.bad_count > KESTA_IMAGE_MAX_BAD_BLOCKS) {
        throw sim::ImageError("the layout has more ranges or bad blocks than an image holds");
    }
    // Keeps the cast below to kinds that exist; this relies on the exported kinds being
    // consecutive, with the station last.
    if (given.kind < KESTA_IMAGE_Y25 || given.kind > KESTA_IMAGE_STATION) {
        throw sim::ImageError("unknown player kind " + std::to_string(given.kind));
    }
    sim::ImageLayout layout;
    layout.kind = static_cast<sim::PlayerKind>(given.kind);
    layout.page_size = given.page_size;
    layout.pages_per_block = given.pages_per_block;
    layout.chip_code = given.chip_code;
    layout.media_base = given.media_base;
    layout.station_version = given.station_version;
    for (std::uint16_t i = 0; i < given.range_count; ++i) layout.ranges.push_back({given.range_first[i], given.range_blocks[i]});
    layout.bad_blocks.insert(given.bad_blocks, given.bad_blocks + given.bad_count);
    return layout;
}

void layout_to(const sim::ImageLayout& layout, KestaImageLayout& out) {
    // Also sets both counts to zero, which the loops below use as the next free index.
    out = KestaImageLayout{};
    out.kind = static_cast<std::uint32_t>(layout.kind);
    out.page_size = layout.page_size;
    out.pages_per_block = layout.pages_per_block;
    out.chip_code = layout.chip_code;
    out.media_base = layout.media_base;
    out.station_version = layout.station_version;
    // An opened image was validated: at most 16 ranges and 1024 bad blocks.
    for (const sim::BlockRange& range : layout.ranges) {
        out.range_first[out.range_count] = range.first;
        out.range_blocks[out.range_count] = range.count;
        ++out.range_count;
    }
    for (const std::uint16_t block : layout.bad_blocks) out.bad_blocks[out.bad_count++] = block;
}

// Runs a block transfer of `image`, keeping why it failed in the image.
template <class Body>
std::int32_t on_image(const char* name, KestaImage* image, Body body) {
    // There is no image to keep a reason in; kesta_ext_image_error answers "no image" for the same
    // null.
    if (image == nullptr) return 0;
    return errors::guarded(name, errors::Store::none, 0, [&]() -> std::int32_t {
        // Cleared first, so that a reason left by an earlier transfer does not outlast a
        // successful one.
        image->error.clear();
        try {
            body(*image->file);
            return 1;
        } catch (const sim::ImageError& e) {
            image->error = e.what();
            return 0;
        }
    });
}

// `error` must be empty on entry, because the result is whether it still is at the end. The size
// has to match the block exactly; a larger buffer is refused too.
bool block_fits(const sim::ImageFile& file, std::uint16_t block, std::uint32_t size, std::string& error) {
    if (!file.layout().contains(block)) {
        error = "block " + std::to_string(block) + " is not in the image";
    } else if (size != file.layout().block_bytes()) {
        error = "a block of the image holds " + std::to_string(file.layout().block_bytes()) + " bytes, not " +
                std::to_string(size);
    }
    return error.empty();
}

}  // namespace

extern "C" {

KESTA_API KestaImage* kesta_ext_image_create(const char* path, const KestaImageLayout* layout, char* error,
                                             uint32_t size) {
    return errors::guarded(__func__, errors::Store::none, nullptr, [&]() -> KestaImage* {
        if (path == nullptr || layout == nullptr) {
            put_text("no image path or layout", error, size);
            return nullptr;
        }
        try {
            // Owned here until release(), so a failure in create frees the handle. After that it
            // is the host's, to be given back through kesta_ext_image_close.
            auto image = std::make_unique<KestaImage>();
            image->file = sim::ImageFile::create(path, layout_from(*layout));
            return image.release();
        } catch (const sim::ImageError& e) {
            put_text(e.what(), error, size);
            return nullptr;
        }
    });
}

KESTA_API KestaImage* kesta_ext_image_open(const char* path, char* error, uint32_t size) {
    return errors::guarded(__func__, errors::Store::none, nullptr, [&]() -> KestaImage* {
        if (path == nullptr) {
            put_text("no image path", error, size);
            return nullptr;
        }
        try {
            auto image = std::make_unique<KestaImage>();
            // Opened for reading only: an image to be filled with blocks is one made by
            // kesta_ext_image_create.
            image->file = sim::ImageFile::open(path, sim::ImageFile::Access::read_only);
            return image.release();
        } catch (const sim::ImageError& e) {
            put_text(e.what(), error, size);
            return nullptr;
        }
    });
}

KESTA_API void kesta_ext_image_layout(const KestaImage* image, KestaImageLayout* layout) {
    errors::guarded(__func__, errors::Store::none, 0, [&]() -> int {
        // With either pointer null, the host's layout is left as it was.
        if (image != nullptr && layout != nullptr) layout_to(image->file->layout(), *layout);
        return 0;
    });
}

KESTA_API int32_t kesta_ext_image_read_block(KestaImage* image, uint16_t block, uint8_t* out, uint32_t size) {
    return on_image(__func__, image, [&](sim::ImageFile& file) {
        std::string problem = out == nullptr ? "no buffer" : "";
        // A missing buffer skips block_fits, which expects an empty text. The exception goes no
        // further than on_image, which stores its message in the image and returns 0.
        if (!problem.empty() || !block_fits(file, block, size, problem)) throw sim::ImageError(problem);
        file.read_block(block, std::span(out, size));
    });
}

KESTA_API int32_t kesta_ext_image_write_block(KestaImage* image, uint16_t block, const uint8_t* data,
                                              uint32_t size) {
    return on_image(__func__, image, [&](sim::ImageFile& file) {
        std::string problem = data == nullptr ? "no data" : "";
        // All checks come before write_block, so a refused call changes nothing in the image.
        if (!problem.empty() || !block_fits(file, block, size, problem)) throw sim::ImageError(problem);
        file.write_block(block, std::span(data, size));
    });
}

KESTA_API const char* kesta_ext_image_error(const KestaImage* image) {
    // The pointer leads into the image's own string: it holds until the next block transfer on
    // this image or until the image is closed.
    return image == nullptr ? "no image" : image->error.c_str();
}

// Destroys the image file object along with the handle; a null image is allowed, as deleting null
// does nothing.
KESTA_API void kesta_ext_image_close(KestaImage* image) { delete image; }

}  // extern "C"
