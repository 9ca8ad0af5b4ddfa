// The 32-bit result codes of the connection and statement operations:
// negative is failure, 0 success, and one positive code for "nothing to do".
#pragma once

#include <cstdint>

namespace kestalib::result {

// Turns an unsigned bit pattern into a signed result code, so that the top bit alone decides
// between failure and success. 0x80040B07 has that bit set and comes out negative, which failed()
// reports as a failure; 0x00040A01 has it clear and stays positive.
constexpr std::int32_t code(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }

inline constexpr std::int32_t ok = 0;
inline constexpr std::int32_t env_alloc_failed = code(0x80040A01);
inline constexpr std::int32_t connection_alloc_failed = code(0x80040A02);
inline constexpr std::int32_t connect_refused = code(0x80040A03);
inline constexpr std::int32_t disconnect_failed = code(0x80040A04);
inline constexpr std::int32_t env_release_failed = code(0x80040A05);
inline constexpr std::int32_t nothing_to_close = code(0x00040A01);
inline constexpr std::int32_t prepare_failed = code(0x80040B01);
inline constexpr std::int32_t statement_alloc_failed = code(0x80040B02);
inline constexpr std::int32_t execute_failed = code(0x80040B04);
inline constexpr std::int32_t describe_failed = code(0x80040B05);
inline constexpr std::int32_t bind_failed = code(0x80040B06);
inline constexpr std::int32_t fetch_failed = code(0x80040B07);
inline constexpr std::int32_t option_failed = code(0x80040B09);
inline constexpr std::int32_t other_failure = code(0x80004005);

// A positive code such as nothing_to_close does not count as failed, so a comparison with ok is
// stricter than this test.
constexpr bool failed(std::int32_t result) { return result < 0; }

}  // namespace kestalib::result
