#include "errors/error_stores.h"

namespace kesta::errors {
namespace {
std::int16_t y25_error = 0;
std::int32_t shared_error = 0;
}  // namespace

void set_y25_library_error(std::int32_t error) { y25_error = static_cast<std::int16_t>(error); }
std::int32_t y25_library_error() { return y25_error; }

void set_shared_error(std::int32_t error) { shared_error = error; }
std::int32_t take_shared_error() {
    const std::int32_t error = shared_error;
    shared_error = 0;
    return error;
}

void reset_stores() {
    y25_error = 0;
    shared_error = 0;
}

}  // namespace kesta::errors
