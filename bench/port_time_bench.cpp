// Time on a real port: every `kesta` command's library work, through the C
// exports the command uses, counted in port accesses on emulated players and
// a docking station, against the floor the on-flash layout forces (README.md,
// "Time on a real port", derives each floor). One access is about 1 µs on a
// real port, so the accesses are the seconds a person waits.
//
// port_time_bench [--quick]: --quick measures the 100-file Y35 and the
// 40-file station only (the smoke run).

#include "dialog/backend_choice.h"
#include "dialog/headless_backend.h"
#include "fresh_media.h"
#include "kesta/kesta.h"
#include "kesta/kesta_ext.h"
#include "library_state.h"
#include "link/flash_device.h"
#include "media_map.h"
#include "player_files.h"
#include "player_image.h"
#include "port_estimate.h"
#include "port/port_backend.h"
#include "sim_bus.h"
#include "store_copy.h"
#include "station_machine.h"
#include "y25_player.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t port_base = 0x378;  // the library's port 1
constexpr std::size_t file_bytes = 3000;

struct Family {
    const char* title;
    sim::MediaSpec media;
    std::uint16_t model;
};

const Family y25{"Y25", {.kind = sim::PlayerKind::y25, .chip_code = 0x98E6}, kesta::link::model_y25};
const Family y35{"Y35", {.kind = sim::PlayerKind::y35, .chip_code = 0x9875}, kesta::link::model_y35};

std::string file_name(std::size_t i) { return "f" + std::to_string(i) + ".txt"; }

std::vector<std::uint8_t> file_content(std::size_t i) {
    std::vector<std::uint8_t> bytes(file_bytes);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(k * 131 + i);
    return bytes;
}

// A player holding `count` etc files named f0.txt ... laid out as the library
// lays them: link blocks from the bottom of the map up, image and data blocks
// from the top down. A file holds 3,000 bytes while the media has room for
// the rest to hold at least their link and image blocks (a Y35 of 2,048
// blocks holds 1,000 files only so: the files beyond that room are empty),
// and four blocks stay free for `put`.
std::shared_ptr<sim::NandStore> player_holding(const Family& family, std::size_t count) {
    std::shared_ptr<sim::NandStore> store = sim::create_media_in_memory(family.media);
    const sim::MediaMap map = sim::read_media_map(*store);
    std::vector<std::uint16_t> free_blocks;
    for (std::size_t e = sim::first_file_entry; e < map.marks.size(); ++e) {
        const std::uint16_t block = map.block_of(e);
        if (map.marks[e] == 0xFF && map.holds_file_block(block) && !store->is_bad(block)) free_blocks.push_back(block);
    }
    std::size_t low = 0;
    std::size_t high = free_blocks.size();
    constexpr std::size_t kept_free = 4;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t left = high - low;
        const bool with_data = left >= 3 + 2 * (count - i - 1) + kept_free;
        if (left < 2 + kept_free) throw std::runtime_error("the media holds fewer files than asked");
        sim::PlayerFile file{.link_block = free_blocks[low++], .type = 'e', .name = file_name(i)};
        file.image_block = free_blocks[--high];
        std::vector<std::uint8_t> content;
        if (with_data) {
            file.data_blocks = {free_blocks[--high]};
            content = file_content(i);
            file.file_length = static_cast<std::uint32_t>(content.size());
        }
        sim::write_file(*store, file, content);
    }
    return store;
}

// The scratch folder for the files `put` sends and `get` brings back.
struct Scratch {
    Scratch() {
        folder = fs::temp_directory_path() / ("port_time_bench_" + std::to_string(::getpid()));
        fs::create_directories(folder / "back");
        source = (folder / "new.txt").string();
        const std::vector<std::uint8_t> bytes = file_content(7);
        std::ofstream(source, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
    std::string source;
};

// One emulated player on port 1, the bus counting what reaches it.
struct PlayerMachine {
    PlayerMachine(std::shared_ptr<sim::NandStore> store, std::uint16_t model) {
        kesta::library().reset();
        auto clock = std::make_unique<platform::VirtualClock>();
        auto owned_bus = std::make_unique<sim::SimBus>(*clock);
        bus = owned_bus.get();
        player = std::make_shared<sim::Y25Player>(std::move(store));
        bus->add_port(port_base).attach(player);
        kesta::port::Backend backend;
        backend.clock = std::move(clock);
        backend.bus = std::move(owned_bus);
        backend.description = "port time bench";
        kesta::port::install(std::move(backend));
        start = bus->accesses();
        device = Y25_Open(1, model);
        if (device != nullptr && Y25_Initialize(device) != 1) {
            Y25_Close(device);
            device = nullptr;
        }
    }
    ~PlayerMachine() {
        if (device != nullptr) Y25_Close(device);
        kesta::library().reset();
    }
    PlayerMachine(const PlayerMachine&) = delete;
    PlayerMachine& operator=(const PlayerMachine&) = delete;

    std::uint64_t accesses() const { return bus->accesses() - start; }

    sim::SimBus* bus = nullptr;
    std::shared_ptr<sim::Y25Player> player;
    FlashDevice* device = nullptr;
    std::uint64_t start = 0;
};

// What the command line does with the exports, command by command (the
// session's open and map load are counted with each).
std::vector<int> indexes_named(FlashDevice* device, const std::string& name) {
    std::vector<int> indexes;
    int index = 0;
    for (std::uint16_t handle = Y25_FindFirst(device); handle != 0; handle = Y25_FindNext(device, handle), ++index) {
        FileInfo info{};
        if (Y25_GetFileInfoFromHandle(device, handle, &info) != 0 && strcasecmp(info.name, name.c_str()) == 0) {
            indexes.push_back(index);
        }
    }
    return indexes;
}

struct Found {
    std::uint16_t handle = 0;
    int index = -1;
};

Found find(FlashDevice* device, const std::string& name) {
    const std::vector<int> indexes = indexes_named(device, name);
    if (indexes.size() != 1) return {};
    return {Y25_GetFileHandleFromName(device, name.c_str()), indexes.front()};
}

bool run_info(FlashDevice* device) {
    Y25_GetKestaType(device);
    Y25_GetMediaType(device);
    Y25_GetPagesPerBlock(device);
    Y25_GetTotalBlocks(device);
    Y25_GetTotalPages(device);
    Y25_GetUsablePages(device);
    Y25_GetFreePages(device);
    Y25_GetBadBlockNumbers(device);
    Y25_GetFileCounts(device);
    return Y25_GetLastError(device) == ERR_NONE;
}

bool run_ls(FlashDevice* device, std::size_t files) {
    Y25_SetLastError(device, ERR_NONE);
    std::size_t listed = 0;
    for (std::uint16_t handle = Y25_FindFirst(device); handle != 0; handle = Y25_FindNext(device, handle)) {
        FileInfo info{};
        listed += Y25_GetFileInfoFromHandle(device, handle, &info) != 0 ? 1 : 0;
    }
    return listed == files && Y25_GetFileCounts(device) == files;
}

bool run_find(FlashDevice* device, std::size_t files) {
    return files == 0 ? find(device, "f50.txt").handle == 0 : find(device, file_name(files / 2)).handle != 0;
}

bool run_get(FlashDevice* device, const Scratch& scratch, std::size_t files) {
    const Found file = find(device, file_name(files / 2));
    FileInfo info{};
    if (file.handle == 0 || Y25_GetFileInfoFromHandle(device, file.handle, &info) == 0) return false;
    const std::string back = (scratch.folder / "back" / "got.txt").string();
    const bool ok = Y25_UDCopyFileFromKESTA(nullptr, 0, device, static_cast<std::uint16_t>(file.index), back.c_str()) == 1 &&
                    Y25_GetLastError(device) == ERR_NONE;
    std::error_code ignored;
    const bool whole = fs::file_size(back, ignored) == (info.file_size);
    fs::remove(back, ignored);
    return ok && whole;
}

bool run_put(FlashDevice* device, const Scratch& scratch, std::size_t files) {
    if (!indexes_named(device, "new.txt").empty()) return false;
    Y25_GetFileSize(scratch.source.c_str());
    const bool ok = Y25_UDCopyFileToKESTA(nullptr, 0, device, scratch.source.c_str(), "new.txt") == 1 &&
                    Y25_GetLastError(device) == ERR_NONE;
    Y25_GetFreePages(device);
    return ok && Y25_GetFileCounts(device) == files + 1;
}

bool run_check(FlashDevice* device) {
    int faults = 0;
    const auto sink = [](void* context, const char*) { ++*static_cast<int*>(context); };
    Y25_SetLastError(device, ERR_NONE);
    const int32_t checked = kesta_ext_check_media(device, sink, &faults);
    Y25_GetFileCounts(device);
    std::uint16_t leaked[16];
    return checked >= 0 && faults == 0 && kesta_ext_leaked_blocks(device, leaked, 16) == 0;
}

bool run_rm(FlashDevice* device, std::size_t files) {
    const Found file = find(device, file_name(files / 2));
    if (file.handle == 0) return false;
    Y25_SetLastError(device, ERR_NONE);
    if (Y25_QueryDeleteFileBlock(device, file.handle) != 1) return false;
    return Y25_FlushDeleteFile(device, 1) == 1 && Y25_GetFileCounts(device) == files - 1;
}

bool run_format(FlashDevice* device) {
    Y25_SetLastError(device, ERR_NONE);
    Y25_Format(device, 1);
    if (Y25_GetLastError(device) != ERR_NONE) return false;
    for (int polls = 0; Y25_CheckFormatDone(device) == 0; ++polls) {
        if (polls > 100000) return false;
    }
    return Y25_GetLastError(device) == ERR_NONE && Y25_GetFileCounts(device) == 0;
}

bool run_badblocks(FlashDevice* device) {
    if (Y25_ScanAndCorrectBadBlocks(device) == 0 && Y25_GetBadBlockNumbers(device) != 0) return false;
    std::vector<std::uint16_t> blocks(8192);
    Y25_GetBadBlockList(device, blocks.data());
    return true;
}

// backup: every block of the image read once when its own records vouch for
// it, twice (and compared) otherwise; the blocks read are kept as the image.
using ImageBlocks = std::map<std::uint16_t, std::vector<std::uint8_t>>;

bool run_backup(FlashDevice* device, ImageBlocks& image) {
    KestaImageLayout layout{};
    if (kesta_ext_image_layout_of(device, &layout) != 1) return false;
    std::vector<std::uint8_t> first(image_block_bytes(layout));
    std::vector<std::uint8_t> second(first.size());
    const auto size = static_cast<std::uint32_t>(first.size());
    for (const std::uint16_t block : image_block_list(layout)) {
        const int read = kesta_ext_read_image_block(device, block, first.data(), size);
        if (read == 0 || (read == 2 && (kesta_ext_read_image_block(device, block, second.data(), size) == 0 ||
                                        first != second))) {
            return false;
        }
        image[block] = first;
    }
    return true;
}

// restore: every block of the image written once, the records block last,
// then the map loaded again and the player checked.
bool run_restore(FlashDevice* device, const ImageBlocks& image) {
    KestaImageLayout layout{};
    if (kesta_ext_image_layout_of(device, &layout) != 1) return false;
    for (const bool records : {false, true}) {
        for (const auto& [block, bytes] : image) {
            if ((block == layout.media_base) != records) continue;
            if (kesta_ext_write_image_block(device, block, bytes.data(), static_cast<std::uint32_t>(bytes.size())) != 1) {
                return false;
            }
        }
    }
    return Y25_Initialize(device) == 1 && kesta_ext_check_media(device, nullptr, nullptr) == 0;
}

// The blocks of a player's ranges, its own area included.
std::uint64_t range_blocks(const sim::NandStore& store) {
    std::uint64_t blocks = 0;
    for (const sim::BlockRange& range : store.layout().ranges) blocks += range.count;
    return blocks;
}

using port_estimate::PageCost;
using Floor = port_estimate::Pages;

struct Layout {
    port_estimate::Media media;
    std::uint64_t bad_marks = 0;  // blocks the map marks bad, which the re-test writes and reads
    std::vector<sim::PlayerFileView> files;
    std::vector<port_estimate::FileRecords> records;  // each file's, as the estimates take them
};

Layout layout_of(const Family& family, sim::NandStore& store) {
    Layout layout;
    const sim::MediaMap map = sim::read_media_map(store);
    layout.media = port_estimate::media_of(family.model, store.layout().pages_per_block,
                                           static_cast<std::uint32_t>((map.marks.size() + 511) / 512));
    // Block 1354 is bad on every media this library formats, and the test
    // always finds it bad: the re-test leaves it out.
    constexpr std::uint16_t always_bad = 1354;
    for (std::size_t e = 0; e < map.marks.size(); ++e) {
        layout.bad_marks += map.marks[e] == 0x00 && map.block_of(e) != always_bad ? 1 : 0;
    }
    layout.files = sim::list_files(store);
    for (const sim::PlayerFileView& file : layout.files) {
        layout.records.push_back({.header_pages = port_estimate::header_pages(file.file.name.size()),
                                  .list_pages = port_estimate::list_pages(file.block_list.size()),
                                  .data_blocks = file.file.data_blocks.size()});
    }
    return layout;
}

struct Row {
    std::string machine;
    std::string command;
    bool ok = false;
    std::uint64_t accesses = 0;
    double floor = 0;
    double wall_seconds = 0;  // real time taken (KESTA_SIM_ACCESS_NS=1000 makes it the port's)
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void print_row(const Row& row) {
    std::printf("| %-16s | %-9s | %12llu | %8.3f | %12.0f | %6.2f | %8.3f |%s\n", row.machine.c_str(),
                row.command.c_str(), static_cast<unsigned long long>(row.accesses),
                port_estimate::seconds(static_cast<double>(row.accesses)), row.floor,
                row.floor > 0 ? static_cast<double>(row.accesses) / row.floor : 0.0, row.wall_seconds,
                row.ok ? "" : " FAILED");
    std::fflush(stdout);
}

PageCost page_cost(const Family& family, sim::NandStore& empty) {
    PlayerMachine machine(kesta_bench::copy_of(empty), family.model);
    PageCost cost{0, 0};
    if (machine.device == nullptr) return cost;
    const std::uint32_t pages = Y25_GetPagesPerBlock(machine.device);
    const std::uint16_t block = static_cast<std::uint16_t>(machine.device->base_block + 3);
    std::vector<std::uint8_t> buffer(std::size_t{pages} * 528, 0x5A);
    const std::uint16_t read_delay = static_cast<std::uint16_t>(machine.device->read_delay);
    const std::uint16_t write_delay = static_cast<std::uint16_t>(machine.device->write_delay);
    std::uint64_t before = machine.bus->accesses();
    Y25_ReadBlock(port_base, block, static_cast<int32_t>(pages), buffer.data(), read_delay);
    cost.read = static_cast<double>(machine.bus->accesses() - before) / pages;
    before = machine.bus->accesses();
    Y25_WriteBlock(port_base, block, static_cast<std::uint16_t>(pages), buffer.data(), write_delay);
    cost.write = static_cast<double>(machine.bus->accesses() - before) / pages;
    return cost;
}

// Deleting the middle file: find it (every name, as the command refuses a
// name two files share), prove its blocks (its list, header fields and tags),
// one map write, then the packing the delete does: each etc or mp3 link block
// below the highest one moves to the k-th slot that is free or holds such a
// link block (the order of the files is kept; the first 256 only), read and
// written whole. A slot still named by the player's map cannot be written
// before a map update frees it, so the moves go in rounds with one map write
// each; or, where that moves fewer blocks, every file from the first move
// that waits for its slot upwards goes to a free block above every file and
// back, in two map writes (the library takes the cheaper way).
Floor rm_floor(const Layout& layout, sim::NandStore& store, std::size_t count) {
    if (count == 0) return {};
    const sim::PlayerFileView& gone = layout.files[count / 2];
    sim::MediaMap map = sim::read_media_map(store);
    const auto free_entry = [&](std::uint16_t block) {
        if (const std::optional<std::size_t> e = map.entry_of(block)) map.marks[*e] = 0xFF;
    };
    free_entry(gone.file.link_block);
    free_entry(gone.file.image_block);
    for (const std::uint16_t block : gone.file.data_blocks) free_entry(block);
    const auto moves = [](std::uint8_t mark) { return mark == 'E' || mark == 'M'; };
    const auto file_mark = [](std::uint8_t mark) { return std::strchr("DEMPT", mark) != nullptr && mark != 0; };
    std::size_t highest = 0;
    for (std::size_t e = map.marks.size(); e-- > sim::first_file_entry;) {
        if (moves(map.marks[e])) {
            highest = e;
            break;
        }
    }
    std::vector<std::size_t> links;
    std::vector<std::size_t> slots;
    constexpr std::size_t packed_at_most = 256;  // link blocks the packing considers, from the bottom
    for (std::size_t e = sim::first_file_entry; e < highest; ++e) {
        if (moves(map.marks[e]) && links.size() < packed_at_most) links.push_back(e);
        if ((moves(map.marks[e]) || map.marks[e] == 0xFF) && slots.size() < packed_at_most) slots.push_back(e);
    }
    std::vector<std::pair<std::size_t, std::size_t>> pending;  // to, from
    for (std::size_t k = 0; k < links.size() && k < slots.size(); ++k) {
        if (slots[k] != links[k]) pending.emplace_back(slots[k], links[k]);
    }
    port_estimate::Packing plan{.moved = pending.size()};
    // By free blocks: the moves before the first that waits go at once, every
    // file from that one up twice, when they are all etc or mp3 files and
    // there are free blocks enough above them.
    const auto waits = std::find_if(pending.begin(), pending.end(), [&](const auto& m) { return map.marks[m.first] != 0xFF; });
    if (waits != pending.end()) {
        std::uint64_t parked = 0;
        std::size_t highest_file = 0;
        bool only_packed = true;
        for (std::size_t e = waits->second; e < map.marks.size(); ++e) {
            if (!file_mark(map.marks[e])) continue;
            only_packed = only_packed && moves(map.marks[e]);
            highest_file = e;
            ++parked;
        }
        std::uint64_t free_above = 0;
        for (std::size_t e = highest_file + 1; e < map.marks.size(); ++e) free_above += map.marks[e] == 0xFF ? 1 : 0;
        if (only_packed && free_above >= parked) {
            plan.parked_copies = static_cast<std::uint64_t>(waits - pending.begin()) + 2 * parked;
        }
    }
    while (!pending.empty()) {
        std::vector<std::pair<std::size_t, std::size_t>> waiting;
        std::vector<std::pair<std::size_t, std::size_t>> done;
        for (const auto& move : pending) (map.marks[move.first] == 0xFF ? done : waiting).push_back(move);
        if (done.empty()) break;
        for (const auto& [to, from] : done) std::swap(map.marks[to], map.marks[from]);
        ++plan.rounds;
        pending = std::move(waiting);
    }
    const std::uint64_t proof = port_estimate::list_pages(gone.block_list.size()) + 1 + gone.file.data_blocks.size();
    return port_estimate::listing(layout.media, layout.records) + Floor{proof, 0} +
           port_estimate::map_update(layout.media) + port_estimate::packing(layout.media, plan);
}

void measure_player(const Family& family, std::size_t count, const Scratch& scratch) {
    const std::shared_ptr<sim::NandStore> original = player_holding(family, count);
    const Layout layout = layout_of(family, *original);
    const PageCost cost = page_cost(family, *sim::create_media_in_memory(family.media));
    const std::string machine_name = std::string(family.title) + " " + std::to_string(count) + " files";
    const std::uint64_t block = layout.media.pages_per_block;
    const port_estimate::Media& media = layout.media;
    const Floor open = port_estimate::open(media);
    const Floor listing = port_estimate::listing(media, layout.records);
    const sim::PlayerFileView* middle = count == 0 ? nullptr : &layout.files[count / 2];
    const std::uint64_t middle_data = middle == nullptr ? 0 : port_estimate::pages_for(middle->file.file_length);

    struct Command {
        const char* name;
        std::function<bool(FlashDevice*)> run;
        Floor floor;
        bool needs_files = false;
    };
    ImageBlocks image;
    // An image holds every block but those the map marks bad.
    const std::uint64_t image_blocks = range_blocks(*original) - layout.bad_marks;
    const std::vector<Command> commands = {
        {"info", run_info, open},
        {"backup", [&](FlashDevice* d) { return run_backup(d, image); }, open + Floor{image_blocks * block, 0}},
        {"restore", [&](FlashDevice* d) { return run_restore(d, image); }, open + Floor{0, image_blocks * block}},
        {"ls", [&](FlashDevice* d) { return run_ls(d, count); }, listing},
        {"find", [&](FlashDevice* d) { return run_find(d, count); }, listing},
        {"get", [&](FlashDevice* d) { return run_get(d, scratch, count); }, listing + Floor{middle_data, 0}, true},
        {"put", [&](FlashDevice* d) { return run_put(d, scratch, count); },
         listing + Floor{0, 3 * block} + port_estimate::map_update(media)},
        {"check", run_check, port_estimate::check(media, layout.records)},
        {"rm", [&](FlashDevice* d) { return run_rm(d, count); }, rm_floor(layout, *original, count), true},
        {"format", run_format,
         open + port_estimate::map_update(media) + port_estimate::reload(media) + port_estimate::map_update(media)},
        {"badblocks", run_badblocks, open + port_estimate::bad_block_test(media, layout.bad_marks)},
    };
    for (const Command& command : commands) {
        if (command.needs_files && count == 0) continue;
        std::shared_ptr<sim::NandStore> store = kesta_bench::copy_of(*original);
        const auto start = std::chrono::steady_clock::now();
        PlayerMachine player(std::move(store), family.model);
        Row row{machine_name, command.name, player.device != nullptr, 0, command.floor.accesses(cost)};
        if (row.ok) row.ok = command.run(player.device);
        row.accesses = player.accesses();
        row.wall_seconds = seconds_since(start);
        print_row(row);
    }
    std::printf("| %-16s | page cost | read %.0f, write %.0f accesses per page; %u pages per block, map %u pages |\n",
                machine_name.c_str(), cost.read, cost.write, media.pages_per_block, media.map_pages);
}

// The docking station.
struct Station : kesta_bench::StationMachine<> {
    Station() : StationMachine({.banks = 0xFF}) {
        platform::dialog::set_ui_backend(std::make_shared<platform::dialog::HeadlessBackend>());
    }
    std::uint64_t accesses() const { return sim_bus->accesses(); }
};

std::string batch_list(const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& path : paths) list += path + '\0';
    return list + '\0';
}

// A station holding `count` files of 3,000 bytes named f0.txt ..., put there
// in batches as a host puts them.
bool fill_station(Station& station, const Scratch& scratch, std::size_t count) {
    const fs::path folder = scratch.folder / "station";
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < count; ++i) {
        const fs::path path = folder / file_name(i);
        const std::vector<std::uint8_t> bytes = file_content(i);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        paths.push_back(path.string());
    }
    if (count == 0) return true;
    const std::string list = batch_list(paths);
    return kesCopyFilesToKESTA(nullptr, station.device, list.data()) == 1 &&
           kesGetFileNumbers(station.device) == static_cast<int32_t>(count);
}

std::vector<FileInfo> station_files(LegacyDevice* device) {
    std::vector<FileInfo> files;
    const int count = kesGetFileNumbers(device);
    kesGetMaxFileNumbers();
    for (int place = 0; place < count; ++place) {
        FileInfo info{};
        if (kesGetFileInfo(device, place, &info) == 1) files.push_back(info);
    }
    return files;
}

// What one 32 KB block costs on the station's link: a read (the read-time
// test reads block 0) and a write (the write-time test reads block 0 and
// writes it three times).
PageCost station_block_cost() {
    Station station;
    PageCost cost{0, 0};
    if (station.device == nullptr) return cost;
    std::uint64_t before = station.accesses();
    kesGetReadTime(station.device);
    cost.read = static_cast<double>(station.accesses() - before);
    before = station.accesses();
    kesGetWriteTime(station.device);
    cost.write = (static_cast<double>(station.accesses() - before) - cost.read) / 3;
    return cost;
}

// The station moves whole blocks: `ls` reads the directory (block 0); `get`
// the directory and the file's one block; `put` reads the directory, writes
// the file's block and saves the directory.
void measure_station(std::size_t count, const Scratch& scratch) {
    const std::string machine_name = "station " + std::to_string(count) + " files";
    const PageCost cost = station_block_cost();
    const std::map<std::string, Floor> floors = {{"ls", {1, 0}}, {"get", {2, 0}}, {"put", {1, 2}}};
    // A floor known only once an earlier row ran (the image's blocks) comes as a function.
    const auto run = [&](const char* command, const std::function<bool(Station&)>& body,
                         const std::function<Floor()>& floor_after = nullptr) {
        Station station;
        Row row{machine_name, command, station.device != nullptr && fill_station(station, scratch, count), 0,
                floor_after ? 0 : floors.at(command).accesses(cost)};
        // A command opens the station afresh, as `kesta` does.
        kesCloseDevice(station.device);
        const std::uint64_t before = station.accesses();
        const auto start = std::chrono::steady_clock::now();
        station.device = kesOpenDeviceInPort(1);
        row.ok = row.ok && station.device != nullptr;
        if (row.ok) row.ok = body(station);
        row.accesses = station.accesses() - before;
        row.wall_seconds = seconds_since(start);
        if (floor_after) row.floor = floor_after().accesses(cost);
        print_row(row);
    };
    run("ls", [&](Station& s) { return station_files(s.device).size() == count; });
    if (count > 0) {
        run("get", [&](Station& s) {
            const std::vector<FileInfo> files = station_files(s.device);
            const std::string wanted = file_name(count / 2);
            std::uint16_t place = 0;
            while (place < files.size() && wanted != files[place].name) ++place;
            if (place == files.size()) return false;
            FileInfo info{};
            kesGetFileInfo(s.device, place, &info);
            const std::string back = (scratch.folder / "back").string() + "/";
            const bool ok = kesCopyFilesFromKESTA(nullptr, s.device, &place, 1, back.c_str()) == 1;
            std::error_code ignored;
            fs::remove_all(scratch.folder / "back", ignored);
            fs::create_directories(scratch.folder / "back");
            return ok;
        });
    }
    // A station holding 63 files has no entry place left: `put` is refused.
    if (count < 63) run("put", [&](Station& s) {
        const std::string list = batch_list({scratch.source});
        return kesCopyFilesToKESTA(nullptr, s.device, list.data()) == 1 &&
               kesGetFileNumbers(s.device) == static_cast<int32_t>(count + 1);
    });
    // backup: every block of the station once, the blocks no record vouches
    // for (a chain's blocks, a free block holding old bytes) twice; restore:
    // every block written once, the directory last, then the directory's check.
    ImageBlocks image;
    std::uint64_t image_blocks = 0;
    run("backup", [&](Station& s) {
        KestaImageLayout layout{};
        if (kesta_ext_legacy_image_layout_of(s.device, &layout) != 1) return false;
        std::vector<std::uint8_t> first(image_block_bytes(layout));
        std::vector<std::uint8_t> second(first.size());
        const auto size = static_cast<std::uint32_t>(first.size());
        for (const std::uint16_t block : image_block_list(layout)) {
            const std::uint8_t* directory = block == 0 ? nullptr : image.at(0).data();
            const int read = kesta_ext_legacy_read_image_block(s.device, directory, block, first.data(), size);
            if (read == 0 || (read == 2 && (kesta_ext_legacy_read_image_block(s.device, directory, block,
                                                                                second.data(), size) == 0 ||
                                            first != second))) {
                return false;
            }
            image[block] = first;
        }
        image_blocks = image.size();
        return true;
    }, [&] { return Floor{image_blocks, 0}; });
    run("restore", [&](Station& s) {
        for (const bool directory : {false, true}) {
            for (const auto& [block, bytes] : image) {
                if ((block == 0) != directory) continue;
                if (kesta_ext_legacy_write_image_block(s.device, block, bytes.data(),
                                                       static_cast<std::uint32_t>(bytes.size())) != 1) {
                    return false;
                }
            }
        }
        return !image.empty() && kesta_ext_legacy_check(s.device, nullptr, nullptr) == 0;
    }, [&] { return Floor{0, image_blocks}; });
    std::printf("| %-16s | block cost | read %.0f, write %.0f accesses per 32 KB block |\n", machine_name.c_str(),
                cost.read, cost.write);
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const Scratch scratch;
    std::printf("| machine          | command   |     accesses | s at 1us |        floor |  ratio |   wall s |\n");
    std::printf("|------------------|-----------|-------------:|---------:|-------------:|-------:|---------:|\n");
    const std::vector<std::size_t> counts = quick ? std::vector<std::size_t>{100} : std::vector<std::size_t>{0, 100, 1000};
    for (const Family* family : {&y25, &y35}) {
        if (quick && family == &y25) continue;
        for (const std::size_t count : counts) measure_player(*family, count, scratch);
    }
    const std::vector<std::size_t> station_counts =
        quick ? std::vector<std::size_t>{40} : std::vector<std::size_t>{0, 40, 63};
    for (const std::size_t count : station_counts) measure_station(count, scratch);
    return 0;
}
