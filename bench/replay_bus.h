#pragma once
// Buses that take the emulator out of a measurement. A RecordingBus notes what
// a player answered during one operation; a ReplayBus then gives the link
// those answers with nothing behind them, so timing an operation on it leaves
// only what the link itself spends per access.

#include "portio/port_bus.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kesta_bench {

// Passes every access through to another bus, counting them and keeping the
// value of every read in order.
class RecordingBus final : public platform::PortBus {
public:
    explicit RecordingBus(platform::PortBus& inner) : inner_(inner) {}

    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;

    const std::vector<std::uint8_t>& reads() const { return reads_; }
    std::uint64_t accesses() const { return accesses_; }

private:
    platform::PortBus& inner_;
    std::vector<std::uint8_t> reads_;
    std::uint64_t accesses_ = 0;
};

// Reads return the recorded answers one after another, whatever the port;
// writes do nothing. Past the end of the recording reads see an open bus, so
// a link that strays from the recorded run fails rather than reading beyond it.
class ReplayBus final : public platform::PortBus {
public:
    explicit ReplayBus(std::vector<std::uint8_t> answers) : answers_(std::move(answers)) {}

    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;

    // Starts the recording over, for the next run of the same operation.
    void rewind() { next_ = 0; }

private:
    std::vector<std::uint8_t> answers_;
    std::size_t next_ = 0;
};

}  // namespace kesta_bench
