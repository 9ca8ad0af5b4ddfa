// What a block write leaves on the flash when it does not finish, in each
// write model. An atomic player keeps a block write in its buffer until the
// block's last page has arrived (or the PC ends the command), so a cut in
// between costs nothing of the old content; a player landing pages one by one
// keeps exactly the pages that were finished over the old content; an
// erase-first player keeps those pages and the rest of the block erased.
// Where the flash is an image file, what is checked is what a new process
// would find in it.

#include "byte_patterns.h"
#include "fresh_media.h"
#include "image_file.h"
#include "link/byte_clocking.h"
#include "link/channel.h"
#include "link/transfer.h"
#include "nand_store.h"
#include "scratch_dir.h"
#include "sim_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testing_support::page_of;
using testing_support::pattern;
using testing_support::ScratchDir;

constexpr std::uint16_t base = 0x378;
constexpr std::uint16_t control = base + 2;
constexpr std::uint16_t no_delay = 0;

sim::MediaSpec y35_media() {
    sim::MediaSpec media;
    media.kind = sim::PlayerKind::y35;
    media.chip_code = 0x9875;
    return media;
}

// A media block clear of the map and its mirror.
std::uint16_t target_block() { return static_cast<std::uint16_t>(sim::media_layout(y35_media()).media_base + 20); }

std::vector<std::uint8_t> block_in_image(const std::string& path, std::uint16_t block) {
    sim::NandStore store(sim::ImageFile::open(path));
    std::vector<std::uint8_t> content(store.block_bytes());
    store.read_block(block, content);
    return content;
}

// Each page of `actual` must be the new one for the first `landed` pages and
// the old one after.
void expect_pages(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& fresh,
                  const std::vector<std::uint8_t>& old, std::size_t landed, std::size_t page_bytes) {
    ASSERT_EQ(actual.size(), old.size());
    for (std::size_t p = 0; p < actual.size() / page_bytes; ++p) {
        const auto& expected = p < landed ? fresh : old;
        EXPECT_EQ(page_of(actual, p, page_bytes), page_of(expected, p, page_bytes))
            << "page " << p << " should be " << (p < landed ? "new" : "old");
    }
}

// An image-backed player on its own port; the test holds the store and the
// player, so both outlive a player pulled from the port.
struct ImagePlayer {
    std::shared_ptr<sim::NandStore> store;
    std::shared_ptr<sim::Y25Player> player;
};

ImagePlayer plug_image_player(testing_support::SimMachine& machine, const std::string& path,
                              const sim::Y25PlayerOptions& options, const sim::ParallelPortOptions& port = {}) {
    ImagePlayer p;
    p.store = sim::create_media_image(path, y35_media());
    p.player = std::make_shared<sim::Y25Player>(p.store, options);
    machine.add_port(base, port).attach(p.player);
    return p;
}

// Positions, counted in accesses to the port, at which a full block write
// opens each page (the handshake's first control write); the last entry is
// the control write that ends the final page. Found by doing the same write
// on a machine of its own.
std::vector<std::size_t> page_openings(const std::vector<std::uint8_t>& data) {
    testing_support::SimMachine machine;
    sim::Y25Player& player = machine.attach_player(base, y35_media());
    const std::uint16_t pages = player.store().pages_per_block();
    machine.clear_records();
    kesta::link::Channel channel = kesta::link::channel_for(base);
    EXPECT_TRUE(kesta::link::write_block(channel, target_block(), pages, data, no_delay));

    std::vector<std::size_t> openings;
    const auto& trace = machine.trace();
    for (std::size_t i = 0; i < trace.size(); ++i) {
        EXPECT_TRUE(trace[i].port >= base && trace[i].port <= control) << "access " << i << " left the port";
        if (trace[i].write && trace[i].port == control && trace[i].value == 0xC4) openings.push_back(i);
    }
    EXPECT_EQ(openings.size(), pages + 1u);
    return openings;
}

constexpr sim::WriteModel all_models[] = {sim::WriteModel::atomic, sim::WriteModel::pages, sim::WriteModel::erase_first};

std::string model_name(sim::WriteModel model) {
    switch (model) {
        case sim::WriteModel::atomic: return "atomic";
        case sim::WriteModel::pages: return "pages";
        case sim::WriteModel::erase_first: return "erase-first";
    }
    return "?";
}

// Pages of an unfinished block write that reached the flash when `finished`
// pages had arrived whole.
std::size_t landed(sim::WriteModel model, std::size_t finished) {
    return model == sim::WriteModel::atomic ? 0 : finished;
}

// What the pages that did not land hold: the old content, unless the block
// was erased when its write began.
std::vector<std::uint8_t> unsent_pages(sim::WriteModel model, const std::vector<std::uint8_t>& old) {
    return model == sim::WriteModel::erase_first ? std::vector<std::uint8_t>(old.size(), 0xFF) : old;
}

struct CutCase {
    std::size_t cut_in_page;  // the player is pulled halfway through this page
    sim::WriteModel model;
};

void PrintTo(const CutCase& c, std::ostream* out) {
    *out << "cut in page " << c.cut_in_page << ", " << model_name(c.model);
}

class PulledPlayerTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(PulledPlayerTest, KeepsOldContentOfUnfinishedWrite) {
    const CutCase c = GetParam();
    ScratchDir dir;
    const std::string path = dir.file("player.img");
    const std::size_t block_bytes = sim::media_layout(y35_media()).block_bytes();
    const auto old = pattern(block_bytes, 1);
    const auto fresh = pattern(block_bytes, 2);

    const std::vector<std::size_t> openings = page_openings(fresh);
    ASSERT_GT(openings.size(), c.cut_in_page + 1);
    sim::ParallelPortOptions port;
    port.remove_device_after = (openings[c.cut_in_page] + openings[c.cut_in_page + 1]) / 2;

    testing_support::SimMachine machine;
    sim::Y25PlayerOptions options;
    options.write_model = c.model;
    ImagePlayer p = plug_image_player(machine, path, options, port);
    p.store->write_block(target_block(), old);
    kesta::link::Channel channel = kesta::link::channel_for(base);

    // What write_block reports is the link's business (a cut in the last page
    // leaves nothing for it to notice); what is checked here is the flash.
    kesta::link::write_block(channel, target_block(), p.store->pages_per_block(), fresh, no_delay);
    ASSERT_FALSE(machine.bus().port_at(base)->has_device());

    expect_pages(block_in_image(path, target_block()), fresh, unsent_pages(c.model, old), landed(c.model, c.cut_in_page),
                 p.store->page_bytes());
}

std::string cut_case_name(const ::testing::TestParamInfo<CutCase>& param) {
    std::string model = model_name(param.param.model);
    model.erase(std::remove(model.begin(), model.end(), '-'), model.end());
    return "InPage" + std::to_string(param.param.cut_in_page) + "_" + model;
}

INSTANTIATE_TEST_SUITE_P(sim, PulledPlayerTest,
                         ::testing::Values(CutCase{0, sim::WriteModel::atomic}, CutCase{5, sim::WriteModel::atomic},
                                           CutCase{31, sim::WriteModel::atomic}, CutCase{0, sim::WriteModel::pages},
                                           CutCase{5, sim::WriteModel::pages}, CutCase{31, sim::WriteModel::pages},
                                           CutCase{0, sim::WriteModel::erase_first},
                                           CutCase{5, sim::WriteModel::erase_first},
                                           CutCase{31, sim::WriteModel::erase_first}),
                         cut_case_name);

// The PC gives up on a block write after some finished pages and starts a new
// command, as it does after a time-out.
TEST(simPowerCut, NewFrameDropsTheUnfinishedBlock) {
    for (sim::WriteModel model : all_models) {
        for (std::size_t sent : {std::size_t{1}, std::size_t{31}}) {
            SCOPED_TRACE(model_name(model) + ", " + std::to_string(sent) + " pages sent");
            testing_support::SimMachine machine;
            sim::Y25PlayerOptions options;
            options.write_model = model;
            sim::Y25Player& player = machine.attach_player(base, y35_media(), options);
            sim::NandStore& store = player.store();
            const auto old = pattern(store.block_bytes(), 1);
            const auto fresh = pattern(store.block_bytes(), 2);
            store.write_block(target_block(), old);
            kesta::link::Channel channel = kesta::link::channel_for(base);

            const std::uint16_t block = target_block();
            const std::array<std::uint8_t, 5> write_frame = {0x05, 0x4A, static_cast<std::uint8_t>(block >> 8),
                                                             static_cast<std::uint8_t>(block), 0x04};
            ASSERT_TRUE(channel.send_command(write_frame));
            for (std::size_t page = 0; page < sent; ++page) {
                ASSERT_TRUE(channel.handshake({0xC4, 0xC0, 0xC0})) << "page " << page;
                kesta::link::send_page(channel, fresh.data() + page * store.page_bytes(), no_delay);
            }
            // Close the last page as if another were to follow, then start over.
            channel.write_control(0xC4);
            ASSERT_NE(channel.wait_status(0x40, kesta::link::Until::equal), 0u);

            // The new command runs to its end, so nothing of the dropped write
            // may land later either.
            std::vector<std::uint8_t> read_back(store.block_bytes());
            ASSERT_TRUE(kesta::link::read_block(channel, block, store.pages_per_block(), read_back, no_delay));
            expect_pages(read_back, fresh, unsent_pages(model, old), landed(model, sent), store.page_bytes());
            std::vector<std::uint8_t> stored(store.block_bytes());
            store.read_block(block, stored);
            EXPECT_EQ(stored, read_back);
        }
    }
}

TEST(simPowerCut, FinishedBlockIsInTheImageAsOneWrite) {
    ScratchDir dir;
    const std::string path = dir.file("player.img");
    testing_support::SimMachine machine;
    ImagePlayer p = plug_image_player(machine, path, {});
    const auto fresh = pattern(p.store->block_bytes(), 5);
    const std::uint64_t writes_before = p.store->block_writes();
    kesta::link::Channel channel = kesta::link::channel_for(base);

    ASSERT_TRUE(kesta::link::write_block(channel, target_block(), p.store->pages_per_block(), fresh, no_delay));

    // One write of the whole block: there is no moment in which the image
    // holds half of it.
    EXPECT_EQ(p.store->block_writes() - writes_before, 1u);
    EXPECT_EQ(block_in_image(path, target_block()), fresh);
}

// A block read cut inside a page: the bytes read before the cut come as
// stored, and from the first data read past the counted accesses on the
// port reads the open bus, to the access, wherever in the page it falls.
TEST(simPowerCut, ReadCutInsideAPageEndsAtTheCountedAccess) {
    const std::size_t block_bytes = sim::media_layout(y35_media()).block_bytes();
    const std::vector<std::uint8_t> stored = pattern(block_bytes, 3);
    const auto plug = [&](testing_support::SimMachine& machine) -> sim::Y25Player& {
        sim::Y25Player& player = machine.attach_player(base, y35_media());
        player.store().write_block(target_block(), stored);
        return player;
    };
    // Where the data reads of the whole read fall, on a machine of its own.
    std::vector<std::size_t> data_reads;
    std::size_t page_bytes = 0;
    {
        testing_support::SimMachine machine;
        sim::Y25Player& player = plug(machine);
        page_bytes = player.store().page_bytes();
        machine.clear_records();
        kesta::link::Channel channel = kesta::link::channel_for(base);
        std::vector<std::uint8_t> whole(block_bytes);
        ASSERT_TRUE(
            kesta::link::read_block(channel, target_block(), player.store().pages_per_block(), whole, no_delay));
        ASSERT_EQ(whole, stored);
        const auto& trace = machine.trace();
        for (std::size_t i = 0; i < trace.size(); ++i) {
            if (!trace[i].write && trace[i].port == base) data_reads.push_back(i);
        }
        ASSERT_EQ(data_reads.size(), block_bytes);
    }
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{333}, page_bytes - 1, page_bytes + 7}) {
        testing_support::SimMachine machine;
        sim::ParallelPortOptions port;
        port.remove_device_after = data_reads[cut];
        machine.add_port(base, port);
        sim::Y25Player& player = plug(machine);
        kesta::link::Channel channel = kesta::link::channel_for(base);
        std::vector<std::uint8_t> read(block_bytes);
        kesta::link::read_block(channel, target_block(), player.store().pages_per_block(), read, no_delay);
        EXPECT_FALSE(machine.bus().port_at(base)->has_device()) << "cut at byte " << cut;
        const std::size_t page_end = (cut / page_bytes + 1) * page_bytes;
        EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + std::ptrdiff_t(cut), read.begin()))
            << "cut at byte " << cut;
        EXPECT_TRUE(std::all_of(read.begin() + std::ptrdiff_t(cut), read.begin() + std::ptrdiff_t(page_end),
                                [](std::uint8_t b) { return b == 0xFF; }))
            << "cut at byte " << cut;
    }
}

TEST(simPowerCut, ShortBlockWriteKeepsTheUnsentPages) {
    for (sim::WriteModel model : all_models) {
        SCOPED_TRACE(model_name(model));
        ScratchDir dir;
        const std::string path = dir.file("player.img");
        testing_support::SimMachine machine;
        sim::Y25PlayerOptions options;
        options.write_model = model;
        ImagePlayer p = plug_image_player(machine, path, options);
        const auto old = pattern(p.store->block_bytes(), 1);
        const auto fresh = pattern(p.store->block_bytes(), 2);
        p.store->write_block(target_block(), old);
        kesta::link::Channel channel = kesta::link::channel_for(base);

        const std::uint32_t sent = 10;
        ASSERT_TRUE(kesta::link::write_block(channel, target_block(), sent, fresh, no_delay));

        expect_pages(block_in_image(path, target_block()), fresh, unsent_pages(model, old), sent,
                     p.store->page_bytes());
    }
}

TEST(simPowerCut, WriteModelsAreNamedForTheEnvironment) {
    EXPECT_EQ(sim::write_model_named("atomic"), sim::WriteModel::atomic);
    EXPECT_EQ(sim::write_model_named("pages"), sim::WriteModel::pages);
    EXPECT_EQ(sim::write_model_named("erase-first"), sim::WriteModel::erase_first);
    for (const char* wrong : {"", "erase_first", "Atomic", "pages "}) {
        EXPECT_EQ(sim::write_model_named(wrong), std::nullopt) << "'" << wrong << "'";
    }
}

}  // namespace
