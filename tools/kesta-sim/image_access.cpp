/*
 * Opens an image, claims it in the mode that suits the use, and wraps it in the store the commands
 * work on. The claim comes before the store exists, so no block is read through it unclaimed.
 * Ownership of the open file moves into the returned store.
 */
#include "image_access.h"

#include "portio/file_claim.h"

#include <cstdio>
#include <cstring>

std::unique_ptr<sim::NandStore> open_image(const std::string& path, ImageUse use) {
    const bool look = use == ImageUse::look;
    std::unique_ptr<sim::ImageFile> image =
        sim::ImageFile::open(path, look ? sim::ImageFile::Access::read_only : sim::ImageFile::Access::read_write);
    const platform::FileClaimResult claim =
        image->claim(look ? platform::ClaimMode::shared : platform::ClaimMode::exclusive);
    // Error 0 means another holder is in the way, which ends the command; a nonzero error means
    // locking itself failed, which leads to the warning below.
    if (!claim.taken && claim.error == 0) {
        throw sim::ImageError(path + " is in use" + platform::held_by(claim.holder) +
                              " (a command driving the player, or kesta-sim changing it); try again when it is done");
    }
    // Where the file system keeps no locks, nothing could keep others off anyway.
    if (!claim.taken) std::fprintf(stderr, "kesta-sim: cannot lock %s: %s; going on without\n", path.c_str(), std::strerror(claim.error));
    return std::make_unique<sim::NandStore>(std::move(image));
}
