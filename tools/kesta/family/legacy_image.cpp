// The docking station's player block by block, as an image file of the
// emulator holds it. Block 0 comes first in an image: the chains of the
// directory it holds give every other block its neighbour trailer.
#include "family/legacy_player.h"

#include "kesta/kesta_ext.h"

bool LegacyPlayer::image_layout(KestaImageLayout& layout) {
    if (kesta_ext_legacy_image_layout_of(device_, &layout) == 1) return true;
    failure("the player's layout");
    return false;
}

int LegacyPlayer::read_image_block(std::uint16_t block, std::uint8_t* out, std::uint32_t size, std::string& why) {
    const std::uint8_t* directory = block == 0 || image_directory_.empty() ? nullptr : image_directory_.data();
    const int read = kesta_ext_legacy_read_image_block(device_, directory, block, out, size);
    if (read == 0) {
        why = error_text();
    } else if (block == 0) {
        image_directory_.assign(out, out + LEGACY_BLOCK_SIZE);
    }
    return read;
}

bool LegacyPlayer::write_image_block(std::uint16_t block, const std::uint8_t* data, std::uint32_t size,
                                      std::string& why) {
    if (kesta_ext_legacy_write_image_block(device_, block, data, size) == 1) return true;
    why = error_text();
    return false;
}

// The directory the device holds is read again from the player (which now
// holds another than the one last saved here: that answer is no failure).
bool LegacyPlayer::reload() {
    if (kesRefreshContents(device_) == 1 || kesta_ext_legacy_error_word() == ERR_PLAYER_CHANGED) return true;
    failure("reading the restored directory");
    return false;
}
