// The Y25/Y35 block by block, as an image file of the emulator holds it.
#include "family/flash_player.h"

#include "kesta/kesta_ext.h"

namespace {

std::string device_error(FlashDevice* device) { return kesGetErrorString(Y25_GetLastError(device)); }

}  // namespace

// Failures here and in reload() are printed at once through failure(); the two block calls hand
// their reason back in why instead, so the caller decides how to report it.
bool FlashPlayer::image_layout(KestaImageLayout& layout) {
    if (kesta_ext_image_layout_of(device_, &layout) == 1) return true;
    failure("the player's layout");
    return false;
}

// Only a return of 0 fills why; other values go back to the caller unchanged.
int FlashPlayer::read_image_block(std::uint16_t block, std::uint8_t* out, std::uint32_t size, std::string& why) {
    const int read = kesta_ext_read_image_block(device_, block, out, size);
    if (read == 0) why = device_error(device_);
    return read;
}

bool FlashPlayer::write_image_block(std::uint16_t block, const std::uint8_t* data, std::uint32_t size,
                                    std::string& why) {
    if (kesta_ext_write_image_block(device_, block, data, size) == 1) return true;
    why = device_error(device_);
    return false;
}

// Needed after blocks were written behind the library's back, so that its map matches the player
// again. Only success clears map_damaged_, which check() and repair() go by.
bool FlashPlayer::reload() {
    if (Y25_Initialize(device_) == 1) {
        map_damaged_ = false;
        return true;
    }
    failure("reading the restored memory map");
    return false;
}
