/*
 * Turns the exception being handled into an error number, notes it under the export's name and
 * stores it where asked.
 */
#include "errors/export_guard.h"

#include "debug/debug_sink.h"
#include "errors/error_stores.h"

#include <exception>
#include <new>

namespace kesta::errors {

std::int32_t error_of_current_exception(const char* export_name) noexcept {
    try {
        // Rethrows the current exception so its type picks a handler; with none being handled,
        // this would end the process.
        throw;
    } catch (const std::bad_alloc&) {
        platform::debug_note("%s stopped: out of memory", export_name);
        return ERR_HOST_MEMORY;
    } catch (const std::exception& e) {
        platform::debug_note("%s stopped by an unexpected failure: %s", export_name, e.what());
    } catch (...) {
        platform::debug_note("%s stopped by an unexpected failure", export_name);
    }
    // Both handlers without a return of their own arrive here.
    return ERR_COMMUNICATION;
}

void keep_error(Store store, std::int32_t error) noexcept {
    // Store::none matches neither test, so nothing is kept.
    if (store == Store::y25_library) set_y25_library_error(error);
    if (store == Store::shared) set_shared_error(error);
}

std::int32_t stopped_by_exception(const char* export_name, Store store) noexcept {
    const std::int32_t error = error_of_current_exception(export_name);
    keep_error(store, error);
    return error;
}

}  // namespace kesta::errors
