/*
 * Tries the displays named by the environment by connecting to their sockets and closing again at
 * once, without sending anything. choose_platform() asks for Wayland first and X11 second, and the
 * name it returns becomes the application's -platform argument. A probe that fails for whatever
 * reason counts as no answer, and the next one is tried.
 */
#include "display_probe.h"

#include <QLibraryInfo>
#include <QString>

#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kesta_window {
namespace {

// An unset variable and an empty one both read as empty, so callers need a single test.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool unix_socket_answers(const std::string& path) {
    sockaddr_un address{};
    // The path must leave room for its closing null in sun_path; a longer one is refused rather
    // than cut to a different name.
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
}

bool tcp_answers(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
    bool answered = false;
    // A host may have several addresses, such as IPv6 and IPv4; the first that accepts ends the
    // loop, and a family this system has no socket for is skipped.
    for (addrinfo* at = found; at != nullptr && !answered; at = at->ai_next) {
        const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) continue;
        answered = ::connect(fd, at->ai_addr, at->ai_addrlen) == 0;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return answered;
}

// DISPLAY reads [host]:number[.screen]; no host (or "unix") is the local socket.
bool x_server_answers(const std::string& display) {
    // The last colon is the one before the number, since an IPv6 host has colons of its own.
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string host = display.substr(0, colon);
    const std::string rest = display.substr(colon + 1);
    const int number = std::atoi(rest.c_str());
    // atoi() gives 0 for text without digits, so the first character is checked too. It stops at
    // the dot: "localhost:10.0" is display 10, on port 6010, while ":0" leads to
    // /tmp/.X11-unix/X0. The upper bound keeps 6000 + number a valid port.
    if (rest.empty() || rest[0] < '0' || rest[0] > '9' || number < 0 || number > 65535 - 6000) return false;
    if (host.empty() || host == "unix") return unix_socket_answers("/tmp/.X11-unix/X" + std::to_string(number));
    return tcp_answers(host, 6000 + number);
}

// An absolute path is used as it is; a bare name such as "wayland-0" is looked up in
// XDG_RUNTIME_DIR, and without that directory there is nothing to try.
bool wayland_answers(const std::string& display) {
    if (!display.empty() && display[0] == '/') return unix_socket_answers(display);
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    return !runtime.empty() && unix_socket_answers(runtime + "/" + display);
}

bool qt_has_wayland() {
    const std::filesystem::path platforms =
        std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) / "platforms";
    // With an error code, exists() returns false for an unreadable directory instead of throwing.
    std::error_code error;
    return std::filesystem::exists(platforms / "libqwayland-generic.so", error);
}

}  // namespace

std::optional<PlatformChoice> choose_platform(std::string& why) {
    if (!environment("QT_QPA_PLATFORM").empty()) return PlatformChoice{};
    const std::string wayland = environment("WAYLAND_DISPLAY");
    const std::string x_display = environment("DISPLAY");
    if (!wayland.empty() && qt_has_wayland() && wayland_answers(wayland)) return PlatformChoice{"wayland"};
    if (!x_display.empty() && x_server_answers(x_display)) return PlatformChoice{"xcb"};
    // Names just the variables that were set: with only DISPLAY=:0 the text is "no display answers
    // (DISPLAY=:0)".
    why = "no display answers";
    if (!x_display.empty()) why += " (DISPLAY=" + x_display + ")";
    if (!wayland.empty()) why += " (WAYLAND_DISPLAY=" + wayland + ")";
    return std::nullopt;
}

}  // namespace kesta_window
