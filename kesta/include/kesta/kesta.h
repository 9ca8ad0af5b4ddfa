/* The exports of libkesta, grouped by family. Plain C, fixed integer widths. */
#ifndef KESTA_KESTA_H
#define KESTA_KESTA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KESTA_API __attribute__((visibility("default")))

/* ---- Error numbers ---------------------------------------------------- */
enum {
    ERR_NONE = 0,
    ERR_COMMUNICATION = -1,
    ERR_UNSUPPORTED_PLAYER = -2,
    ERR_PORT_NOT_FOUND = -3,
    ERR_PORT_IN_USE = -4,
    ERR_NO_DOCKING_STATION = -5,
    ERR_PLAYER_MEMORY_FULL = -6,
    ERR_TIMEOUT = -7,
    ERR_PLAYER_NOT_FOUND = -8,
    ERR_BAD_BLOCK = 15,
    ERR_MEMORY_CLIP_REMOVED = -10,
    ERR_CRITICAL = -11,
    ERR_CHECKSUM = -12,
    ERR_UNSUPPORTED_MEDIA = -13,
    ERR_HOST_MEMORY = -14,
    ERR_USER_BREAK = -15,
    ERR_TOO_MANY_FILES = -16,
    ERR_FILE_NOT_FOUND = -17,
    ERR_FILE_SKIPPED = -18,
    ERR_BAD_HANDLE = -19,
    ERR_PLAYER_CHANGED = -20,
    ERR_UNSUPPORTED_FILE_TYPE = -29
};

/* The record behind a Y25/Y35 device handle; hosts only hold pointers. */
typedef struct FlashDevice FlashDevice;

/* What the file information calls fill for the host: 280 bytes, packed,
 * numbers in the PC's byte order. */
#pragma pack(push, 1)
typedef struct FileInfo {
    uint16_t record_size; /* 280 */
    char name[260];
    uint32_t file_size;
    uint16_t file_type; /* 100 doc, 101 etc, 109 mp3, 112 pcm, 116 tel */
    uint32_t time_stamp;
    uint32_t reserved;
    uint32_t time_stamp_2;
} FileInfo;

/* The ratings and requests a player keeps with each file: sixteen byte
 * values, then six 16-bit values in the PC's byte order. */
typedef struct MusicRatingsRecord {
    uint8_t values[16];
    uint16_t words[6];
} MusicRatingsRecord;
#pragma pack(pop)

/* ---- Transfers ----------------------------------------------------------
 * A copy reports to a window: TRANSFER_PROGRESS (or the caller's own message
 * number) with the address of a TransferProgress in lParam, valid while the
 * message is handled; TRANSFER_COMPLETE once at the end, wParam the error or,
 * after success, the file's index. */
#define TRANSFER_PROGRESS 2324
#define TRANSFER_COMPLETE 0x1401

/* The host's window (see kesta_ext.h for making one). */
typedef struct KestaWindow KestaWindow;

#pragma pack(push, 1)
typedef struct TransferProgress {
    uint32_t total;   /* bytes the transfer moves */
    uint32_t done;    /* bytes moved so far */
    uint32_t elapsed; /* milliseconds since it began */
    uint32_t percent; /* done * 100 / total */
    char name[260];   /* the source's name and extension (copies to the player) */
} TransferProgress;
#pragma pack(pop)

/* ---- Errors ------------------------------------------------------------ */
KESTA_API const char* kesGetErrorString(int32_t error);
KESTA_API void kesSetLastError(int32_t error);
KESTA_API void kesClearLastError(void);
KESTA_API int32_t kesGetLastError(void);
KESTA_API int32_t Y25_SetLastError(FlashDevice* device, int32_t error);
KESTA_API int32_t Y25_GetLastError(FlashDevice* device);

/* ---- Port access --------------------------------------------------------
 * The port address is the low 16 bits of the first argument. */
KESTA_API uint8_t _InportB(uint32_t port);
KESTA_API uint8_t _OutportB(uint32_t port, uint32_t value);
KESTA_API uint16_t _InportW(uint32_t port);
KESTA_API uint16_t _OutportW(uint32_t port, uint16_t value);
KESTA_API uint32_t _InportD(uint32_t port);
KESTA_API uint32_t _OutportD(uint32_t port, uint32_t value);

KESTA_API int16_t ppGetNumberOfPorts(void);
KESTA_API uint16_t ppGetBasePortNumber(int32_t index);
KESTA_API int32_t ppIsExist(uint32_t base);
KESTA_API int32_t ppIsECP(uint32_t base);
/* These take a port index (1 to 4) or a base address (anything larger). */
KESTA_API int32_t ppIsSupportedBiDir(uint32_t port);
KESTA_API int32_t ppGetPortType(uint32_t port);
KESTA_API int32_t ppSetBiDirMode(uint32_t port);
KESTA_API int32_t ppClearBiDirMode(uint32_t port);

/* ---- Y25/Y35 device and link ------------------------------------------- */
KESTA_API int16_t Y25_Detect(void);
KESTA_API FlashDevice* Y25_Open(int32_t port_index, int32_t model);
KESTA_API int32_t Y25_Close(FlashDevice* device);
KESTA_API uint16_t Y25_GetBasePort(FlashDevice* device);
KESTA_API void Y25_Break(FlashDevice* device, int32_t error);
KESTA_API void Y25_ClearBreak(void);

/* ---- Page and block access (by port base address) ----------------------- */
KESTA_API int32_t Y25_ReadPage(uint32_t port, uint16_t block, uint8_t page, uint8_t* buffer,
                               uint16_t delay);
KESTA_API int32_t Y25_ReadBlock(uint32_t port, uint16_t block, int32_t pages, uint8_t* buffer,
                                uint16_t delay);
KESTA_API uint16_t Y25_WriteBlock(uint32_t port, uint16_t block, uint16_t pages, const uint8_t* data,
                                  uint16_t delay);
KESTA_API int32_t Y25_WriteBlockCheck(uint32_t port, uint16_t block, uint16_t pages,
                                      const uint8_t* data, uint16_t delay);
KESTA_API int32_t Y25_EraseBlock(uint32_t port, uint16_t block);
KESTA_API int32_t Y25_IsBadBlock(uint32_t port, uint16_t block, uint16_t pages, uint16_t delay);

/* ---- Media, memory map, sizes and format ------------------------------- */
KESTA_API int32_t Y25_Initialize(FlashDevice* device);
KESTA_API int32_t Y25_GetMediaInfo(FlashDevice* device);
KESTA_API uint16_t Y25_GetMediaType(FlashDevice* device);
KESTA_API uint16_t Y25_GetKestaType(FlashDevice* device);
KESTA_API int32_t Y25_IsToshibaFlash(FlashDevice* device);
KESTA_API uint16_t Y25_GetPagesPerBlock(FlashDevice* device);
KESTA_API uint32_t Y25_GetTotalPages(FlashDevice* device);
KESTA_API uint32_t Y25_GetTotalBlocks(FlashDevice* device); /* 512-block groups */
KESTA_API uint32_t Y25_GetChipBlocks(FlashDevice* device);  /* 1024-block groups */
KESTA_API uint32_t Y25_GetBadPages(FlashDevice* device);
KESTA_API uint32_t Y25_GetUsablePages(FlashDevice* device);
KESTA_API uint32_t Y25_GetFreePages(FlashDevice* device);
KESTA_API uint16_t Y25_GetBadBlockNumbers(FlashDevice* device);
KESTA_API uint16_t Y25_GetBadBlockList(FlashDevice* device, uint16_t* blocks);
KESTA_API uint16_t Y25_GetBadBlockListPerChip(FlashDevice* device, int32_t chip, uint16_t* blocks);
KESTA_API uint16_t Y25_GetBadBlockNumbersPerChip(FlashDevice* device, int32_t chip);
KESTA_API void Y25_SetFATMark(FlashDevice* device, uint16_t block, uint8_t mark);
KESTA_API int32_t Y25_UpdateFAT(FlashDevice* device);
KESTA_API int32_t Y25_UpdateFATSync(FlashDevice* device);
KESTA_API int32_t Y25_Format(FlashDevice* device, int32_t mode);
KESTA_API int32_t Y25_CheckFormatDone(FlashDevice* device);

/* ---- Files on the player ------------------------------------------------
 * A handle is the block number of a file's link block (0: none); an index is
 * a file's 0-based position in the memory map. */
KESTA_API uint16_t Y25_GetFileCounts(FlashDevice* device);
KESTA_API uint16_t Y25_FindFirst(FlashDevice* device);
KESTA_API uint16_t Y25_FindNext(FlashDevice* device, uint16_t handle);
KESTA_API int32_t Y25_GetHandleIndex(FlashDevice* device, uint16_t handle);
KESTA_API uint16_t Y25_GetFileInfo(FlashDevice* device, uint16_t index, FileInfo* info);
KESTA_API uint16_t Y25_GetFileInfoFromHandle(FlashDevice* device, uint16_t handle, FileInfo* info);
KESTA_API uint16_t Y25_GetFileTypeInBlock(FlashDevice* device, uint16_t handle);
KESTA_API uint16_t Y25_GetFileType(FlashDevice* device, uint16_t index);
KESTA_API uint16_t Y25_GetFileHandleFromName(FlashDevice* device, const char* path);
KESTA_API int32_t Y25_GetIndexFromFileName(FlashDevice* device, const char* path);

/* ---- File maintenance --------------------------------------------------
 * Deletion is two-phase: queries free blocks in a pending copy of the map, a
 * flush makes it the map and writes it to the player. */
KESTA_API uint16_t Y25_QueryDeleteFileBlock(FlashDevice* device, uint16_t handle);
KESTA_API uint16_t Y25_FlushDeleteFile(FlashDevice* device, int32_t reorder);
KESTA_API uint16_t Y25_DeleteFileBlock(FlashDevice* device, uint16_t handle);
KESTA_API uint16_t Y25_DeleteFile(FlashDevice* device, uint16_t index);
KESTA_API int32_t Y25_DeleteFileFromName(FlashDevice* device, const char* path);
KESTA_API int32_t Y25_DeleteAllFiles(FlashDevice* device);
KESTA_API int32_t Y25_Rename(FlashDevice* device, uint16_t index, const char* new_name);
KESTA_API int32_t Y25_RenameOfName(FlashDevice* device, const char* old_path, const char* new_name);
KESTA_API int32_t Y25_Repostion(FlashDevice* device, uint16_t index, uint16_t position);
KESTA_API int32_t Y25_GetMusicRatingsAndRequests(FlashDevice* device, uint16_t index, MusicRatingsRecord* record);
KESTA_API int32_t Y25_SetMusicRatingsAndRequests(FlashDevice* device, uint16_t index, MusicRatingsRecord* record);
KESTA_API int32_t Y25_ScanAndCorrectBadBlocks(FlashDevice* device);
KESTA_API int32_t Y25_RemappingFileOrder(FlashDevice* device);

/* ---- File and path helpers on the PC ------------------------------------
 * A FileHandle names a file from fROpen, fWOpen or fCreate until fCloseHandle.
 * INVALID_FILE_HANDLE is a failed open; fROpen gives a null handle for a null
 * name. Files opened for reading may be opened for reading again; a file
 * opened by fWOpen or fCreate by no one else. Names reach the system as they
 * are given. The path calls cut a path after an optional drive ("C:") at its
 * last '/' or '\', and at the last dot of the name; each writes at most 259
 * characters and a NUL into the caller's buffer of 260 and returns the count
 * of characters written. */
typedef struct KestaFile* FileHandle;
#define INVALID_FILE_HANDLE ((FileHandle)(intptr_t)-1)
#define INVALID_FILE_POSITION ((uint32_t)0xFFFFFFFF)
#define INVALID_FILE_SIZE ((uint32_t)0xFFFFFFFF)

KESTA_API FileHandle fROpen(const char* name);
KESTA_API FileHandle fWOpen(const char* name);  /* created, or emptied */
KESTA_API FileHandle fCreate(const char* name); /* as fWOpen */
KESTA_API uint32_t fRead(FileHandle file, void* buffer, uint32_t count);
KESTA_API uint32_t fWrite(FileHandle file, const void* buffer, uint32_t count);
/* origin: 0 the start, 1 the current position, 2 the end. The new position
 * (low 32 bits), or INVALID_FILE_POSITION. */
KESTA_API uint32_t fSetFilePointer(FileHandle file, int32_t distance, uint32_t origin);
KESTA_API uint32_t fGetFileSize(FileHandle file); /* low 32 bits, or INVALID_FILE_SIZE */
KESTA_API void fCloseHandle(FileHandle file);
KESTA_API int32_t fGetFileExtension(const char* path, char* out);  /* ".mp3" */
KESTA_API int32_t fGetFilePath(const char* path, char* out);       /* "C:\a\" */
KESTA_API int32_t fGetRealFileName(const char* path, char* out);   /* "song" */
KESTA_API int32_t fGetFileName(const char* path, char* out);       /* "song.mp3" */
/* Drive and folder of folder_source, name and extension of name_source. */
KESTA_API int32_t fMakeFileNameInPath(char* out, const char* folder_source, const char* name_source);
/* A directory search: '*' and '?' in the name's last part match, the first
 * match in name order counts. 0 for no match and for a folder. */
KESTA_API uint32_t fGetLengthOfFile(const char* name);
KESTA_API int32_t fFileExists(const char* name);

/* ---- MP3 services ----------------------------------------------------------
 * Audio kinds: 0 none, 1 to 3 the MPEG audio layer, 102 a WAVE voice
 * recording (format tag 0x0350). Text in the records is NUL-terminated. */
#pragma pack(push, 1)
typedef struct Id3TagRecord {
    char tag_id[3]; /* "TAG" when the file has a tag, else zeros */
    char tag_id_end;
    char title[30];
    char artist[30];
    char album[30];
    char year[5];
    char comment[30];
    uint8_t genre;
} Id3TagRecord;
#pragma pack(pop)

#pragma pack(push, 4)
typedef struct Mp3Information {
    uint32_t reserved_0;
    uint32_t version; /* 0x0100 MPEG-1, 0x0200 MPEG-2, 0x0205 MPEG-2.5 */
    uint32_t file_size;
    uint32_t reserved_1[2];
    uint16_t bit_rate;    /* kbit/s; 0 for free format and for layer 4 */
    uint16_t sample_rate; /* Hz; 0 for the reserved index */
    uint16_t layer;       /* 1 to 3; 4 for the reserved layer bits 00 */
    uint16_t reserved_2;
    uint32_t reserved_3;
    uint16_t channels; /* 1 single channel, else 2 */
    uint16_t reserved_4;
    uint32_t copyright;      /* 8 when set */
    uint32_t original;       /* 4 when set */
    uint32_t emphasis;       /* 0 to 3 */
    uint32_t private_bit;    /* 0 or 1 */
    uint32_t protection_bit; /* 1: no CRC follows the header */
    Id3TagRecord tag;
} Mp3Information;
#pragma pack(pop)

KESTA_API int32_t mp3Detect(const char* name, int32_t verify);
KESTA_API int32_t mp3DetectInPtr(const uint8_t* bytes); /* 3 bytes; 0 to 3 */
/* buffer: 4096 bytes. The offset at which the audio begins (0: none found). */
KESTA_API uint32_t mp3GetHeader(const char* name, uint8_t* buffer);
KESTA_API uint32_t fGetMp3StartPos(const char* name);
KESTA_API uint32_t fGetMp3StartPosInHandle(FileHandle file); /* a file at its start */
KESTA_API int32_t mp3GetInformaion(const char* name, Mp3Information* info);
KESTA_API int32_t mp3AddIDTAG(const char* name, const Id3TagRecord* tag);
KESTA_API int32_t mp3DeleteIDTAG(const char* name);
KESTA_API int32_t mp3IsCopyright(const uint8_t* header); /* 4-byte frame header */
KESTA_API int32_t mp3IsOriginal(const uint8_t* header);
KESTA_API const char* mp3GetGenreString(uint32_t genre);

/* ---- The older player on its docking station ----------------------------
 * A LegacyDevice handle comes from kesOpenDevice ("LPT1".."LPT9") or
 * kesOpenDeviceInPort (1 to 10) and goes back with kesCloseDevice; a handle
 * the library did not hand out, or one already closed, is refused with
 * ERR_BAD_HANDLE in the shared store. Status words: version in bits 16 to 31,
 * bank mask (bit b: bank b of 256 blocks is present) in bits 0 to 15. */
#define LEGACY_BLOCK_SIZE 32768
typedef struct LegacyDevice LegacyDevice;

KESTA_API LegacyDevice* kesOpenDevice(const char* port_name);
KESTA_API LegacyDevice* kesOpenDeviceInPort(int32_t port_index);
KESTA_API int32_t kesReOpenDevice(LegacyDevice* device);
KESTA_API int32_t kesCloseDevice(LegacyDevice* device); /* always 0 */
KESTA_API uint32_t kesSetPortBase(LegacyDevice* device, uint32_t port_base);
KESTA_API int32_t kesReady(LegacyDevice* device);
KESTA_API int32_t kesReadyInPort(uint32_t port_base);
KESTA_API int32_t kesReadyStation(uint32_t address); /* 1 when bit 5 of that address reads 0 */
KESTA_API uint32_t kesGetStatus(LegacyDevice* device);
KESTA_API uint32_t kesGetStatusInPort(uint32_t port_base);
KESTA_API uint32_t kesGetVersion(LegacyDevice* device);
KESTA_API uint32_t kesGetTotal(LegacyDevice* device); /* bytes */
KESTA_API uint32_t kesGetFree(LegacyDevice* device);  /* bytes */
KESTA_API int32_t kesDetect(void);                    /* as Y25_Detect */
KESTA_API int32_t kesDetectInPort(uint32_t port_base); /* 32 when a Y25 or Y35 answers there */
KESTA_API void kesLinkCheck(void);
KESTA_API int32_t kesPlay(LegacyDevice* device, int32_t argument); /* the low byte is sent */
KESTA_API uint32_t kesGetReadTime(LegacyDevice* device);  /* ms for one read of block 0 */
KESTA_API uint32_t kesGetWriteTime(LegacyDevice* device); /* ms per write of block 0, mean of three */

/* The player's files: places 0 to 62, used places packed from 0. The calls
 * that change the directory reload it first and check their arguments
 * against what they reloaded; a refused call sends nothing. */
KESTA_API int32_t kesReset(LegacyDevice* device, int32_t quick); /* quick 0: surface test of every block first */
KESTA_API int32_t kesRefreshContents(LegacyDevice* device); /* 1: the player holds the directory last saved here */
KESTA_API int32_t kesGetFileNumbers(LegacyDevice* device);
KESTA_API int32_t kesGetMaxFileNumbers(void); /* 63 */
KESTA_API int32_t kesGetFileInfo(LegacyDevice* device, int32_t place, FileInfo* info);
KESTA_API int32_t kesDeleteFile(LegacyDevice* device, int32_t place);
/* Distinct used places, removed highest first, one directory write. */
KESTA_API int32_t kesDeleteFiles(LegacyDevice* device, const uint16_t* places, uint16_t count);
KESTA_API int32_t kesRename(LegacyDevice* device, int32_t place, const char* name); /* 1 to 107 bytes */
/* list: each of the places 0 to count-1 exactly once; place i takes the file at list[i]. */
KESTA_API int32_t kesRemapFileOrder(LegacyDevice* device, const uint16_t* list, uint16_t count);

/* Batch copies with a progress dialog ("Copy To KESTA...", "Copy From
 * KESTA..."), Skip and Cancel; each returns once its worker has finished: 1
 * when the batch ran to its end (skipped and cancelled files included), 0
 * when it was refused or the directory could not be loaded or saved. The
 * first file that failed or was passed over leaves its reason in the shared
 * last error. One batch at a time: a second is refused while one runs.
 * file_list: up to 63 paths, each ended by a zero byte, the list by an empty
 * path. places: 1 to 63 used places; destination: under 256 bytes, its folder
 * receives the files under their player names (base name only). */
KESTA_API int32_t kesCopyFilesToKESTA(KestaWindow* owner, LegacyDevice* device, const char* file_list);
KESTA_API int32_t kesCopyFilesFromKESTA(KestaWindow* owner, LegacyDevice* device, const uint16_t* places, int32_t count,
                                        const char* destination);

/* ---- Copies to and from the player ---------------------------------------
 * The UD forms run on the caller's thread and report to its window; the
 * others show a progress dialog and copy on a worker thread. */
KESTA_API int32_t Y25_UDCopyFileToKESTA(KestaWindow* window, uint32_t message, FlashDevice* device,
                                        const char* source_path, const char* player_name);
KESTA_API int32_t Y25_CopyFileToKESTA(KestaWindow* owner, FlashDevice* device, const char* source_path,
                                      const char* player_name);
KESTA_API int32_t Y25_UDCopyFileFromKESTA(KestaWindow* window, uint32_t message, FlashDevice* device, uint16_t index,
                                          const char* destination);
KESTA_API int32_t Y25_CopyFileFromKESTA(KestaWindow* owner, FlashDevice* device, uint16_t index,
                                        const char* destination);
KESTA_API int32_t Y25_CopyBlockFromKESTA(KestaWindow* owner, FlashDevice* device, uint16_t handle,
                                         const char* destination);
KESTA_API uint32_t Y25_GetFileSize(const char* path);
KESTA_API uint32_t Y25_ConvertManagerSize(uint32_t size, int32_t selector);

#ifdef __cplusplus
}
#endif

#endif
