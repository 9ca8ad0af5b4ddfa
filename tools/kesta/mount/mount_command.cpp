// mount and umount: the player as a folder, served by a process of its own
// that holds the port's claim until the folder is unmounted.
#include "commands.h"
#include "mount/fuse_operations.h"
#include "mount/player_folder.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct MountOptions {
    std::string folder;
    bool foreground = false;
};

std::string cache_home() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored, as its meaning would depend on the current directory.
    // With HOME unset too the result is /tmp/.cache.
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/.cache";
}

// Serves the folder until it is unmounted; `ready` (when not -1) gets one
// byte, the exit status, once the folder is mounted or could not be.
int serve(ToolState& state, const MountOptions& options, int ready) {
    // The waiting parent reads a single byte, so each way out of the mounting phase calls this
    // once; in the foreground, with ready at -1, it does nothing.
    const auto tell = [ready](int status) {
        if (ready < 0) return;
        const char byte = static_cast<char>(status);
        if (::write(ready, &byte, 1) != 1) std::perror("kesta: mount");
        ::close(ready);
    };
    const FoundPlayer found = find_player(state.choice, false);
    if (!found.player) {
        tell(found.status);
        return found.status;
    }
    // The process id keeps the cache folders of two running mounts apart.
    const std::string work = cache_home() + "/kesta/mount-" + std::to_string(::getpid());
    PlayerFolder player_folder(*found.player, work);
    if (!player_folder.load()) {
        tell(exit_failed);
        return exit_failed;
    }
    // server_of() reads the process id back from this source name, and the subtype turns the
    // mount's type into fuse.kesta. Both must change together with the checks there.
    const std::string source = "fsname=kesta:" + std::to_string(::getpid()) + ",subtype=kesta";
    std::vector<std::string> words = {"kesta", "-o", source};
    std::vector<char*> argv;
    // Pointers are taken only once words is complete: a growing vector moves its strings, and
    // short ones keep their characters inside the object.
    for (std::string& word : words) argv.push_back(word.data());
    fuse_args arguments = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
    fuse* session = fuse_new(&arguments, &player_folder_operations(), sizeof(fuse_operations), &player_folder);
    if (session == nullptr || fuse_mount(session, options.folder.c_str()) != 0) {
        std::fprintf(stderr, "kesta: mount %s: the folder could not be mounted (is /dev/fuse there, and the folder "
                     "an empty folder of yours?)\n", options.folder.c_str());
        if (session != nullptr) fuse_destroy(session);
        fuse_opt_free_args(&arguments);
        tell(exit_failed);
        return exit_failed;
    }
    fuse_set_signal_handlers(fuse_get_session(session));
    std::printf("mounted the %s on port 0x%03x at %s\n", found.player->family(), found.player->port_base(),
                options.folder.c_str());
    // This must go out before stdout is pointed at /dev/null, or the buffered line would end up
    // there.
    std::fflush(stdout);
    if (ready >= 0) {
        // From here on the messages go to the log, and the terminal is free.
        const std::string log = cache_home() + "/kesta/mount.log";
        const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        std::fflush(stderr);
        if (null_fd >= 0) {
            ::dup2(null_fd, STDIN_FILENO);
            ::dup2(null_fd, STDOUT_FILENO);
        }
        if (log_fd >= 0) ::dup2(log_fd, STDERR_FILENO);
        // Told last, so that the parent returns only after this process has redirected its
        // streams.
        tell(exit_ok);
    }
    // fuse_loop() handles one request at a time, which PlayerFolder relies on: it takes no lock
    // around its lists and maps.
    const int served = fuse_loop(session);
    fuse_remove_signal_handlers(fuse_get_session(session));
    // The folder is unmounted before the session is destroyed, and player_folder, which the
    // session's private data points to, goes last, when serve() returns.
    fuse_unmount(session);
    fuse_destroy(session);
    fuse_opt_free_args(&arguments);
    return served == 0 ? exit_ok : exit_failed;
}

int mount_player(ToolState& state, const MountOptions& options) {
    std::filesystem::create_directories(cache_home() + "/kesta");
    if (options.foreground) return serve(state, options, -1);
    int pipe_ends[2];
    // Close-on-exec keeps programs started by the server from holding the write end open, which
    // would hide the server's end from the parent's read().
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        std::perror("kesta: mount");
        return exit_failed;
    }
    // Text still buffered at fork() would exist in both processes and could be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("kesta: mount");
        return exit_failed;
    }
    if (child == 0) {
        ::close(pipe_ends[0]);
        ::setsid();
        // By the time _Exit() runs, serve() has returned and its destructors have cleared the work
        // folder; what is skipped are the exit handlers inherited from the parent.
        std::_Exit(serve(state, options, pipe_ends[1]));
    }
    ::close(pipe_ends[1]);
    char status = exit_failed;
    // The parent's own write end is closed by now, so read() returns 0 instead of blocking when
    // the server dies without a word.
    const bool told = ::read(pipe_ends[0], &status, 1) == 1;
    ::close(pipe_ends[0]);
    if (!told) {
        ::waitpid(child, nullptr, 0);
        std::fprintf(stderr, "kesta: mount: the serving process ended before the folder was mounted\n");
        return exit_failed;
    }
    // After a reported failure the server is about to end and is waited for; after a success it
    // runs on without its parent.
    if (status != exit_ok) ::waitpid(child, nullptr, 0);
    else std::printf("log: %s/kesta/mount.log; unmount with kesta umount %s\n", cache_home().c_str(),
                     options.folder.c_str());
    return status;
}

// The process that serves the kesta mount at `folder`, from its source name; 0 when none.
pid_t server_of(const std::string& folder) {
    std::error_code failed;
    // canonical() resolves links and relative parts, since the mount table lists absolute paths.
    // If it fails, wanted is empty and no mount matches.
    const std::string wanted = std::filesystem::canonical(folder, failed).string();
    std::ifstream mounts("/proc/self/mounts");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string source, point, type;
        fields >> source >> point >> type;
        if (point == wanted && type == "fuse.kesta" && source.starts_with("kesta:")) {
            // Skips the six characters of the prefix, so kesta:4711 gives 4711.
            return static_cast<pid_t>(std::strtol(source.c_str() + 6, nullptr, 10));
        }
    }
    return 0;
}

int unmount_player(const std::string& folder) {
    const pid_t server = server_of(folder);
    if (server == 0) {
        std::fprintf(stderr, "kesta: umount: %s is no kesta mount\n", folder.c_str());
        return exit_failed;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::execlp("fusermount3", "fusermount3", "-u", folder.c_str(), static_cast<char*>(nullptr));
        // Reached only when execlp() fails; the 127 then makes the parent's status check fail.
        std::perror("kesta: umount: fusermount3");
        std::_Exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "kesta: umount: %s could not be unmounted\n", folder.c_str());
        return exit_failed;
    }
    // The port is free once the serving process has gone.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Signal 0 delivers nothing and only tests whether the process exists; the wait ends after ten
    // seconds at the latest.
    while (::kill(server, 0) == 0 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exit_ok;
}

}  // namespace

void add_mount(CLI::App& tool, ToolState& state) {
    // The callbacks hold this pointer by value, so the options outlive this function and are
    // filled in by the time a callback runs.
    auto options = std::make_shared<MountOptions>();
    CLI::App* mount = tool.add_subcommand("mount", "show the player's files as a folder (until kesta umount)");
    mount->add_option("DIR", options->folder, "an empty folder")->required()->check(CLI::ExistingDirectory);
    mount->add_flag("--foreground", options->foreground, "serve the folder from this process until unmounted");
    mount->callback([&state, options] { state.status = mount_player(state, *options); });
    CLI::App* umount = tool.add_subcommand("umount", "unmount a folder kesta mount made");
    umount->add_option("DIR", options->folder, "the mounted folder")->required();
    umount->callback([&state, options] { state.status = unmount_player(options->folder); });
}
