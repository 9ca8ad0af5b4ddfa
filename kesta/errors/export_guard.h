#pragma once
// No exception leaves the library. Every export's body is a function try
// block whose handler calls stopped_by_exception, which tells in a debug note
// what stopped which export, keeps the error where that export's ordinary
// failures go, and gives it back; the handler then returns the export's
// failure result:
//
//     KESTA_API int32_t Y25_Something(FlashDevice* device) try {
//         ...
//     } catch (...) {
//         errors::stopped_by_exception(__func__, device);
//         return 0;
//     }
//
// Running out of memory stands for ERR_HOST_MEMORY, anything else for
// ERR_COMMUNICATION.

#include "kesta/kesta.h"

#include <cstdint>

namespace kesta::errors {

enum class Store {
    none,         // the export reports failure by its result alone
    y25_library,  // Y25 calls without a device record
    shared,       // the kes calls
};

// Only inside a catch handler.
std::int32_t stopped_by_exception(const char* export_name, Store store) noexcept;
// The device's own store, or the library-wide Y25 store when it is null.
std::int32_t stopped_by_exception(const char* export_name, FlashDevice* device) noexcept;

}  // namespace kesta::errors
