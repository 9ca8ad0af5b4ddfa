/*
 * Translates libfuse's callbacks into calls on the PlayerFolder passed as private data. Opening or
 * creating a file stores the folder's handle in info->fh, through which read, write, flush and
 * release find it again; callbacks that get a path strip its leading slash first. Results are 0, a
 * byte count or a negative errno, as libfuse expects. Written data goes to the player on flush,
 * which first asks killed_while_closing() whether the closing process is dying from a signal.
 */
#include "mount/fuse_operations.h"

#include "mount/player_folder.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Valid only inside a callback, since libfuse sets up the context for each request.
PlayerFolder& folder() { return *static_cast<PlayerFolder*>(fuse_get_context()->private_data); }

// The name in the folder, or "" for the folder itself.
std::string name_of(const char* path) { return path[0] == '/' ? std::string(path + 1) : std::string(path); }

void* on_init(fuse_conn_info* connection, fuse_config* config) {
    // O_TRUNC reaches open(): a file opened to be overwritten is not copied from the player first.
    if ((connection->capable & FUSE_CAP_ATOMIC_O_TRUNC) != 0) connection->want |= FUSE_CAP_ATOMIC_O_TRUNC;
    // libfuse numbers the inodes itself. The kernel may keep attributes and names for one second,
    // but a name that was not found is asked for again at once, so a new file shows up right away.
    config->use_ino = 0;
    config->attr_timeout = 1.0;
    config->entry_timeout = 1.0;
    config->negative_timeout = 0.0;
    // libfuse makes this result the private data of later callbacks, so the pointer must be handed
    // back for folder() to work.
    return fuse_get_context()->private_data;
}

int on_getattr(const char* path, struct stat* out, fuse_file_info*) {
    const std::string name = name_of(path);
    if (name.empty()) {
        *out = {};
        out->st_mode = S_IFDIR | 0755;
        out->st_nlink = 2;
        out->st_uid = getuid();
        out->st_gid = getgid();
        return 0;
    }
    return folder().stat_file(name, *out);
}

int on_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    if (!name_of(path).empty()) return -ENOTDIR;
    // Offset 0 with each entry tells libfuse that the whole listing comes in one pass.
    fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    for (const std::string& name : folder().names()) {
        fill(buffer, name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    }
    return 0;
}

int on_open(const char* path, fuse_file_info* info) {
    // Access other than read-only, O_RDWR included, needs a writable cache file. O_TRUNC is seen
    // here because on_init() asks for it.
    if ((info->flags & O_ACCMODE) == O_RDONLY) return folder().open_read(name_of(path), info->fh);
    return folder().open_write(name_of(path), false, (info->flags & O_TRUNC) != 0, info->fh);
}

int on_create(const char* path, mode_t, fuse_file_info* info) {
    return folder().open_write(name_of(path), true, true, info->fh);
}

int on_read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* info) {
    return folder().read(info->fh, buffer, size, offset);
}

int on_write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* info) {
    return folder().write(info->fh, buffer, size, offset);
}

int on_truncate(const char* path, off_t size, fuse_file_info* info) {
    // ftruncate() arrives with the open file's handle, while truncate() on a path may come without
    // one.
    return info != nullptr ? folder().truncate(info->fh, size) : folder().truncate(name_of(path), size);
}

int on_flush(const char*, fuse_file_info* info) {
    // Flush comes with each close() of a descriptor, so one open file can see several; release
    // comes once, after the last.
    return folder().flush(info->fh, killed_while_closing(fuse_get_context()->pid));
}

int on_release(const char*, fuse_file_info* info) {
    folder().release(info->fh);
    return 0;
}

int on_unlink(const char* path) { return folder().unlink(name_of(path)); }

int on_rename(const char* from, const char* to, unsigned int flags) {
    if ((flags & RENAME_EXCHANGE) != 0) return -EINVAL;
    return folder().rename(name_of(from), name_of(to), (flags & RENAME_NOREPLACE) != 0);
}

int on_mkdir(const char* path, mode_t) {
    std::fprintf(stderr, "kesta mount: mkdir %s refused: the player holds no folders\n", path);
    std::fflush(stderr);
    return -EPERM;
}

int on_statfs(const char*, struct statvfs* out) { return folder().statfs(*out); }

// The player keeps neither times nor modes: setting them is accepted and
// changes nothing, so that touch and cp -p work.
int on_utimens(const char* path, const timespec*, fuse_file_info*) {
    struct stat ignored {};
    // The lookup only serves to answer -ENOENT for a name that is not there.
    return name_of(path).empty() ? 0 : folder().stat_file(name_of(path), ignored);
}

int on_chmod(const char* path, mode_t, fuse_file_info* info) { return on_utimens(path, nullptr, info); }

fuse_operations make_operations() {
    fuse_operations operations{};
    operations.init = on_init;
    operations.getattr = on_getattr;
    operations.readdir = on_readdir;
    operations.open = on_open;
    operations.create = on_create;
    operations.read = on_read;
    operations.write = on_write;
    operations.truncate = on_truncate;
    operations.flush = on_flush;
    operations.release = on_release;
    operations.unlink = on_unlink;
    operations.rename = on_rename;
    operations.mkdir = on_mkdir;
    operations.statfs = on_statfs;
    operations.utimens = on_utimens;
    operations.chmod = on_chmod;
    return operations;
}

}  // namespace

const fuse_operations& player_folder_operations() {
    static const fuse_operations operations = make_operations();
    return operations;
}

bool killed_while_closing(pid_t pid) {
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses: the fields follow the last ')'.
    const std::size_t end = text.rfind(')');
    // A process that is already gone leaves the text empty and counts as not killed.
    if (end == std::string::npos) return false;
    std::istringstream fields(text.substr(end + 1));
    std::vector<std::string> values;
    for (std::string value; fields >> value;) values.push_back(value);
    // values[0] is field 3 (state); field 9 the flags, field 52 the exit code.
    constexpr unsigned long exiting = 0x4;  // PF_EXITING
    // Counting starts at field 3, so field n is values[n - 3]: 9 gives values[6] and 52 gives
    // values[49], hence at least 50 values.
    if (values.size() < 50) return false;
    const unsigned long flags = std::stoul(values[6]);
    const long exit_code = std::stol(values[49]);
    // The exit code is laid out like a wait status, with the signal in the low seven bits: SIGKILL
    // leaves 9, while exit(1) leaves 256, whose low bits are 0.
    return (flags & exiting) != 0 && (exit_code & 0x7f) != 0;
}
