#include "portio/parport_listing.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

template <typename Number>
bool parse_number(const std::string& text, Number& value) {
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    return failure == std::errc{} && stop == end && !text.empty();
}

// The highest base that still leaves room for the library's view of the
// extended control register at base + 0x402.
constexpr unsigned kHighestBase = 0xFFFF - 0x402;

// base-addr holds the I/O base and the base of the ECP block, "888\t1912";
// a card without one shows 0 there, and older kernels leave it out.
bool read_bases(const std::string& file, ParportEntry& entry) {
    std::ifstream in(file);
    std::string first;
    std::string second;
    unsigned base = 0;
    unsigned high = 0;
    if (!(in >> first) || !parse_number(first, base) || base > kHighestBase) return false;
    if (in >> second && (!parse_number(second, high) || high > 0xFFFF - 2)) high = 0;
    entry.base = static_cast<std::uint16_t>(base);
    entry.second_base = static_cast<std::uint16_t>(high);
    return true;
}

// modes is a comma-separated list such as "PCSPP,TRISTATE,COMPAT,ECP,DMA".
void read_modes(const std::string& file, ParportEntry& entry) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    std::istringstream modes(line);
    for (std::string mode; std::getline(modes, mode, ',');) {
        if (mode == "TRISTATE") entry.tristate = true;
        if (mode == "ECP") entry.ecp = true;
    }
}

}  // namespace

std::vector<ParportEntry> list_parports(const std::string& proc_root) {
    std::vector<ParportEntry> ports;
    std::error_code failure;
    for (std::filesystem::directory_iterator it(proc_root, failure), end; !failure && it != end;
         it.increment(failure)) {
        const std::string name = it->path().filename().string();
        ParportEntry entry;
        if (!parport_number(name, entry.number)) continue;
        if (!read_bases(it->path() / "base-addr", entry)) continue;
        read_modes(it->path() / "modes", entry);
        ports.push_back(entry);
    }
    std::sort(ports.begin(), ports.end(),
              [](const ParportEntry& a, const ParportEntry& b) { return a.number < b.number; });
    return ports;
}

std::string active_holder(const std::string& proc_root, unsigned number) {
    std::ifstream in(proc_root + "/parport" + std::to_string(number) + "/devices/active");
    std::string holder;
    if (!(in >> holder) || holder == "none") return {};
    return holder;
}

bool parport_number(const std::string& name, unsigned& number) {
    return name.starts_with("parport") && parse_number(name.substr(7), number);
}

std::string hex_address(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

}  // namespace platform
