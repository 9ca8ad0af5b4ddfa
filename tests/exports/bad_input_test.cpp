// The C interface under bad input: every family of exports called with null
// pointers, handles never handed out, closed handles, handles of the other
// family, handles from before a reset, out-of-range indexes, names of awkward
// lengths and zero or huge buffer lengths. Each call must give its failure
// result (and, where the export keeps one, a clear error) and nothing else: no
// crash, no read of a handle it does not know (the sanitizer build would catch
// one).
#include "fresh_media.h"
#include "kesta/kesta.h"
#include "kesta/kesta_ext.h"
#include "library_state.h"
#include "media/map_copies.h"
#include "player_files.h"
#include "sim_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The fixture opens these three bases by index: 1 for flash_base, 2 for station_base and 3 for
// spare_base. The spare base is populated twice and left empty, and the buffer cases rely on that.
constexpr std::uint16_t flash_base = 0x378;
constexpr std::uint16_t station_base = 0x278;
constexpr std::uint16_t spare_base = 0x3BC;
// Works as a sentinel that expect_refused compares against before it looks at a store, so an
// export that really left error 1 could not be checked with this table.
constexpr std::int32_t no_check = 1;  // the export keeps no error of its own for this case

// One row of the table. The call is stored and run later by expect_refused, and its result is
// widened to 64 bits so that flags, counts, error codes and pointers can all be compared with
// `failure` in one type.
struct BadCall {
    std::string name;
    std::function<std::int64_t()> call;
    // Differs by export: 0 for many, -1 for some that return an index or a count, and
    // ERR_BAD_HANDLE for those that return an error code directly.
    std::int64_t failure;                  // the result that says "refused"
    std::int32_t library_error = no_check;  // Y25 library-wide error afterwards, when the export sets one
    std::int32_t shared_error = no_check;   // the kes calls' shared error afterwards, when the export sets one
};

// A machine with a Y25 holding one file and a docking station, and the
// handles of every kind the table passes around.
struct Handles {
    // The order matters: the live player is opened first, then the devices that get closed, with
    // the spare port emptied after each. Failures are recorded with EXPECT because the ASSERT
    // macros need to return from a void function and cannot stand in a constructor; the tests
    // check the handles they depend on.
    Handles() {
        kesta_ext_use_headless_script(nullptr, nullptr);  // the batch copies' refusals show a message box
        auto& player = machine.attach_player(flash_base, {.kind = sim::PlayerKind::y25, .chip_code = 0x98E6});
        std::vector<std::uint8_t> content(3000, 0x5A);
        // The 3000 bytes fit in the single data block 4094, as a block holds 8192. This is the
        // only file on the player, so index 0 is valid and index 1 is the first one out of range.
        sim::write_file(player.store(), {.link_block = 6, .type = 'e', .name = "file.txt", .file_length = 3000,
                                         .image_block = 4095, .data_blocks = {4094}},
                        content);
        machine.attach_station(station_base);
        // The closed handles come from players of their own: a device holds
        // its port while open, so a second open of the first is refused.
        machine.attach_player(spare_base, {.kind = sim::PlayerKind::y25, .chip_code = 0x98E6});
        live = Y25_Open(1, 1);
        EXPECT_EQ(Y25_Initialize(live), 1);
        closed = Y25_Open(3, 1);
        EXPECT_EQ(Y25_Close(closed), 1);
        // Frees the base for the docking station attached to it below, which is opened through the
        // same index 3.
        machine.bus().remove_port(spare_base);
        // Opened before the closed one is freed: a record made afterwards
        // could take the freed one's address.
        legacy = kesOpenDeviceInPort(2);
        machine.attach_station(spare_base);
        closed_legacy = kesOpenDeviceInPort(3);
        EXPECT_NE(closed_legacy, nullptr);
        kesCloseDevice(closed_legacy);
        machine.bus().remove_port(spare_base);
        // The address is real and readable but was never returned by an open call, so these
        // handles must be refused for being unknown and not for being null. The casts only change
        // the pointer's type; nothing here reads through them.
        never = reinterpret_cast<FlashDevice*>(&stranger);
        never_legacy = reinterpret_cast<LegacyDevice*>(&stranger);
        // Both crossed handles point to records that are still open, so a check that only asks
        // whether the address is live somewhere would let them through; the family has to match
        // too.
        other_family = reinterpret_cast<FlashDevice*>(legacy);
        legacy_of_other_family = reinterpret_cast<LegacyDevice*>(live);
    }
    // A test whose handles were already freed must set them to null first, or they would be closed
    // a second time here.
    ~Handles() {
        if (live != nullptr) Y25_Close(live);
        if (legacy != nullptr) kesCloseDevice(legacy);
    }

    // Still alive while the destructor's body runs, so the handles are closed before the simulated
    // ports go away.
    testing_support::SimMachine machine;
    FlashDevice* live = nullptr;
    FlashDevice* closed = nullptr;   // freed: reading it is a use after free
    FlashDevice* never = nullptr;    // a record the library never made
    FlashDevice* other_family = nullptr;
    LegacyDevice* legacy = nullptr;
    LegacyDevice* closed_legacy = nullptr;  // freed, like `closed`
    LegacyDevice* never_legacy = nullptr;
    LegacyDevice* legacy_of_other_family = nullptr;
    // Sixteen 64-bit words give the made-up handles 128 bytes of storage that lasts as long as the
    // fixture.
    std::uint64_t stranger[16] = {};
};

// Gives a recognisable run of one letter, or an empty string for 0. The parentheses matter: braces
// would make a two-character string out of the count and the letter.
std::string name_of(std::size_t bytes) { return std::string(bytes, 'n'); }

// Builds the rows for the Y25 family: 15 exports for each of four kinds of handle, plus 3 more for
// the three kinds that are not null, so 4 * 15 + 3 * 3 = 69. Nothing is called yet.
std::vector<BadCall> device_handle_cases(Handles& h) {
    std::vector<BadCall> cases;
    const std::pair<const char*, FlashDevice*> handles[] = {
        {"null", nullptr}, {"never handed out", h.never}, {"closed", h.closed}, {"of the older player", h.other_family}};
    // These are static because the lambdas run after this function has returned, and because a
    // static needs no capture. The rows can share them since the calls run one at a time.
    static FileInfo info;
    static MusicRatingsRecord record;
    static std::uint16_t list[8192];
    // The lambdas copy the pointer `d`. Capturing it by reference would leave them pointing into
    // the local `handles` array, which is gone when they run.
    for (const auto& [kind, d] : handles) {
        const std::string k = std::string(" with a handle ") + kind;
        cases.push_back({"Y25_Initialize" + k, [d] { return Y25_Initialize(d); }, 0, ERR_BAD_HANDLE});
        // Rows without a fourth value check the result alone, so whatever such an export leaves in
        // the library-wide store goes unexamined.
        cases.push_back({"Y25_GetMediaInfo" + k, [d] { return Y25_GetMediaInfo(d); }, 0});
        cases.push_back({"Y25_FindFirst" + k, [d] { return Y25_FindFirst(d); }, 0});
        cases.push_back({"Y25_GetFileInfo" + k, [d] { return Y25_GetFileInfo(d, 0, &info); }, 0});
        cases.push_back({"Y25_Rename" + k, [d] { return Y25_Rename(d, 0, "x"); }, 0});
        cases.push_back({"Y25_DeleteFile" + k, [d] { return Y25_DeleteFile(d, 0); }, 0});
        cases.push_back({"Y25_GetBadBlockList" + k, [d] { return Y25_GetBadBlockList(d, list); }, 0});
        cases.push_back({"Y25_UpdateFAT" + k, [d] { return Y25_UpdateFAT(d); }, 0});
        cases.push_back({"Y25_SetMusicRatingsAndRequests" + k, [d] { return Y25_SetMusicRatingsAndRequests(d, 0, &record); }, 0});
        cases.push_back({"Y25_CopyFileFromKESTA" + k, [d] { return Y25_CopyFileFromKESTA(nullptr, d, 0, "/nonexistent/x"); }, 0});
        // This call and the next fail with -1 instead of 0, so a refusal cannot be mistaken for a
        // count of zero. Both also have to leave an error in the library-wide store.
        cases.push_back({"kesta_ext_leaked_blocks" + k, [d] { return kesta_ext_leaked_blocks(d, list, 8192); }, -1, ERR_BAD_HANDLE});
        cases.push_back({"kesta_ext_map_state" + k, [d] { return kesta_ext_map_state(d, nullptr, 0); }, -1, ERR_BAD_HANDLE});
        // Being static inside the loop, these two exist once and are shared by all four kinds of
        // handle. The 16896 bytes are twice the 8448 of a whole block on the live player.
        static KestaImageLayout layout;
        static std::uint8_t block[16896];
        cases.push_back({"kesta_ext_image_layout_of" + k, [d] { return kesta_ext_image_layout_of(d, &layout); }, 0, ERR_BAD_HANDLE});
        cases.push_back({"kesta_ext_read_image_block" + k,
                         [d] { return kesta_ext_read_image_block(d, 0, block, sizeof block); }, 0, ERR_BAD_HANDLE});
        cases.push_back({"kesta_ext_write_image_block" + k,
                         [d] { return kesta_ext_write_image_block(d, 0, block, sizeof block); }, 0, ERR_BAD_HANDLE});
        // A null handle is legal for the two error calls, where it selects the library-wide store;
        // expect_refused uses it that way to clear and read that store. Null is therefore left out
        // of this group.
        if (d != nullptr) {
            // These three return the error code itself, so the same value is expected as the
            // result and in the store.
            cases.push_back({"Y25_Close" + k, [d] { return Y25_Close(d); }, ERR_BAD_HANDLE, ERR_BAD_HANDLE});
            cases.push_back({"Y25_GetLastError" + k, [d] { return Y25_GetLastError(d); }, ERR_BAD_HANDLE, ERR_BAD_HANDLE});
            // The 7 must not get through: afterwards the library-wide store has to hold
            // ERR_BAD_HANDLE and not the value passed in.
            cases.push_back({"Y25_SetLastError" + k, [d] { return Y25_SetLastError(d, 7); }, ERR_BAD_HANDLE, ERR_BAD_HANDLE});
        }
    }
    return cases;
}

// Every export of the older player's family that takes a handle. A null
// handle is refused without a code; any other that is not live leaves
// ERR_BAD_HANDLE in the shared store, where the export keeps errors at all.
std::vector<BadCall> legacy_handle_cases(LegacyDevice* d, bool null) {
    // Shared by every table this function builds, including the one made after a reset, and still
    // there when the rows are run.
    static FileInfo info;
    static KestaLegacySummary summary;
    static std::uint16_t list[63] = {0};
    // The braces turn ERR_BAD_HANDLE into the same type as no_check, so both arms of the choice
    // agree.
    const std::int32_t bad = null ? no_check : std::int32_t{ERR_BAD_HANDLE};
    std::vector<BadCall> cases;
    // Fills in no_check for the library-wide error, since this family reports through the shared
    // store. A row that leaves out the last argument has its shared error unchecked too.
    const auto add = [&](std::string name, std::function<std::int64_t()> call, std::int64_t failure,
                         std::int32_t shared = no_check) {
        cases.push_back({std::move(name), std::move(call), failure, no_check, shared});
    };
    add("kesReOpenDevice", [d] { return kesReOpenDevice(d); }, 0, bad);
    add("kesSetPortBase", [d] { return kesSetPortBase(d, station_base); }, 0, bad);
    add("kesReady", [d] { return kesReady(d); }, 0, bad);
    add("kesGetStatus", [d] { return kesGetStatus(d); }, 0, bad);
    add("kesGetVersion", [d] { return kesGetVersion(d); }, 0, bad);
    add("kesGetTotal", [d] { return kesGetTotal(d); }, 0, bad);
    add("kesGetFree", [d] { return kesGetFree(d); }, 0, bad);
    add("kesGetFileNumbers", [d] { return kesGetFileNumbers(d); }, 0, bad);
    add("kesGetFileInfo", [d] { return kesGetFileInfo(d, 0, &info); }, 0, bad);
    add("kesDeleteFile", [d] { return kesDeleteFile(d, 0); }, 0, bad);
    add("kesDeleteFiles", [d] { return kesDeleteFiles(d, list, 1); }, 0, bad);
    add("kesRename", [d] { return kesRename(d, 0, "x"); }, 0, bad);
    add("kesRemapFileOrder", [d] { return kesRemapFileOrder(d, list, 1); }, 0, bad);
    add("kesRefreshContents", [d] { return kesRefreshContents(d); }, 0, bad);
    add("kesReset", [d] { return kesReset(d, 1); }, 0, bad);
    add("kesPlay", [d] { return kesPlay(d, 1); }, 0, bad);
    add("kesGetReadTime", [d] { return kesGetReadTime(d); }, 0, bad);
    add("kesGetWriteTime", [d] { return kesGetWriteTime(d); }, 0, bad);
    // The written \0 is followed by the literal's own terminator, so the list of paths ends in two
    // null bytes after its one entry.
    add("kesCopyFilesToKESTA", [d] { return kesCopyFilesToKESTA(nullptr, d, "/nonexistent/a.mp3\0"); }, 0, bad);
    add("kesCopyFilesFromKESTA", [d] { return kesCopyFilesFromKESTA(nullptr, d, list, 1, "/nonexistent"); }, 0, bad);
    // This call and the next signal refusal with -1, unlike the calls above that return 0.
    add("kesta_ext_legacy_check", [d] { return kesta_ext_legacy_check(d, nullptr, nullptr); }, -1, bad);
    add("kesta_ext_legacy_free_leaked_blocks", [d] { return kesta_ext_legacy_free_leaked_blocks(d, list, 63); }, -1, bad);
    // The next four rows pass no shared error, so they are judged by their result alone even when
    // the handle is not null.
    add("kesta_ext_legacy_summary", [d] { return kesta_ext_legacy_summary(d, &summary); }, 0);
    // The refusal is the return value here: the code comes back directly instead of the 0 its
    // neighbours give.
    add("kesta_ext_legacy_device_error", [d] { return kesta_ext_legacy_device_error(d); }, ERR_BAD_HANDLE);
    add("kesta_ext_legacy_blocks_tested", [d] { return kesta_ext_legacy_blocks_tested(d); }, 0);
    add("kesta_ext_legacy_directory_damaged", [d] { return kesta_ext_legacy_directory_damaged(d); }, 0);
    static KestaImageLayout layout;
    // A stored block of the older player is 32768 bytes of data and a 12-byte trailer. The full
    // size is passed so that the handle is the only thing wrong with the call.
    static std::uint8_t stored[32768 + 12];
    add("kesta_ext_legacy_image_layout_of", [d] { return kesta_ext_legacy_image_layout_of(d, &layout); }, 0, bad);
    add("kesta_ext_legacy_read_image_block",
        [d] { return kesta_ext_legacy_read_image_block(d, nullptr, 0, stored, sizeof stored); }, 0, bad);
    add("kesta_ext_legacy_write_image_block",
        [d] { return kesta_ext_legacy_write_image_block(d, 0, stored, sizeof stored); }, 0, bad);
    // Last: a live handle would be gone after it.
    add("kesCloseDevice", [d] { return kesCloseDevice(d); }, 0, bad);
    return cases;
}

// Runs the per-handle table above for four kinds of handle, 30 rows each, which makes 120. The
// row's name gets the kind appended so that a failure tells which handle was used.
std::vector<BadCall> legacy_handle_cases(Handles& h) {
    std::vector<BadCall> cases;
    const std::pair<const char*, LegacyDevice*> handles[] = {{"null", nullptr},
                                                             {"never handed out", h.never_legacy},
                                                             {"closed", h.closed_legacy},
                                                             {"of the Y25 family", h.legacy_of_other_family}};
    for (const auto& [kind, d] : handles) {
        // The flag tells the table whether to expect a code in the shared store; only the null
        // handle is refused without one.
        for (BadCall& c : legacy_handle_cases(d, d == nullptr)) {
            // The name must be completed before the next line moves the row away.
            c.name += std::string(" with a handle ") + kind;
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

// Every call of the table, each from a clean store.
void expect_refused(const std::vector<BadCall>& cases) {
    for (const BadCall& c : cases) {
        // The rows share the same few EXPECT lines, so without this trace a failure would not say
        // which export and which input caused it.
        SCOPED_TRACE(c.name);
        // Both stores are cleared before each call. Otherwise the ERR_BAD_HANDLE left by one row
        // would satisfy the next row even if its export set nothing.
        Y25_SetLastError(nullptr, ERR_NONE);
        kesSetLastError(ERR_NONE);
        // The call has to finish before the stores are read. EXPECT lets the loop go on after a
        // failure, so one run reports every row that misbehaves.
        EXPECT_EQ(c.call(), c.failure);
        if (c.library_error != no_check) {
            EXPECT_EQ(Y25_GetLastError(nullptr), c.library_error);
        }
        if (c.shared_error != no_check) {
            EXPECT_EQ(kesGetLastError(), c.shared_error);
        }
    }
}

// Uses the two live handles, so that here the refusal has to come from the index, name, buffer or
// length. The pointers are copied into the lambdas, and the fixture must outlive the rows.
std::vector<BadCall> range_and_name_cases(Handles& h) {
    FlashDevice* d = h.live;
    LegacyDevice* l = h.legacy;
    static FileInfo info;
    static MusicRatingsRecord record;
    static std::uint16_t list[8192];
    std::vector<BadCall> cases;
    // The first value lies below the range, the second just past the player's single file, and the
    // third is the largest signed 32-bit number.
    for (std::int64_t index : {std::int64_t{-1}, std::int64_t{1}, std::int64_t{0x7fffffff}}) {
        const std::string i = " at index " + std::to_string(index);
        // Exports with a 16-bit index see both -1 and 0x7fffffff as 0xFFFF, while those with a
        // 32-bit index get -1 and 0x7fffffff unchanged.
        const auto u16 = static_cast<std::uint16_t>(index);
        const auto i32 = static_cast<std::int32_t>(index);
        cases.push_back({"Y25_GetFileInfo" + i, [=] { return Y25_GetFileInfo(d, u16, &info); }, 0});
        cases.push_back({"Y25_GetFileType" + i, [=] { return Y25_GetFileType(d, u16); }, 0});
        cases.push_back({"Y25_GetMusicRatingsAndRequests" + i, [=] { return Y25_GetMusicRatingsAndRequests(d, u16, &record); }, 0});
        // Chip index 1 is not passed to the export: the lambda answers 0 itself. Only -1 and
        // 0x7fffffff reach the call.
        cases.push_back({"Y25_GetBadBlockListPerChip" + i, [=] { return i32 == 1 ? 0 : Y25_GetBadBlockListPerChip(d, i32, list); }, 0});
        cases.push_back({"kesGetFileInfo" + i, [=] { return kesGetFileInfo(l, i32, &info); }, 0});
        cases.push_back({"kesDeleteFile" + i, [=] { return kesDeleteFile(l, i32); }, 0});
    }
    // Index 0 is the file the fixture wrote, so the null record is the only reason left to refuse.
    // The same holds for the two rows after this one.
    cases.push_back({"Y25_GetFileInfo with a null record", [=] { return Y25_GetFileInfo(d, 0, nullptr); }, 0});
    cases.push_back({"Y25_GetMusicRatingsAndRequests with a null record", [=] { return Y25_GetMusicRatingsAndRequests(d, 0, nullptr); }, 0});
    cases.push_back({"Y25_Rename to a null name", [=] { return Y25_Rename(d, 0, nullptr); }, 0});
    cases.push_back({"Y25_RenameOfName of a null name", [=] { return Y25_RenameOfName(d, nullptr, "x"); }, 0});
    // Failure has to be -1 because 0 is the index of a real file.
    cases.push_back({"Y25_GetIndexFromFileName of a null name", [=] { return Y25_GetIndexFromFileName(d, nullptr); }, -1});
    cases.push_back({"Y25_DeleteFileFromName of a null name", [=] { return Y25_DeleteFileFromName(d, nullptr); }, 0});
    cases.push_back({"Y25_CopyFileToKESTA of a null path", [=] { return Y25_CopyFileToKESTA(nullptr, d, nullptr, nullptr); }, 0});
    cases.push_back({"Y25_CopyFileFromKESTA of index 0xFFFF", [=] { return Y25_CopyFileFromKESTA(nullptr, d, 0xFFFF, "/nonexistent/x"); }, 0});
    cases.push_back({"kesGetFileInfo with a null record", [=] { return kesGetFileInfo(l, 0, nullptr); }, 0});
    cases.push_back({"kesDeleteFiles of a null list", [=] { return kesDeleteFiles(l, nullptr, 5); }, 0});
    // The list has 8192 entries but the count claims 65535, so the export has to refuse before it
    // walks the whole count, or it would read past the array.
    cases.push_back({"kesDeleteFiles of a huge count", [=] { return kesDeleteFiles(l, list, 0xFFFF); }, 0});
    cases.push_back({"kesRemapFileOrder of a null list", [=] { return kesRemapFileOrder(l, nullptr, 3); }, 0});
    // The lengths cover an empty name, one byte more than the 259 that a stored name may have at
    // most, and one far beyond that.
    for (std::size_t bytes : {std::size_t{0}, std::size_t{260}, std::size_t{10000}}) {
        const std::string name = name_of(bytes);
        // `name` is captured by value and c_str() is taken inside the lambda, so the pointer
        // belongs to the lambda's own copy and is valid when the call is made later.
        cases.push_back({"Y25_GetIndexFromFileName of " + std::to_string(bytes) + " bytes",
                         [=] { return Y25_GetIndexFromFileName(d, name.c_str()); }, -1});
        cases.push_back({"Y25_DeleteFileFromName of " + std::to_string(bytes) + " bytes",
                         [=] { return Y25_DeleteFileFromName(d, name.c_str()); }, 0});
        // This open reports failure as a pointer with every bit set. Going through intptr_t keeps
        // the sign, so it compares equal to -1; a null pointer would give 0 and fail the row.
        cases.push_back({"fROpen of " + std::to_string(bytes) + " bytes", [=] {
                             return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(fROpen(name.c_str())));
                         }, -1});
        cases.push_back({"mp3Detect of " + std::to_string(bytes) + " bytes", [=] { return mp3Detect(name.c_str(), 1); }, 0});
    }
    for (std::size_t bytes : {std::size_t{0}, std::size_t{108}, std::size_t{10000}}) {
        const std::string name = name_of(bytes);
        cases.push_back({"kesRename to " + std::to_string(bytes) + " bytes", [=] { return kesRename(l, 0, name.c_str()); }, 0});
    }
    // Only the empty name is listed for this export. Overlong names are accepted and shortened,
    // which LongNamesAreStoredCutNeverOverrun covers.
    cases.push_back({"Y25_Rename to 0 bytes", [=] { return Y25_Rename(d, 0, ""); }, 0});
    // Whole blocks only, into and from buffers that are there; a trailer that
    // names no block is never sent; block 1 of the older player needs block 0's chains.
    static std::uint8_t block[32768 + 12];
    cases.push_back({"kesta_ext_image_layout_of into null", [=] { return kesta_ext_image_layout_of(d, nullptr); }, 0});
    // 8448 is the size of a whole block with its spare bytes, 16 pages of 528, so the null buffer
    // is the only fault.
    cases.push_back({"kesta_ext_read_image_block into null", [=] { return kesta_ext_read_image_block(d, 6, nullptr, 8448); }, 0});
    // 4224 bytes are 8 pages of 528, half of the 16 that make a block.
    cases.push_back({"kesta_ext_read_image_block of half a block", [=] { return kesta_ext_read_image_block(d, 6, block, 4224); }, 0});
    cases.push_back({"kesta_ext_write_image_block from null", [=] { return kesta_ext_write_image_block(d, 6, nullptr, 8448); }, 0});
    // 8976 bytes are 17 pages of 528. The static buffer is larger than that, so the size is wrong
    // for the device without running past the memory given.
    cases.push_back({"kesta_ext_write_image_block of a page too many", [=] { return kesta_ext_write_image_block(d, 6, block, 8976); }, 0});
    cases.push_back({"kesta_ext_legacy_image_layout_of into null", [=] { return kesta_ext_legacy_image_layout_of(l, nullptr); }, 0});
    cases.push_back({"kesta_ext_legacy_read_image_block into null",
                     [=] { return kesta_ext_legacy_read_image_block(l, nullptr, 0, nullptr, sizeof block); }, 0});
    cases.push_back({"kesta_ext_legacy_read_image_block without a directory",
                     [=] { return kesta_ext_legacy_read_image_block(l, nullptr, 1, block, sizeof block); }, 0});
    // 32768 bytes leave no room for the 12-byte trailer, and the export must not return a block
    // without it.
    cases.push_back({"kesta_ext_legacy_read_image_block of the data alone",
                     [=] { return kesta_ext_legacy_read_image_block(l, nullptr, 0, block, 32768); }, 0});
    cases.push_back({"kesta_ext_legacy_write_image_block from null",
                     [=] { return kesta_ext_legacy_write_image_block(l, 5, nullptr, sizeof block); }, 0});
    // The buffer is filled when the row runs, not when the table is built. It is shared with the
    // next row, which needs other contents, so filling it early would give both rows the last
    // pattern written.
    cases.push_back({"kesta_ext_legacy_write_image_block with a trailer naming no block", [=] {
                         std::fill(std::begin(block), std::end(block), std::uint8_t{0x5A});
                         return kesta_ext_legacy_write_image_block(l, 5, block, sizeof block);
                     }, 0});
    // The 0xFF fill replaces the 0x5A left by the row before, so this case does not repeat the bad
    // trailer and the block number is what gets tested.
    cases.push_back({"kesta_ext_legacy_write_image_block of block 2048", [=] {
                         std::fill(std::begin(block), std::end(block), std::uint8_t{0xFF});
                         return kesta_ext_legacy_write_image_block(l, 2048, block, sizeof block);
                     }, 0});
    return cases;
}

// Rows for exports that take a port base, a path, a file or an image instead of a device handle.
// The port rows still need the fixture's machine to be there when they run.
std::vector<BadCall> buffer_cases() {
    static std::uint8_t buffer[528];
    std::vector<BadCall> cases;
    cases.push_back({"Y25_ReadPage into null", [] { return Y25_ReadPage(flash_base, 0, 0, nullptr, 0); }, 0});
    cases.push_back({"Y25_ReadBlock into null", [] { return Y25_ReadBlock(flash_base, 0, 16, nullptr, 0); }, 0});
    // The buffer holds one page of 528 bytes. This row and the next two pass counts of 0,
    // 0x7fffffff and -1, which must be turned down before any transfer, since a long read would
    // overrun it.
    cases.push_back({"Y25_ReadBlock of 0 pages", [] { return Y25_ReadBlock(flash_base, 0, 0, buffer, 0); }, 0});
    cases.push_back({"Y25_ReadBlock of a huge page count", [] { return Y25_ReadBlock(flash_base, 0, 0x7fffffff, buffer, 0); }, 0});
    cases.push_back({"Y25_ReadBlock of -1 pages", [] { return Y25_ReadBlock(flash_base, 0, -1, buffer, 0); }, 0});
    // Block 100 is not among the blocks of the fixture's file, which uses 6, 4094 and 4095.
    cases.push_back({"Y25_WriteBlock from null", [] { return Y25_WriteBlock(flash_base, 100, 16, nullptr, 0); }, 0});
    cases.push_back({"Y25_WriteBlockCheck from null", [] { return Y25_WriteBlockCheck(flash_base, 100, 16, nullptr, 0); }, 0});
    // The fixture removed both devices it had attached at this base, so nothing answers there.
    cases.push_back({"Y25_ReadPage on a port without a player", [] { return Y25_ReadPage(0x3BC, 0, 0, buffer, 0); }, 0});
    cases.push_back({"fRead from a null file", [] { return fRead(nullptr, buffer, 10); }, 0});
    cases.push_back({"fWrite to a null file", [] { return fWrite(nullptr, buffer, 10); }, 0});
    cases.push_back({"fGetFileName of a null path", [] { return fGetFileName(nullptr, reinterpret_cast<char*>(buffer)); }, 0});
    cases.push_back({"fGetFileName into null", [] { return fGetFileName("a/b.mp3", nullptr); }, 0});
    cases.push_back({"fGetFileExtension of a null path", [] { return fGetFileExtension(nullptr, reinterpret_cast<char*>(buffer)); }, 0});
    cases.push_back({"fMakeFileNameInPath into null", [] { return fMakeFileNameInPath(nullptr, "a/", "b"); }, 0});
    cases.push_back({"fGetLengthOfFile of a null name", [] { return fGetLengthOfFile(nullptr); }, 0});
    cases.push_back({"fFileExists of a null name", [] { return fFileExists(nullptr); }, 0});
    cases.push_back({"mp3DetectInPtr of null", [] { return mp3DetectInPtr(nullptr); }, 0});
    cases.push_back({"mp3IsCopyright of null", [] { return mp3IsCopyright(nullptr); }, 0});
    cases.push_back({"mp3GetHeader into null", [] { return mp3GetHeader("/nonexistent.mp3", nullptr); }, 0});
    cases.push_back({"mp3GetInformaion into null", [] { return mp3GetInformaion("/nonexistent.mp3", nullptr); }, 0});
    cases.push_back({"mp3AddIDTAG of a null tag", [] { return mp3AddIDTAG("/nonexistent.mp3", nullptr); }, 0});
    // A null pointer converts to 0 through intptr_t, so opens that fail with null fit the same
    // integer comparison as the other rows.
    cases.push_back({"kesOpenDevice of a null port name", [] {
                         return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(kesOpenDevice(nullptr)));
                     }, 0});
    cases.push_back({"kesOpenDeviceInPort -1", [] {
                         return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(kesOpenDeviceInPort(-1)));
                     }, 0});
    cases.push_back({"Y25_Open at port 0x7fffffff", [] {
                         return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(Y25_Open(0x7fffffff, 1)));
                     }, 0});
    cases.push_back({"ppGetBasePortNumber -1", [] { return ppGetBasePortNumber(-1); }, 0});
    static char reason[256];
    // Zero-initialised, which makes it the empty layout of the second create row. The first passes
    // it along with a null path, so that call has two reasons to be refused.
    static KestaImageLayout layout{};
    cases.push_back({"kesta_ext_image_create at a null path", [] {
                         return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(
                             kesta_ext_image_create(nullptr, &layout, reason, sizeof reason)));
                     }, 0});
    cases.push_back({"kesta_ext_image_create of an empty layout", [] {
                         return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(
                             kesta_ext_image_create("/nonexistent/x.kimg", &layout, reason, sizeof reason)));
                     }, 0});
    // Also passes no buffer for the reason, so the refusal has to work without anywhere to write
    // its text.
    cases.push_back({"kesta_ext_image_open of a missing file", [] {
                         return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(
                             kesta_ext_image_open("/nonexistent/x.kimg", nullptr, 0)));
                     }, 0});
    cases.push_back({"kesta_ext_image_read_block of a null image",
                     [] { return kesta_ext_image_read_block(nullptr, 0, buffer, sizeof buffer); }, 0});
    cases.push_back({"kesta_ext_image_write_block of a null image",
                     [] { return kesta_ext_image_write_block(nullptr, 0, buffer, sizeof buffer); }, 0});
    return cases;
}

// Collects the four tables first and then runs them in one pass against one fixture, so the rows
// follow each other on the same devices and a refused call that changed something shows up in the
// checks at the end.
TEST(BadInput, EveryExportFamilyRefusesItClearly) {
    Handles h;
    // A null station handle would turn the range rows for the older player into more null-handle
    // rows, so the test stops here instead.
    ASSERT_NE(h.legacy, nullptr);
    std::vector<BadCall> cases = device_handle_cases(h);
    for (BadCall& c : legacy_handle_cases(h)) cases.push_back(std::move(c));
    for (BadCall& c : range_and_name_cases(h)) cases.push_back(std::move(c));
    for (BadCall& c : buffer_cases()) cases.push_back(std::move(c));
    // Guards against a table that comes back short or empty and passes for lack of rows. The four
    // give 69 + 120 + 58 + 30 = 277, well above this floor.
    EXPECT_GE(cases.size(), 160u);
    expect_refused(cases);
    // The live handles still work after all that.
    EXPECT_EQ(Y25_GetFileCounts(h.live), 1);
    FileInfo info{};
    ASSERT_NE(Y25_GetFileInfo(h.live, 0, &info), 0);
    EXPECT_STREQ(info.name, "file.txt");
    EXPECT_NE(kesGetStatus(h.legacy), 0u);
    EXPECT_EQ(kesGetFileNumbers(h.legacy), 0);
    std::printf("%zu bad calls refused\n", cases.size());
}

// A reset takes back every handle of both families and the marks kept
// beside them: a handle from before it is refused like a made-up one.
TEST(BadInput, HandlesFromBeforeAResetAreRefused) {
    Handles h;
    ASSERT_NE(h.legacy, nullptr);
    kesta::LibraryState& state = kesta::library();
    // Puts a mark beside the live handle by hand, so that the reset has something to clear.
    kesta::media::set_map_state(h.live, {.health = kesta::media::MapHealth::to_mend});
    // The results of these two calls are dropped; they are made for the text they leave in the
    // library's state. The assertion below confirms that the name is there before the reset.
    kesta_ext_ui_name();
    kesta_ext_port_in_use_reason();
    // Checked before the reset because the expectations after it would also hold if nothing had
    // ever been stored.
    ASSERT_EQ(kesta::media::map_state(h.live).health, kesta::media::MapHealth::to_mend);
    ASSERT_FALSE(state.ui_name_text.empty());
    // The addresses are kept apart because the fixture's own pointers are cleared below, and the
    // stale values are what the rest of the test passes in.
    FlashDevice* y25 = h.live;
    LegacyDevice* station = h.legacy;
    state.reset();
    h.live = nullptr;    // freed by the reset: the fixture must not close them
    h.legacy = nullptr;
    // The old pointer serves only as a key here. A handle without an entry reads as `whole`, so
    // getting that instead of `to_mend` shows that the mark is gone.
    EXPECT_EQ(kesta::media::map_state(y25).health, kesta::media::MapHealth::whole) << "the map states are empty";
    EXPECT_TRUE(state.ui_name_text.empty());
    EXPECT_TRUE(state.refusal_text.empty());

    std::vector<BadCall> cases;
    // `false` because the station's old address is not null, so ERR_BAD_HANDLE is expected
    // wherever the export keeps an error.
    for (BadCall& c : legacy_handle_cases(station, false)) cases.push_back(std::move(c));
    cases.push_back({"Y25_GetFileCounts", [y25] { return Y25_GetFileCounts(y25); }, 0, ERR_BAD_HANDLE});
    cases.push_back({"Y25_Initialize", [y25] { return Y25_Initialize(y25); }, 0, ERR_BAD_HANDLE});
    cases.push_back({"Y25_GetLastError", [y25] { return Y25_GetLastError(y25); }, ERR_BAD_HANDLE, ERR_BAD_HANDLE});
    cases.push_back({"Y25_Close", [y25] { return Y25_Close(y25); }, ERR_BAD_HANDLE, ERR_BAD_HANDLE});
    expect_refused(cases);
}

// Renames the one file again and again with names around two limits, 107/108 and 259/260 bytes,
// and one far past both. Each rename must succeed, and the name read back must be a prefix of the
// one given.
TEST(BadInput, LongNamesAreStoredCutNeverOverrun) {
    Handles h;
    for (std::size_t bytes : {std::size_t{107}, std::size_t{108}, std::size_t{259}, std::size_t{260}, std::size_t{10000}}) {
        SCOPED_TRACE(bytes);
        const std::string name = name_of(bytes);
        // All five lengths must give the same success result, so the caller is not told through it
        // that the name was cut.
        EXPECT_EQ(Y25_Rename(h.live, 0, name.c_str()), 280);
        FileInfo info{};
        ASSERT_NE(Y25_GetFileInfo(h.live, 0, &info), 0);
        // Building the string reads up to the terminator, so the stored name has to be terminated
        // within the record.
        const std::string stored(info.name);
        EXPECT_FALSE(stored.empty());
        // Only an upper bound is fixed here. The exact length kept for each input is printed below
        // and not asserted.
        EXPECT_LE(stored.size(), 259u);
        // Compares with as much of the input as was kept; were 107 bytes stored of 10000, they
        // would have to be the first 107. A stored name longer than the input fails too, since
        // substr stops at the input's end.
        EXPECT_EQ(stored, name.substr(0, stored.size())) << "what is kept is the start of the name";
        std::printf("a name of %zu bytes is kept as %zu\n", bytes, stored.size());
    }
}

}  // namespace
