#pragma once
// A player holding a few files whose contents the test remembers, so every
// file the map still names can be read back and compared.

#include "media_fixture.h"
#include "player_files.h"

#include <map>
#include <string>

namespace media_tests {

struct PlayerWithFiles : OpenPlayer {
    explicit PlayerWithFiles(sim::PlayerKind kind, const sim::Y25PlayerOptions& options = {})
        : OpenPlayer({.kind = kind, .chip_code = 0x9875}, options), base_block(player.store().layout().media_base) {}

    std::uint16_t at(int entry) const { return static_cast<std::uint16_t>(base_block + entry); }

    // A file whose link block is at `link_entry`, image and data blocks below `top_entry`.
    void add(const std::string& name, char type, int link_entry, int top_entry, std::size_t data_blocks) {
        const std::size_t per_block = std::size_t{player.store().pages_per_block()} * 512;
        std::vector<std::uint8_t> content(data_blocks == 0 ? 0 : (data_blocks - 1) * per_block + 777);
        for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 31 + name.size());
        sim::PlayerFile file{.link_block = at(link_entry), .type = type, .name = name,
                             .file_length = static_cast<std::uint32_t>(content.size()),
                             .image_block = at(top_entry)};
        for (std::size_t k = 1; k <= data_blocks; ++k) file.data_blocks.push_back(at(top_entry - static_cast<int>(k)));
        sim::write_file(player.store(), file, content);
        contents[name] = content;
    }

    // Names of the files the player's map holds, in map order; each must read
    // back whole and the image must be consistent.
    std::vector<std::string> files_read_back_whole() {
        std::vector<std::string> names;
        for (const sim::PlayerFileView& view : sim::list_files(player.store())) {
            names.push_back(view.file.name);
            const auto it = contents.find(view.file.name);
            EXPECT_TRUE(it != contents.end() && sim::read_file_content(player.store(), view) == it->second)
                << view.file.name << " does not read back whole";
        }
        EXPECT_EQ(sim::check_files(player.store()), std::vector<std::string>{});
        return names;
    }

    std::uint8_t mark_on_player(int entry) {
        const std::vector<std::uint8_t> map = block(base_block);
        return map[static_cast<std::size_t>(entry / 512) * page_bytes + entry % 512];
    }

    std::uint16_t base_block;
    std::map<std::string, std::vector<std::uint8_t>> contents;
};

}  // namespace media_tests
