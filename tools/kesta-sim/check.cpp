// kesta-sim check: the files against their blocks and the map.
#include "commands.h"
#include "image_access.h"
#include "terminal_text.h"
#include "legacy_check.h"
#include "legacy_media.h"
#include "nand_store.h"
#include "player_files.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The player kind picks the checker, and later the matching file counter, but both checkers yield
// plain fault lines, so the reporting below is shared. The return value becomes the exit status
// through `run` in main.
int check(const std::string& path) {
    const std::unique_ptr<sim::NandStore> image = open_image(path, ImageUse::look);
    sim::NandStore& store = *image;
    const bool legacy = store.layout().kind == sim::PlayerKind::legacy;
    const std::vector<std::string> faults = legacy ? sim::check_legacy_image(store) : sim::check_files(store);
    if (faults.empty()) {
        // The files are counted in a second pass over the store, made only when no fault was
        // found; with faults the last line gives the number of faults instead.
        const std::size_t files = legacy ? sim::legacy_file_count(store) : sim::list_files(store).size();
        std::printf("ok: %zu files, consistent\n", files);
        return 0;
    }
    for (const std::string& fault : faults) std::printf("%s\n", fault.c_str());
    std::printf("%zu faults\n", faults.size());
    return 1;
}

}  // namespace

void add_check(CLI::App& tool, std::function<int()>& run) {
    add_image_command(tool, run, "check", "check the files against their blocks and the map (exit 1 on a fault)", check);
}
