#include "player_session.h"

#include "kesta/kesta_ext.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>

PlayerSession::PlayerSession(int model) {
    const int detected = Y25_Detect();
    if (detected == ERR_PORT_NOT_FOUND) {
        std::fprintf(stderr, "kesta: %s (ports: %s)\n", kesGetErrorString(ERR_PORT_NOT_FOUND),
                     kesta_ext_backend_description());
        return;
    }
    if (detected <= 0) {
        std::fprintf(stderr, "kesta: %s (ports: %s)\n", kesGetErrorString(ERR_PLAYER_NOT_FOUND),
                     kesta_ext_backend_description());
        return;
    }
    port_base_ = ppGetBasePortNumber(detected);
    // The link cannot tell a Y25 from a Y35; only the media search can.
    for (int candidate : {2, 1}) {
        if (model != 0 && candidate != model) continue;
        FlashDevice* device = Y25_Open(detected, candidate);
        if (device == nullptr) continue;
        if (Y25_Initialize(device) == 1) {
            device_ = device;
            model_ = candidate;
            return;
        }
        const int error = Y25_GetLastError(device);
        Y25_Close(device);
        // A damaged player is no sign of the other model: taking a Y35 for a
        // Y25 would write into its system blocks.
        if (error == ERR_CRITICAL) {
            std::fprintf(stderr, "kesta: the player on port 0x%03x has a damaged memory map; nothing was changed\n",
                         port_base_);
            return;
        }
        if (model != 0) {
            std::fprintf(stderr, "kesta: the player on port 0x%03x was not identified: %s\n", port_base_,
                         kesGetErrorString(error));
            return;
        }
    }
    std::fprintf(stderr, "kesta: the player on port 0x%03x was not identified: %s\n", port_base_,
                 kesGetErrorString(ERR_UNSUPPORTED_MEDIA));
}

PlayerSession::~PlayerSession() {
    if (device_ != nullptr) Y25_Close(device_);
}

std::uint16_t PlayerSession::handle_of(const std::string& selector) {
    const bool is_index = !selector.empty() && std::all_of(selector.begin(), selector.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (!is_index) return Y25_GetFileHandleFromName(device_, selector.c_str());
    const unsigned long index = std::strtoul(selector.c_str(), nullptr, 10);
    std::uint16_t handle = Y25_FindFirst(device_);
    for (unsigned long i = 0; handle != 0 && i < index; ++i) handle = Y25_FindNext(device_, handle);
    return handle;
}

int PlayerSession::index_of(const std::string& selector) {
    const std::uint16_t handle = handle_of(selector);
    const int index = handle == 0 ? -1 : Y25_GetHandleIndex(device_, handle);
    if (index < 0) std::fprintf(stderr, "kesta: %s: %s\n", selector.c_str(), kesGetErrorString(ERR_FILE_NOT_FOUND));
    return index;
}

int take_model_option(std::vector<std::string>& args) {
    const std::optional<std::string> model = take_option(args, "--model");
    if (!model) return 0;
    if (*model == "y25") return 1;
    if (*model == "y35") return 2;
    return -1;
}

bool take_flag(std::vector<std::string>& args, const std::string& flag) {
    const auto it = std::find(args.begin(), args.end(), flag);
    if (it == args.end()) return false;
    args.erase(it);
    return true;
}

std::optional<std::string> take_option(std::vector<std::string>& args, const std::string& name) {
    const auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end() || it + 1 == args.end()) return std::nullopt;
    std::string value = *(it + 1);
    args.erase(it, it + 2);
    return value;
}

int report_failure(const char* what, FlashDevice* device) {
    const int error = Y25_GetLastError(device);
    if (error == ERR_CRITICAL) {
        std::fprintf(stderr, "kesta: %s: the player's records are damaged; healthy files were left as they are\n",
                     what);
    } else if (error != 0) {
        std::fprintf(stderr, "kesta: %s: %s\n", what, kesGetErrorString(error));
    } else {
        std::fprintf(stderr, "kesta: %s failed\n", what);
    }
    return exit_failed;
}

bool confirmed(const char* question) {
    std::fprintf(stderr, "%s Type yes to go on: ", question);
    std::string answer;
    return static_cast<bool>(std::getline(std::cin, answer)) && answer == "yes";
}
