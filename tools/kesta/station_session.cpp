/*
 * Opens the first port that yields a device and otherwise gathers one reason per port into a
 * single message. The constructor does all the searching, the destructor closes what it opened,
 * and the accessors only report the result. The free functions at the end take options out of an
 * argument list, so that what stays behind is for the caller to interpret.
 */
#include "station_session.h"

#include "kesta/kesta_ext.h"
#include "legacy_cli.h"
#include "player_session.h"

#include <algorithm>

namespace {

std::string text_of(std::int32_t error) { return kesGetErrorString(error); }

// Why the station on `index` could not be opened, from what the library kept.
std::string reason_on_port(int index) {
    const unsigned base = ppGetBasePortNumber(index);
    // The longest possible text, "port -2147483648 (0xffffffff): ", has 31 characters and so fills
    // this exactly with its terminator.
    char where[32];
    std::snprintf(where, sizeof where, "port %d (0x%03x): ", index, base);
    if (kesReadyStation(base + 1) == 0) return where + text_of(ERR_NO_DOCKING_STATION);
    std::int32_t device_error = 0;
    std::int32_t reason = 0;
    kesta_ext_legacy_failed_open(&device_error, &reason);
    std::string text = where + text_of(reason != 0 ? reason : ERR_PORT_NOT_FOUND);
    // The device error is added in brackets only when it says something the main reason does not.
    if (device_error != 0 && device_error != reason) text += " (" + text_of(device_error) + ")";
    return text;
}

}  // namespace

StationSession::StationSession() {
    const int ports = ppGetNumberOfPorts();
    if (ports <= 0) {
        problem_ = text_of(ERR_PORT_NOT_FOUND);
        return;
    }
    for (int index = 1; index <= ports; ++index) {
        device_ = kesOpenDeviceInPort(index);
        if (device_ != nullptr) {
            port_index_ = index;
            return;
        }
        // Read straight after the failed open, because reason_on_port makes further library calls.
        // One busy port is enough to keep in_use_ set for the rest of the search.
        const bool busy = kesta_ext_legacy_error_word() == ERR_PORT_IN_USE;
        in_use_ = in_use_ || busy;
        problem_ += (problem_.empty() ? "" : "; ") + (busy ? kesta_ext_port_in_use_reason() : reason_on_port(index));
    }
}

StationSession::~StationSession() { kesCloseDevice(device_); }

bool take_families(std::vector<std::string>& args, Families& families) {
    const std::optional<std::string> model = take_option(args, "--model");
    if (!model) return true;
    families.flash = *model == "y25" || *model == "y35";
    // "y35" gives flash with model 2 and no legacy; "legacy" gives model 0 and legacy alone. Any
    // other value clears both families, which is what makes the result false.
    families.flash_model = *model == "y25" ? 1 : *model == "y35" ? 2 : 0;
    families.legacy = *model == "legacy";
    return families.flash || families.legacy;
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
    // Copied before the erase, which invalidates the iterator. Name and value leave the list
    // together.
    std::string value = *(it + 1);
    args.erase(it, it + 2);
    return value;
}
