/*
 * Registers the ports and probe subcommands and carries out both. The ports command lists the
 * backend and its ports; the probe command runs detection, opening, a page read and a block
 * rewrite in that order, each step relying on the one before. Detection supplies the port index,
 * the index gives the base address for the transfers, and page 0 gives the block size the rewrite
 * needs. Failures are printed on stdout and end the probe with status 1.
 */
#include "commands.h"
#include "json_text.h"

#include "kesta/kesta.h"
#include "kesta/kesta_ext.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// 512 data bytes followed by 16 spare bytes.
constexpr std::size_t page_bytes = 528;

void show_backend() {
    std::printf("backend: %s\n", kesta_ext_backend_description());
    const char* error = kesta_ext_backend_error();
    if (*error != '\0') std::printf("backend problem: %s\n", error);
}

int fail(const char* what) {
    std::printf("failed: %s\n", what);
    return 1;
}

int show_ports(bool json) {
    const int count = ppGetNumberOfPorts();
    if (json) {
        std::string ports = "[";
        for (int index = 1; index <= count; ++index) {
            const unsigned base = ppGetBasePortNumber(index);
            char text[12];
            std::snprintf(text, sizeof text, "0x%03x", base);
            ports += (index == 1 ? "" : ", ") +
                     JsonObject().number("index", index).text("base", text).boolean("ecp", ppIsECP(base) != 0).str();
        }
        JsonObject out;
        out.text("backend", kesta_ext_backend_description())
            .text("backend_problem", kesta_ext_backend_error())
            .member("ports", ports + "]")
            .text("backends", kesta_ext_backend_help());
        std::printf("%s\n", out.str().c_str());
        return 0;
    }
    show_backend();
    std::printf("parallel ports: %d\n", count);
    for (int index = 1; index <= count; ++index) {
        const unsigned base = ppGetBasePortNumber(index);
        std::printf("  port %d at 0x%03x%s\n", index, base, ppIsECP(base) ? " (ECP)" : "");
    }
    std::printf("backends KESTA_PORTS may name:\n%s", kesta_ext_backend_help());
    return 0;
}

// Every return after a successful open closes the device first; a new early return must do the
// same.
int probe(int model) {
    show_backend();

    const int detected = Y25_Detect();
    // One return value carries either a port index or an error code, so the error codes and 0 are
    // ruled out before it is used as an index.
    if (detected == ERR_PORT_NOT_FOUND) return fail(kesGetErrorString(ERR_PORT_NOT_FOUND));
    if (detected == ERR_PORT_IN_USE) return fail(kesta_ext_port_in_use_reason());
    if (detected == 0) return fail("no player answers on any port");
    const unsigned base = ppGetBasePortNumber(detected);
    std::printf("player found on port %d (0x%03x)\n", detected, base);

    FlashDevice* device = Y25_Open(detected, model);
    if (device == nullptr) {
        // There is no device to ask after a failed open, so the error is fetched with a null one.
        const int error = Y25_GetLastError(nullptr);
        return fail(error == ERR_PORT_IN_USE ? kesta_ext_port_in_use_reason() : kesGetErrorString(error));
    }
    std::printf("opened as %s\n", family_of_model(model)->title);

    std::vector<std::uint8_t> page(page_bytes);
    if (!Y25_ReadPage(base, 0, 0, page.data(), 0)) {
        Y25_Close(device);
        return fail("reading page 0 of block 0");
    }
    // The first two spare bytes, high byte first: 0x12 and 0xE6 would show as 0x12E6, and the low
    // byte 0xE6 selects 16 pages a block. Any other low byte selects 32.
    const unsigned chip = (page[512] << 8) | page[513];
    const unsigned pages_per_block = page[513] == 0xE6 ? 16 : 32;
    std::printf("page 0 of block 0: chip code 0x%04X in its spare bytes (%u pages per block)\n", chip,
                pages_per_block);

    // Writing a block back with the content it already holds exercises the
    // whole write path without changing the player.
    const std::uint16_t block = 1;
    // Sized for the whole block: 8,448 bytes at 16 pages, 16,896 at 32.
    std::vector<std::uint8_t> content(pages_per_block * page_bytes);
    std::vector<std::uint8_t> read_back(content.size());
    const bool read = Y25_ReadBlock(base, block, static_cast<int32_t>(pages_per_block), content.data(), 0) != 0;
    // The write must depend on the read: after a failed read the buffer may still hold its initial
    // zeros, and writing it would wipe the block.
    const bool written =
        read && Y25_WriteBlock(base, block, static_cast<uint16_t>(pages_per_block), content.data(), 0) != 0;
    // True only when the read, the write and the second read all worked and the bytes match; the
    // exit status rests on this alone.
    const bool verified = written &&
                          Y25_ReadBlock(base, block, static_cast<int32_t>(pages_per_block), read_back.data(), 0) &&
                          read_back == content;
    std::printf("block %u: read %u pages %s, wrote them back %s, read back %s\n", block, pages_per_block,
                read ? "ok" : "FAILED", written ? "ok" : "FAILED", verified ? "identical" : "DIFFERENT");
    Y25_Close(device);
    std::printf("closed\n");
    return verified ? 0 : 1;
}

}  // namespace

void add_ports(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("ports", "the port backend and the parallel ports found");
    // Shared ownership keeps the flag alive until the callback reads it, after this function has
    // returned.
    auto json = std::make_shared<bool>(false);
    command->add_flag("--json", *json, "as one JSON object");
    command->callback([&state, json] { state.status = show_ports(*json); });
}

void add_probe(CLI::App& tool, ToolState& state) {
    CLI::App* command = tool.add_subcommand("probe", "talk to the player: read page 0, rewrite block 1");
    command->callback([&state] {
        const PlayerFamily* family = family_named(state.choice.family);
        // The family is looked up when the command runs, and one that is not found falls back to
        // the first entry of the table.
        state.status = probe(family != nullptr ? family->library_model : player_families[0].library_model);
    });
}
