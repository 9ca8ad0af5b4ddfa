// The settings file, whatever it holds: the reader answers a value or
// nothing, never more than the file held, and never throws.
#include "settings/settings_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::string& scratch_path() {
    static const std::string path = "/tmp/kesta_settings_fuzz_" + std::to_string(::getpid()) + ".conf";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream file(scratch_path(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (const char* name : {"PortIndex", "portindex", "", "Port Index"}) {
        const auto value = platform::settings::read_value(scratch_path(), "software\\Orlund\\Kesta", name);
        if (value && value->size() > size) std::abort();
    }
    return 0;
}
