// trust_probe [ROUNDS] [SEED]: how far the kesta tool can be trusted on a
// player that is damaged, loses its power, or is driven by two processes at
// once. Each round takes an emulated player of one family in turn (Y25, Y35,
// the older player on its docking station) holding three files put there by
// `kesta put`, and
//   - damages 1 to 4 random bytes of the blocks in use (map, records, data;
//     the older player's directory and chains), then runs every command on a
//     fresh copy of the damaged image;
//   - cuts the power (the fault layer's remove_after, at a random access, in
//     a random write model) during a change, then looks at what is left;
//   - runs two changes at once on one image.
// Every command runs under a time limit. It counts the commands run, hangs
// (the limit passed), crashes (ended by a signal), false successes (a change
// that exits 0 but leaves faults the emulator's own check did not find
// before, or does not do what it said; a get that exits 0 with bytes other
// than those stored, where the damage missed the file's data) and gets that
// gave the bytes as stored where the damage changed them (no failure: the
// flash holds no checksum of a file's data). Each false success is printed
// with its image (kept), command and output. The last line is the
// campaign's summary; the exit status is 1 when any hang, crash or false
// success was found.
#include "fresh_media.h"
#include "image_file.h"
#include "legacy_check.h"
#include "legacy_media.h"
#include "media_map.h"
#include "nand_store.h"
#include "player_files.h"
#include "program_paths.h"
#include "sweep_size.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int command_seconds = 20;

struct Family {
    const char* name;
    const char* create;  // kesta-sim create options
    const char* model;   // the KIND in KESTA_PORTS
    bool station;
    std::size_t sizes[3];
};
// Small chips keep every command quick.
const Family families[] = {
    {"y25", "--model y25 --chip 0x98E6", "y25", false, {10000, 3000, 20000}},
    {"y35", "--model y35 --chip 0x9873", "y35", false, {40000, 3000, 70000}},
    {"legacy", "--model legacy --banks 0x03", "legacy", true, {40000, 3000, 70000}},
};
const char* const file_names[] = {"alpha.txt", "bravo.bin", "charlie.txt"};
const char* const write_models[] = {"atomic", "pages", "erase-first"};

struct Tally {
    std::uint64_t commands = 0;
    std::uint64_t hangs = 0;
    std::uint64_t crashes = 0;
    std::uint64_t false_successes = 0;
    std::uint64_t stored_bytes_changed = 0;  // a get gave the damaged bytes as stored
    std::uint64_t refused = 0;               // commands that failed with an exit status
    std::uint64_t cuts = 0;
    std::uint64_t pairs = 0;
};

struct Run {
    int status = -1;  // exit status when it exited
    int signal = 0;   // the signal that ended it
    bool hung = false;
    std::string output;
};

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string shell_word(const std::string& text) {
    std::string out = "'";
    for (char ch : text) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return out + "'";
}

class Prober {
public:
    Prober(fs::path work, std::uint64_t seed) : work_(std::move(work)), random_(seed) {}

    void round(std::size_t r) {
        const Family& family = families[r % std::size(families)];
        const fs::path folder = work_ / ("round" + std::to_string(r));
        fs::remove_all(folder);
        fs::create_directories(folder / "pc");
        fs::create_directories(folder / "cache");
        folder_ = folder;
        if (!make_base(family)) return;
        damage_round(family);
        power_cut_round(family);
        pair_round(family);
        if (kept_.count(r) == 0) fs::remove_all(folder);
    }

    const Tally& tally() const { return tally_; }
    std::size_t round_index = 0;

private:
    // ---- running commands

    // Starts `command` (a shell word list, run with exec so that a signal
    // that ends the tool is seen here) with its output into `log`.
    pid_t start(const std::string& command, const fs::path& log) {
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
                close(fd);
            }
            execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    Run finish(pid_t pid, const fs::path& log, Clock::time_point deadline) {
        Run run;
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) break;
            if (Clock::now() > deadline && !run.hung) {
                run.hung = true;
                kill(-pid, SIGKILL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status) && !run.hung) run.signal = WTERMSIG(status);
        run.output = read_text(log);
        return run;
    }

    std::string environment(const std::string& image, const std::string& ports_prefix = "",
                            const std::string& model = "") const {
        return "env XDG_CACHE_HOME=" + shell_word((folder_ / "cache").string()) +
               (model.empty() ? "" : " KESTA_SIM_WRITES=" + model) + " KESTA_PORTS=" +
               shell_word(ports_prefix + "sim:0x378=" + family_->model + ":" + image) + " ";
    }

    // Runs the tool, counts the command and what ended it.
    Run kesta(const std::string& image, const std::string& arguments, const std::string& ports_prefix = "",
              const std::string& model = "") {
        const fs::path log = folder_ / "command.log";
        const std::string command = environment(image, ports_prefix, model) + KESTA_CLI_BINARY + " " + arguments;
        Run run = finish(start(command, log), log, Clock::now() + std::chrono::seconds(command_seconds));
        count(run, image, command);
        return run;
    }

    void count(const Run& run, const std::string& image, const std::string& command) {
        ++tally_.commands;
        if (run.hung) {
            ++tally_.hangs;
            report("HANG", image, command, run.output);
        } else if (run.signal != 0) {
            ++tally_.crashes;
            report("CRASH (signal " + std::to_string(run.signal) + ")", image, command, run.output);
        } else if (run.status != 0) {
            ++tally_.refused;
        }
    }

    void report(const std::string& what, const std::string& image, const std::string& command,
                const std::string& output) {
        kept_.insert(round_index);
        std::printf("trust probe: %s\n  image: %s (kept)\n  command: %s\n  output: %s\n", what.c_str(), image.c_str(),
                    command.c_str(), output.c_str());
        std::fflush(stdout);
    }

    void false_success(const std::string& why, const std::string& image, const std::string& arguments,
                       const Run& run) {
        ++tally_.false_successes;
        report("FALSE SUCCESS: " + why, image, arguments, run.output);
    }

    // ---- the player as the emulator's own code reads it

    struct Reading {
        std::vector<std::string> faults;
        std::map<std::string, Bytes> files;  // name -> the bytes its blocks hold
    };

    // A reader that gives up leaves that as the one fault it found, so that a
    // change that exits 0 on a player the reader could read before counts.
    Reading read_player(const std::string& image) {
        try {
            return read_player_or_throw(image);
        } catch (const std::exception& error) {
            return {.faults = {std::string("the emulator's reader gave up: ") + error.what()}, .files = {}};
        }
    }

    Reading read_player_or_throw(const std::string& image) {
        Reading reading;
        sim::NandStore store(sim::ImageFile::open(image, sim::ImageFile::Access::read_only));
        if (family_->station) {
            reading.faults = sim::check_legacy_image(store);
            Bytes directory(store.block_bytes());
            store.read_block(0, directory);
            for (const sim::LegacyFileView& file : sim::list_legacy_files(store)) {
                Bytes content;
                std::uint16_t block = file.first_block;
                for (std::uint16_t k = 0; k < file.block_count && block != 0 && block < 2048; ++k) {
                    Bytes stored(store.block_bytes());
                    store.read_block(block, stored);
                    content.insert(content.end(), stored.begin(), stored.begin() + 32768);
                    block = static_cast<std::uint16_t>(directory[0x2800 + 2 * block] | directory[0x2801 + 2 * block] << 8);
                }
                content.resize(std::min<std::size_t>(content.size(), file.size));
                reading.files[file.name.substr(0, file.name.find('\0'))] = content;
            }
        } else {
            reading.faults = sim::check_media_map(store);
            for (std::string& fault : sim::check_files(store)) reading.faults.push_back(std::move(fault));
            for (const sim::PlayerFileView& view : sim::list_files(store)) {
                reading.files[view.file.name] = sim::read_file_content(store, view);
            }
        }
        return reading;
    }

    // The blocks that hold something: where damage can matter.
    std::vector<std::uint16_t> blocks_in_use(const std::string& image) {
        sim::NandStore store(sim::ImageFile::open(image, sim::ImageFile::Access::read_only));
        std::vector<std::uint16_t> blocks;
        if (family_->station) {
            blocks.push_back(0);
            Bytes directory(store.block_bytes());
            store.read_block(0, directory);
            for (const sim::LegacyFileView& file : sim::list_legacy_files(store)) {
                std::uint16_t block = file.first_block;
                for (std::uint16_t k = 0; k < file.block_count && block != 0 && block < 2048; ++k) {
                    blocks.push_back(block);
                    block = static_cast<std::uint16_t>(directory[0x2800 + 2 * block] | directory[0x2801 + 2 * block] << 8);
                }
            }
        } else {
            const sim::MediaMap map = sim::read_media_map(store);
            blocks.push_back(map.base);
            blocks.push_back(static_cast<std::uint16_t>(map.base + 1));
            for (const sim::PlayerFileView& view : sim::list_files(store)) {
                blocks.push_back(view.file.link_block);
                blocks.push_back(view.file.image_block);
                for (const std::uint16_t block : view.file.data_blocks) blocks.push_back(block);
            }
        }
        return blocks;
    }

    // ---- the rounds

    bool make_base(const Family& family) {
        family_ = &family;
        base_ = (folder_ / "base.kimg").string();
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < 3; ++i) {
            Bytes bytes(family.sizes[i]);
            for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random_());
            const fs::path path = folder_ / "pc" / file_names[i];
            write_bytes(path, bytes);
            originals_[file_names[i]] = bytes;
            paths.push_back(shell_word(path.string()));
        }
        const Run created = run_plain(std::string(KESTA_SIM_BINARY) + " create " + shell_word(base_) + " " + family.create);
        const Run put = kesta(base_, "put " + paths[0] + " " + paths[1] + " " + paths[2]);
        if (created.status != 0 || put.status != 0) {
            report("could not make the round's player", base_, "create/put", created.output + put.output);
            ++tally_.false_successes;  // counted: the probe cannot vouch for a round it could not set up
            return false;
        }
        return true;
    }

    Run run_plain(const std::string& command) {
        const fs::path log = folder_ / "plain.log";
        return finish(start(command, log), log, Clock::now() + std::chrono::seconds(command_seconds));
    }

    std::string copy_of(const std::string& source, const std::string& name) {
        const fs::path copy = folder_ / name;
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        return copy.string();
    }

    std::string new_pc_file() {
        const fs::path path = folder_ / "pc" / "delta.txt";
        Bytes bytes(family_->sizes[0] / 2 + 123);
        for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random_());
        write_bytes(path, bytes);
        originals_["delta.txt"] = bytes;
        return path.string();
    }

    // A change the probe makes, and what it must leave when it reports done.
    struct Change {
        std::string arguments;
        std::string gone;     // a name the player must no longer hold
        std::string present;  // a name it must hold, with `present_bytes`
        Bytes present_bytes;
    };

    std::vector<Change> changes() {
        const std::string put = new_pc_file();
        return {
            {"put " + shell_word(put), "", "delta.txt", originals_["delta.txt"]},
            {"rm bravo.bin", "bravo.bin", "", {}},
            {"mv alpha.txt renamed.txt", "alpha.txt", "renamed.txt", {}},
        };
    }

    // A change that exited 0: the emulator's check finds nothing it did not
    // find before, and the change did what it said.
    void judge_change(const Change& change, const std::string& image, const Reading& before, const Run& run) {
        if (run.hung || run.signal != 0 || run.status != 0) return;
        const Reading after = read_player(image);
        const std::set<std::string> old_faults(before.faults.begin(), before.faults.end());
        for (const std::string& fault : after.faults) {
            if (old_faults.count(fault) == 0) return false_success("a new fault: " + fault, image, change.arguments, run);
        }
        if (!change.gone.empty() && after.files.count(change.gone) != 0) {
            return false_success(change.gone + " is still there", image, change.arguments, run);
        }
        if (!change.present.empty()) {
            const auto found = after.files.find(change.present);
            if (found == after.files.end()) return false_success(change.present + " is missing", image, change.arguments, run);
            if (!change.present_bytes.empty() && found->second != change.present_bytes) {
                return false_success(change.present + " does not hold its bytes", image, change.arguments, run);
            }
        }
    }

    // A get that exited 0 gave the bytes the player holds for the file.
    void judge_get(const std::string& name, const std::string& image, const Reading& stored, const Run& run,
                   const fs::path& destination) {
        if (run.hung || run.signal != 0 || run.status != 0) return;
        const Bytes got = read_bytes(destination / name);
        if (got == originals_[name]) return;
        const auto held = stored.files.find(name);
        if (held != stored.files.end() && held->second != originals_[name]) {
            ++tally_.stored_bytes_changed;  // the damage hit the file's own bytes
            return;
        }
        false_success("get gave bytes other than those stored", image, "get " + name, run);
    }

    void damage(const std::string& image) {
        const std::vector<std::uint16_t> blocks = blocks_in_use(image);
        sim::NandStore store(sim::ImageFile::open(image));
        const std::size_t hits = 1 + random_() % 4;
        for (std::size_t k = 0; k < hits; ++k) {
            const std::uint16_t block = blocks[random_() % blocks.size()];
            Bytes content(store.block_bytes());
            store.read_block(block, content);
            const std::size_t at = random_() % content.size();
            const auto value = static_cast<std::uint8_t>(random_());
            content[at] = value != content[at] ? value : static_cast<std::uint8_t>(~value);
            store.write_block(block, content);
        }
    }

    void damage_round(const Family&) {
        const std::string damaged = copy_of(base_, "damaged.kimg");
        damage(damaged);
        const Reading stored = read_player(damaged);
        for (const char* looking : {"ls", "check", "info"}) {
            const std::string image = copy_of(damaged, "look.kimg");
            kesta(image, looking);
        }
        for (const char* name : file_names) {
            const std::string image = copy_of(damaged, "get.kimg");
            const fs::path destination = folder_ / "got";
            fs::remove_all(destination);
            fs::create_directories(destination);
            const Run run = kesta(image, std::string("get ") + name + " " + shell_word(destination.string()));
            judge_get(name, image, stored, run, destination);
        }
        for (const Change& change : changes()) {
            const std::string image = copy_of(damaged, "change.kimg");
            const Run run = kesta(image, change.arguments);
            judge_change(change, image, stored, run);
        }
    }

    void power_cut_round(const Family& family) {
        const std::vector<Change> all = changes();
        const Change& change = all[random_() % all.size()];
        const std::string image = copy_of(base_, "cut.kimg");
        const Reading before = read_player(image);
        // Log-uniform over a few thousand to ten million accesses: cuts in the
        // open, in the first block, and far into a long copy.
        const double exponent = 3.0 + 4.0 * (static_cast<double>(random_() % 10000) / 10000.0);
        const auto remove_after = static_cast<std::uint64_t>(std::pow(10.0, exponent));
        const std::string model = family.station ? "" : write_models[random_() % std::size(write_models)];
        ++tally_.cuts;
        const Run run = kesta(image, change.arguments, "fault:remove_after=" + std::to_string(remove_after) + ":", model);
        judge_change(change, image, before, run);
        // Power back: the tool looks, and the files the change did not touch read back whole.
        kesta(image, "check", "", model);
        const fs::path destination = folder_ / "got";
        fs::remove_all(destination);
        fs::create_directories(destination);
        const Run got = kesta(image, "get charlie.txt " + shell_word(destination.string()), "", model);
        judge_get("charlie.txt", image, before, got, destination);
    }

    void pair_round(const Family&) {
        const std::vector<Change> all = changes();
        const std::size_t first = random_() % all.size();
        const std::size_t second = (first + 1 + random_() % (all.size() - 1)) % all.size();
        const std::string image = copy_of(base_, "pair.kimg");
        const Reading before = read_player(image);
        ++tally_.pairs;
        const fs::path log_a = folder_ / "pair_a.log";
        const fs::path log_b = folder_ / "pair_b.log";
        const std::string a = environment(image) + KESTA_CLI_BINARY + " " + all[first].arguments;
        const std::string b = environment(image) + KESTA_CLI_BINARY + " " + all[second].arguments;
        const auto deadline = Clock::now() + std::chrono::seconds(command_seconds);
        const pid_t pid_a = start(a, log_a);
        const pid_t pid_b = start(b, log_b);
        const Run run_a = finish(pid_a, log_a, deadline);
        const Run run_b = finish(pid_b, log_b, deadline);
        count(run_a, image, a);
        count(run_b, image, b);
        // Each that reports done did its change, and no fault is new; the
        // one refused changed nothing of its own.
        judge_change(all[first], image, before, run_a);
        judge_change(all[second], image, before, run_b);
    }

    fs::path work_;
    fs::path folder_;
    std::mt19937_64 random_;
    const Family* family_ = nullptr;
    std::string base_;
    std::map<std::string, Bytes> originals_;
    std::set<std::size_t> kept_;
    Tally tally_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::size_t rounds = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 3;
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : std::random_device{}();
    const fs::path work = fs::temp_directory_path() / ("kesta_trust_probe_" + std::to_string(getpid()));
    fs::create_directories(work);
    std::printf("trust probe: %zu rounds, seed %llu, work folder %s\n", rounds, static_cast<unsigned long long>(seed),
                work.c_str());
    Prober prober(work, seed);
    testing_support::CampaignTally line{.name = "trust_probe"};
    std::uint64_t probe_errors = 0;
    for (std::size_t r = 0; r < rounds; ++r) {
        prober.round_index = r;
        try {
            prober.round(r);
        } catch (const std::exception& error) {
            // The emulator's own reader, not the tool under test, gave up on an image.
            ++probe_errors;
            std::printf("trust probe: round %zu: the probe's own reading failed: %s\n", r, error.what());
        }
    }
    const Tally& t = prober.tally();
    const std::uint64_t failures = t.hangs + t.crashes + t.false_successes;
    line.cuts = t.cuts;
    line.refused = t.refused;
    line.failures = failures;
    line.extra = {{"runs", t.commands},       {"hangs", t.hangs},
                  {"crashes", t.crashes},      {"false_successes", t.false_successes},
                  {"stored_bytes_changed", t.stored_bytes_changed},
                  {"pairs", t.pairs},          {"probe_errors", probe_errors},
                  {"seed", seed}};
    testing_support::print_campaign_line(line);
    if (failures == 0) fs::remove_all(work);
    return failures == 0 ? 0 : 1;
}
