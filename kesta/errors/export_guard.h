#pragma once
// No exception leaves the library. Every export's body runs inside guarded(),
// which tells in a debug note what stopped which export, keeps the error
// where that export's ordinary failures go, and returns the export's failure
// result:
//
//     KESTA_API int32_t Y25_Something(const char* name) {
//         return errors::guarded(__func__, errors::Store::y25_library, 0, [&]() -> int32_t {
//             ...
//         });
//     }
//
// An export whose failure result is the error itself passes
// errors::the_error as its failure. Exports that keep their errors in a
// device's own store use the handle-checking forms beside their families'
// registries (link/device_check.h, legacy/legacy_export.h), built on
// guarded_with. Running out of memory stands for ERR_HOST_MEMORY, anything
// else for ERR_COMMUNICATION.

#include "kesta/kesta.h"

#include <cstdint>
#include <type_traits>

namespace kesta::errors {

enum class Store {
    none,         // the export reports failure by its result alone
    y25_library,  // Y25 calls without a device record
    shared,       // the kes calls
};

// The failure result of an export that returns the error it stopped with.
struct TheError {};
inline constexpr TheError the_error{};

// Only inside a catch handler: notes what stopped the export and gives the
// error that stands for it.
std::int32_t error_of_current_exception(const char* export_name) noexcept;
// Only inside a catch handler: the same, kept in `store`.
std::int32_t stopped_by_exception(const char* export_name, Store store) noexcept;

// Runs `body`; an exception it lets out is noted, its error handed to
// `keep`, and `failure` returned instead.
template <class Keep, class Failure, class Body>
auto guarded_with(const char* export_name, Keep&& keep, Failure failure, Body&& body) noexcept
    -> std::invoke_result_t<Body&> {
    using Result = std::invoke_result_t<Body&>;
    try {
        return body();
    } catch (...) {
        const std::int32_t error = error_of_current_exception(export_name);
        try {
            keep(error);
        } catch (...) {
        }
        if constexpr (std::is_same_v<Failure, TheError>) {
            return static_cast<Result>(error);
        } else if constexpr (!std::is_void_v<Result>) {
            return static_cast<Result>(failure);
        }
    }
}

void keep_error(Store store, std::int32_t error) noexcept;

template <class Failure, class Body>
auto guarded(const char* export_name, Store store, Failure failure, Body&& body) noexcept {
    return guarded_with(export_name, [store](std::int32_t error) { keep_error(store, error); }, failure, body);
}

// For exports that return nothing.
template <class Body>
void guarded(const char* export_name, Store store, Body&& body) noexcept {
    guarded_with(export_name, [store](std::int32_t error) { keep_error(store, error); }, 0, body);
}

}  // namespace kesta::errors
