#pragma once
// The guard of the older player's exports: the handle is checked once against the
// registry, then the body gets the one StationLink of this call. An
// exception that escapes is kept in the shared store, as the failures of
// every export of this family are.

#include "errors/export_guard.h"
#include "legacy/legacy_state.h"
#include "legacy/station_link.h"

#include <type_traits>

namespace kesta::legacy {

// `refused` is returned for a handle that is not live (null: no code; any
// other: ERR_BAD_HANDLE in the shared store) and after an exception.
template <class Failure, class Body>
auto legacy_export(const char* export_name, LegacyDevice* device, Failure refused, Body&& body) noexcept {
    using Result = std::invoke_result_t<Body&, StationLink&>;
    return errors::guarded(export_name, errors::Store::shared, refused, [&]() -> Result {
        if (!handle_ok(device)) return static_cast<Result>(refused);
        StationLink link(*device);
        return body(link);
    });
}

}  // namespace kesta::legacy
