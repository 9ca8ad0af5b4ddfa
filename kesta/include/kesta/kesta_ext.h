/* Linux extensions of libkesta: which port backend runs, and a way for a host
 * or a test to put its own bus in place of the ports; title images; windows,
 * dialogs and message boxes. */
#ifndef KESTA_KESTA_EXT_H
#define KESTA_KESTA_EXT_H

#include <stdint.h>

#include "kesta/kesta.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A bus supplied by the host. read8 and write8 are required; the wider
 * accesses fall back to byte lanes when null; a null spin is a real busy loop,
 * null tick_ms/sleep_ms use the system clock. Calls come from whichever thread
 * drives the ports. */
typedef struct KestaBusOps {
    uint8_t (*read8)(void* context, uint16_t port);
    void (*write8)(void* context, uint16_t port, uint8_t value);
    uint16_t (*read16)(void* context, uint16_t port);
    void (*write16)(void* context, uint16_t port, uint16_t value);
    uint32_t (*read32)(void* context, uint16_t port);
    void (*write32)(void* context, uint16_t port, uint32_t value);
    void (*spin)(void* context, uint32_t count);
    uint32_t (*tick_ms)(void* context);
    void (*sleep_ms)(void* context, uint32_t ms);
} KestaBusOps;

/* Replaces the port backend with the host's bus; the port table is found
 * again on next use. Returns 1, or 0 when ops or a required call is missing. */
KESTA_API int32_t kesta_ext_install_bus(const KestaBusOps* ops, void* context);

/* Replaces the port backend by one described as in KESTA_PORTS
 * ("sim:0x378=y35:/path/player.kimg;0x278=y25:/other.kimg", "ppdev", "direct").
 * Returns 1, or 0 with the reason in kesta_ext_backend_error(). */
KESTA_API int32_t kesta_ext_use_backend(const char* description);

/* What drives the ports now, for a person to read ("sim: 0x378=y35:...",
 * "ppdev: /dev/parport0 at 0x378", ...). Chooses the backend if none was yet. */
KESTA_API const char* kesta_ext_backend_description(void);
/* Why the last backend choice fell short (empty when it did not). */
KESTA_API const char* kesta_ext_backend_error(void);
/* Why the last open (or detection) was refused with ERR_PORT_IN_USE: the
 * port and, where it can be known, the process holding it ("port 0x378
 * (/path/player.kimg) is in use by process 1234"). A device holds its port
 * from its open to its close; a second process, or a second open in this
 * one, is refused at once. Empty before any refusal; valid until the next
 * call on this thread. */
KESTA_API const char* kesta_ext_port_in_use_reason(void);
/* The backends a description may name and the kinds of emulated device,
 * one per line ("- `ppdev`: Linux /dev/parportN ..."), for a person. */
KESTA_API const char* kesta_ext_backend_help(void);

/* ---- Access to a port's registers -----------------------------------------
 * For a program that drives a port's registers itself: it asks for `span`
 * ports from `base` (0x403 covers the three registers and the extended
 * control register at base + 0x402). ppdev grants a claimed port's base,
 * direct I/O asks ioperm for the registers, the emulator always grants
 * unless a test made the port refuse. Null when refused. Releasing the
 * handle keeps the access itself in force for the rest of the process. */
typedef struct KestaPortAccess KestaPortAccess;
/* While the access lasts it holds the port's claim (see
 * kesta_ext_port_in_use_reason); refused with ERR_PORT_IN_USE in
 * Y25_GetLastError(NULL) while someone else holds the port. */
KESTA_API KestaPortAccess* kesta_ext_request_port_access(uint16_t base, uint32_t span);
/* Writes a byte to base + offset; 1, or 0 when offset is outside the span. */
KESTA_API int32_t kesta_ext_port_access_write(KestaPortAccess* access, uint32_t offset, uint8_t value);
KESTA_API void kesta_ext_release_port_access(KestaPortAccess* access);

/* ---- Title images -------------------------------------------------------
 * The pictures of a title that a copy stores for the player's display: one
 * 128 x 16 one-bit image of 256 bytes per display line (rows top to bottom,
 * 16 bytes a row, leftmost pixel in bit 7, 1 = ink). */
typedef struct KestaTitle {
    uint8_t images[32 * 256];
    uint16_t image_count;
    uint16_t title_lines; /* lines of the text's first piece */
    uint16_t image_bytes; /* the count stored in the file's header */
    char text[512];       /* the title text drawn, UTF-8, pieces ended by '/' */
    char font[256];       /* the font that drew it */
    char problem[256];    /* why nothing was drawn; empty when all went well */
} KestaTitle;

/* The title of a PC file, as a copy to the player would draw it (ID3v1 title
 * and artist, else the base name). Returns 1, or 0 with the reason in
 * title->problem when the file cannot be opened or no font can be had. */
KESTA_API int32_t kesta_ext_title_of_file(const char* path, KestaTitle* title);
/* The same for a given title text (pieces ended by '/'; a missing last slash
 * is added). */
KESTA_API int32_t kesta_ext_title_of_text(const char* text, KestaTitle* title);

/* The name a copy to a Y25 or Y35 stores for `name` (a path: its last part):
 * each byte that is not part of valid UTF-8 becomes '_', and the name is cut
 * to the 259 bytes a header holds, on a character boundary. Copies it into
 * out (size bytes, always terminated); returns its full length, or -1 for a
 * null name. A caller that names the file by other bytes can say what was
 * stored. */
KESTA_API int32_t kesta_ext_stored_name(const char* name, char* out, uint32_t size);

/* ---- Player file system checks ------------------------------------------
 * Blocks the memory map gives to files (lower-case marks) that no file
 * provably owns: left behind by damage or by an interrupted deletion. The
 * device must have been initialised. Fills up to `capacity` block numbers in
 * increasing order and returns how many there are in all (which may exceed
 * the capacity); -1 for a null device. */
KESTA_API int32_t kesta_ext_leaked_blocks(FlashDevice* device, uint16_t* blocks, uint32_t capacity);

/* Receives each fault a check finds: one line of text, printable ASCII,
 * without a line end. */
typedef void (*KestaFaultSink)(void* context, const char* fault);

/* Checks the player's file system without writing to it: the map block
 * against the chip, each file's block list, link record, header and data
 * block tags against each other and the map, and the file blocks no file
 * lists (orphans) or provably owns (leaked). Works on a device whose
 * Y25_Initialize found the map damaged (ERR_CRITICAL), checking the map it
 * loaded. Calls sink (when given) once per fault; returns the number of
 * faults, 0 for a consistent player, or -1 when the map block cannot be read
 * (the device's last error says why). */
KESTA_API int32_t kesta_ext_check_media(FlashDevice* device, KestaFaultSink sink, void* context);

/* Frees the leaked blocks that no file's block list names (and the link
 * marks of phantom files: a link mark on a block that names no file), with
 * one write of the map as a deletion makes, which also mends a copy of the
 * map (map block or mirror) that is damaged or behind: with nothing to free,
 * the map is written when a copy needs mending (0 freed). Blocks a damaged
 * file still lists are left for its deletion to judge. Every file is read twice and the two readings
 * must agree. Fills up to `capacity` freed block numbers; returns how many
 * were freed, or -1 when nothing was (a map that may not be written, a file
 * that cannot be read, readings that differ or a failed write; the device's
 * last error says which). */
KESTA_API int32_t kesta_ext_free_leaked_blocks(FlashDevice* device, uint16_t* freed, uint32_t capacity);

/* The state of the player's map as the last load or change left it: 0 whole;
 * 1 a copy (map block or mirror) is damaged or behind and the other serves,
 * nothing written (the next change or kesta_ext_free_leaked_blocks mends
 * it); 2 a page is damaged in both copies, so the device is open for reading
 * only and every change fails with ERR_CRITICAL; 3 the last map write did not
 * land whole (the player went away or failed). Copies into text (size bytes,
 * always terminated) one line of printable ASCII that says what is damaged
 * and what mends it, empty for 0. -1 for a null device. */
KESTA_API int32_t kesta_ext_map_state(FlashDevice* device, char* text, uint32_t size);

/* ---- Windows ------------------------------------------------------------
 * A window is the host's procedure behind an opaque handle. The library
 * reports to it by sending messages (a transfer's progress and completion):
 * a send is a plain call of the procedure on the sending thread, which waits
 * for its result, so a record whose address travels in lparam is valid only
 * during the call. Message numbers are those the library documents (for
 * example 0x1401 for a finished transfer). */
/* KestaWindow itself is declared in kesta.h, where the copies take it. */
typedef intptr_t (*KestaWindowProc)(void* context, KestaWindow* window, uint32_t message, uintptr_t wparam,
                                    intptr_t lparam);

/* Null when proc is null. */
KESTA_API KestaWindow* kesta_ext_create_window(KestaWindowProc proc, void* context);
/* Later sends to the handle do nothing and return 0. */
KESTA_API void kesta_ext_destroy_window(KestaWindow* window);
/* The procedure's result; 0 for a handle that is not a window. A window of
 * the library's dialogs is answered on the dialog's thread while the sender
 * waits. */
KESTA_API intptr_t kesta_ext_send_message(KestaWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

/* ---- Dialogs and message boxes ------------------------------------------
 * The library's progress dialogs and message boxes are shown by a backend:
 * "window" shows them as real windows (Qt 6 Widgets, through a plugin the
 * library loads only then, kesta/window.so beside libkesta.so or the file
 * KESTA_WINDOW_PLUGIN names; a host running a QApplication gets them inside
 * it, on its thread); "tty" draws them on the terminal and takes keys
 * (Escape is Cancel); "headless" shows nothing: a script, if the host gives
 * one, sees every dialog after each change and may press its buttons;
 * without one, message boxes are answered OK and their text goes to
 * standard error. The default comes from KESTA_UI, else window when
 * WAYLAND_DISPLAY or DISPLAY names a display the plugin reaches, else tty
 * when standard error is a terminal, else headless. */
typedef struct KestaDialog KestaDialog;
typedef void (*KestaDialogScript)(void* context, KestaDialog* dialog);

/* Returns 1, or 0 for a name that is not a backend (or "window" where no
 * window can be shown). */
KESTA_API int32_t kesta_ext_use_ui(const char* name);
/* Headless dialogs run by this script (null: none). */
KESTA_API void kesta_ext_use_headless_script(KestaDialogScript script, void* context);
KESTA_API const char* kesta_ext_ui_name(void);

/* Only inside the script, on the dialog's thread. */
typedef struct KestaControlState {
    int32_t kind; /* 0 text, 1 button, 2 progress bar, 3 animation, 4 line, 5 combo box, 6 picture */
    int32_t enabled;
    int32_t visible;
    int32_t range_low, range_high, position; /* progress bars */
    int32_t selection;                       /* combo boxes, -1 for none */
} KestaControlState;

/* The dialog's resource number; 0 for a message box. */
KESTA_API int32_t kesta_ext_dialog_id(const KestaDialog* dialog);
/* The control's text (UTF-8) into text (size bytes, always terminated);
 * returns its full length, or -1 when the dialog has no such control. */
KESTA_API int32_t kesta_ext_dialog_text(const KestaDialog* dialog, int32_t control, char* text, uint32_t size);
/* 1, or 0 when the dialog has no such control. */
KESTA_API int32_t kesta_ext_dialog_state(const KestaDialog* dialog, int32_t control, KestaControlState* state);
/* Presses an enabled, shown button as a user would; 1, or 0 when there is
 * no such button. */
KESTA_API int32_t kesta_ext_dialog_press(KestaDialog* dialog, int32_t control);

/* ---- The older player ------------------------------------------------------
 * The stores no export of the family reads back. */
/* The device error of an open docking-station device (ERR_BAD_HANDLE for a
 * handle the library does not know). */
KESTA_API int32_t kesta_ext_legacy_device_error(const LegacyDevice* device);
/* The legacy error word: why the last open, re-open, port handshake or port
 * status query failed (0 after a successful re-open). */
KESTA_API int32_t kesta_ext_legacy_error_word(void);
/* Why the last failed open failed, before it reported ERR_PORT_NOT_FOUND in
 * the error word: the device error and the error word its re-open left. */
KESTA_API void kesta_ext_legacy_failed_open(int32_t* device_error, int32_t* reason);
/* Blocks the surface test of a running kesReset has finished; safe to call
 * from another thread while the reset runs on its own. */
KESTA_API int32_t kesta_ext_legacy_blocks_tested(const LegacyDevice* device);
/* The held directory's date of last save and its block counters. */
typedef struct KestaLegacySummary {
    int32_t year, month, day;
    int32_t total_blocks, used_blocks, free_blocks, bad_blocks, mp3_count;
} KestaLegacySummary;
KESTA_API int32_t kesta_ext_legacy_summary(const LegacyDevice* device, KestaLegacySummary* summary);
/* Checks the directory in block 0 as the player holds it, without writing:
 * its checksum, file count, the packing of its places, each file's chain
 * against the block states and links, and the counters. An erased block 0
 * (no directory) is consistent. Calls sink once per fault; returns the
 * number of faults, or -1 when block 0 cannot be read (the legacy error word
 * or the device error says why). */
KESTA_API int32_t kesta_ext_legacy_check(LegacyDevice* device, KestaFaultSink sink, void* context);
/* Frees the blocks marked in use that no file's chain holds, in one save of
 * the directory as the other changes make. Refused (-1, ERR_CRITICAL in the
 * legacy error word) when the checksum fails, the count is beyond the places
 * or a chain is broken, since a broken chain's blocks look unowned. Fills up
 * to `capacity` freed block numbers; returns how many were freed, or -1. */
KESTA_API int32_t kesta_ext_legacy_free_leaked_blocks(LegacyDevice* device, uint16_t* freed, uint32_t capacity);
/* What became of each file the last batch copy reached, in batch order: 0
 * copied, ERR_FILE_SKIPPED, ERR_USER_BREAK, or why it failed or was passed
 * over. Fills up to `capacity` and returns how many there are. */
KESTA_API int32_t kesta_ext_legacy_batch_outcomes(int32_t* outcomes, uint32_t capacity);
/* The PC name a batch from the player gives a player file (its last part,
 * control characters and separators replaced, "unnamed" for an empty name,
 * "." or ".."), into out (size bytes, always terminated); its full length,
 * or -1 for a null name. */
KESTA_API int32_t kesta_ext_legacy_pc_name(const char* player_name, char* out, uint32_t size);
/* 1 when the directory last loaded for the device failed its checksum: the
 * player's directory is damaged (a batch to the player refuses to write over
 * it; kesReset makes a new one). */
KESTA_API int32_t kesta_ext_legacy_directory_damaged(const LegacyDevice* device);

/* Progress of the copies of both families (Y25_*Copy*, kesCopyFiles*), as
 * bytes: the file in progress and the whole batch (a Y25/Y35 copy is a batch
 * of one file). file_total of a copy to a Y25/Y35 counts the bytes it moves
 * (the audio past a leading tag, and an mp3's gap); of the station's copies,
 * the file's size. batch_total is known from the first call; batch_done never
 * decreases and ends at batch_total, also when a file is skipped, refused or
 * cancelled: a file that stops early counts as dealt with. A copy refused by
 * its checks makes no call. */
typedef struct KestaCopyProgress {
    /* The file being copied: its name on the PC for a copy to the player; for
     * a copy from the player the name the player keeps, as its bytes (not
     * always UTF-8: a host escapes what its output cannot show). */
    const char* file_name;
    uint32_t file_index;      /* 0-based */
    uint32_t file_count;
    uint64_t file_done, file_total;    /* bytes */
    uint64_t batch_done, batch_total;  /* bytes; batch_total known from the start, batch_done never decreases */
} KestaCopyProgress;
typedef void (*KestaProgressCallback)(const KestaCopyProgress* progress, void* context);
/* Called on the copy's worker thread, at least once per file and after every block; NULL removes it.
 * A copy keeps the callback that was set when its checks passed. The record
 * and its name live only during the call. */
KESTA_API void kesta_ext_set_progress_callback(KestaProgressCallback callback, void* context);

/* ---- Names as the players keep them ----------------------------------------
 * The bytes of a file name the device's file header keeps (its block size
 * decides: 259 or 236), 0 for no device. */
KESTA_API uint32_t kesta_ext_name_room(FlashDevice* device);
/* The bytes of a file name the older player's directory keeps. */
KESTA_API uint32_t kesta_ext_legacy_name_room(void);
/* The length of the longest start of text, at most max_bytes long, that ends
 * on a UTF-8 character boundary (the one cut the library makes in names). */
KESTA_API uint32_t kesta_ext_utf8_prefix(const char* text, uint32_t max_bytes);

/* ---- Player images (backup and restore) -----------------------------------
 * A whole player as one file in the emulator's image format (the file that
 * KESTA_PORTS=sim:BASE=KIND:IMAGE and kesta-sim open): a 4096-byte header
 * saying the kind of player, its geometry, its flash chip, where its records
 * lie, its bad blocks and, for the docking station, its version and banks;
 * then every block of every range. A Y25/Y35 block is pages_per_block pages
 * of 528 bytes; a station block is its 32768 bytes and the 12-byte neighbour
 * trailer of its last write, as 4 slices of 8195 bytes. */
#define KESTA_IMAGE_MAX_RANGES 16
#define KESTA_IMAGE_MAX_BAD_BLOCKS 1024
#define KESTA_IMAGE_Y25 1
#define KESTA_IMAGE_Y35 2
#define KESTA_IMAGE_STATION 3
typedef struct KestaImageLayout {
    uint32_t kind; /* KESTA_IMAGE_Y25, KESTA_IMAGE_Y35 or KESTA_IMAGE_STATION */
    uint16_t page_size;
    uint16_t pages_per_block;
    uint16_t chip_code;       /* 0 for the station */
    uint16_t media_base;      /* the block of the records: the memory map, the station's directory */
    uint16_t station_version; /* 0 for the Y25/Y35 */
    uint16_t range_count;
    uint16_t range_first[KESTA_IMAGE_MAX_RANGES];
    uint32_t range_blocks[KESTA_IMAGE_MAX_RANGES];
    uint16_t bad_count;
    uint16_t bad_blocks[KESTA_IMAGE_MAX_BAD_BLOCKS]; /* increasing */
} KestaImageLayout;
typedef struct KestaImage KestaImage;

/* A new image with every block erased; fails when the file exists. Null with
 * the reason in error (size bytes, always terminated). */
KESTA_API KestaImage* kesta_ext_image_create(const char* path, const KestaImageLayout* layout, char* error,
                                             uint32_t size);
/* An existing image, for reading only, its header checked; null with the
 * reason (not an image, a damaged header, a size that does not match). */
KESTA_API KestaImage* kesta_ext_image_open(const char* path, char* error, uint32_t size);
KESTA_API void kesta_ext_image_layout(const KestaImage* image, KestaImageLayout* layout);
/* The bytes of one block of a range (size: the block's bytes). 1, or 0 with
 * the reason in kesta_ext_image_error. */
KESTA_API int32_t kesta_ext_image_read_block(KestaImage* image, uint16_t block, uint8_t* out, uint32_t size);
KESTA_API int32_t kesta_ext_image_write_block(KestaImage* image, uint16_t block, const uint8_t* data, uint32_t size);
/* Why the image's last call failed; valid until its next call. */
KESTA_API const char* kesta_ext_image_error(const KestaImage* image);
KESTA_API void kesta_ext_image_close(KestaImage* image);

/* The layout of an image of the open, initialised Y25/Y35: the Y35's own
 * blocks before its media (block 0 carries the chip code), the blocks of the
 * map, the chip, and the blocks the map marks bad. 1, or 0 (null device). */
KESTA_API int32_t kesta_ext_image_layout_of(FlashDevice* device, KestaImageLayout* layout);
/* Reads one whole block for an image (size: pages_per_block x 528) at the
 * device's delays. 1 when read and its own records vouch for it (erased, or
 * a file's block whose list, header or tag names this very block as the map
 * marks it), 2 when read with nothing that vouches for it (the caller reads
 * it again and compares), 0 when it could not be read (the device's last
 * error says why). */
KESTA_API int32_t kesta_ext_read_image_block(FlashDevice* device, uint16_t block, uint8_t* out, uint32_t size);
/* Writes one whole block as an image holds it, at the device's delays; the
 * device's map in memory is no longer the player's (Y25_Initialize loads it
 * again). 1, or 0 with the device's last error set. */
KESTA_API int32_t kesta_ext_write_image_block(FlashDevice* device, uint16_t block, const uint8_t* data,
                                              uint32_t size);

/* The same for the docking station: its banks, version and the blocks its
 * directory marks defective (the directory is read). 1, or 0 with the reason
 * in the device error. */
KESTA_API int32_t kesta_ext_legacy_image_layout_of(LegacyDevice* device, KestaImageLayout* layout);
/* Reads one block for an image: its 32768 bytes (one read, no retry: a
 * station that does not answer ends the call) and the neighbour trailer its
 * chain in `directory` gives it (block 0 as read for the same image; null
 * while reading block 0 itself); size LEGACY_BLOCK_SIZE + 12. 1 when
 * vouched for (an erased block, a directory whose checksum holds), 2 when
 * not, 0 when unread (the device error says why). */
KESTA_API int32_t kesta_ext_legacy_read_image_block(LegacyDevice* device, const uint8_t* directory, uint16_t block,
                                                    uint8_t* out, uint32_t size);
/* Writes one block with the neighbours its trailer names (one write, no
 * retry); block 0 is committed as the directory. 1, or 0 with the reason in
 * the device error (a trailer that names no block is refused unsent). */
KESTA_API int32_t kesta_ext_legacy_write_image_block(LegacyDevice* device, uint16_t block, const uint8_t* data,
                                                     uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
