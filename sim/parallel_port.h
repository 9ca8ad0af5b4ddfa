#pragma once
// One emulated PC parallel port: data latch, control latch, optional extended
// control register, and an optional device on its lines.

#include "port_device.h"
#include "y25_player.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace sim {

struct ParallelPortOptions {
    bool has_ecr = true;
    // Status seen with nothing attached: floating lines read high, and the
    // inverted busy line then reads 0.
    std::uint8_t idle_status = 0x7F;
    // The device is pulled from the port after this many accesses to the port.
    std::uint64_t remove_device_after = std::numeric_limits<std::uint64_t>::max();
    // A program's request for access to the port's registers is refused, as
    // on a PC whose port-access driver is missing.
    bool refuse_access = false;
};

class ParallelPort {
public:
    explicit ParallelPort(ParallelPortOptions options = {}) : options_(options) {}

    void attach(std::shared_ptr<PortDevice> device) {
        device_ = std::move(device);
        player_ = dynamic_cast<Y25Player*>(device_.get());
    }
    void detach() {
        device_.reset();
        player_ = nullptr;
    }
    // The device is pulled after `more` further accesses, as a power cut would.
    std::uint64_t accesses() const { return accesses_; }
    void pull_device_after(std::uint64_t more) { options_.remove_device_after = accesses_ + more; }
    bool has_device() const { return device_ != nullptr; }
    bool has_ecr() const { return options_.has_ecr; }
    bool refuses_access() const { return options_.refuse_access; }
    NandStore* medium() { return device_ ? device_->medium() : nullptr; }

    // Register offsets: 0 data, 1 status, 2 control, 0x402 extended control.
    // Defined here so the bus inlines them: they run on every port access.
    std::uint8_t read(std::uint16_t offset, LineTiming timing) {
        count_access();
        switch (offset) {
            case 0:
                if ((control_ & data_input) == 0) return data_;
                if (player_ != nullptr) return player_->read_data(timing);
                return device_ ? device_->read_data(timing) : 0xFF;
            case 1:
                return device_ ? device_->read_status(timing) : options_.idle_status;
            case 2:
                return control_;
            default:
                // The extended control register keeps its mode bits; the low
                // bits report an empty FIFO.
                return static_cast<std::uint8_t>((ecr_ & 0xF8) | 0x01);
        }
    }

    void write(std::uint16_t offset, std::uint8_t value, LineTiming timing) {
        count_access();
        switch (offset) {
            case 0:
                data_ = value;
                if (player_ != nullptr) {
                    player_->on_data_write(value, timing);
                } else if (device_) {
                    device_->on_data_write(value, timing);
                }
                break;
            case 1:
                break;  // status is read only
            case 2:
                control_ = value;
                if (player_ != nullptr) {
                    player_->on_control_write(value, timing);
                } else if (device_) {
                    device_->on_control_write(value, timing);
                }
                break;
            default:
                ecr_ = value;
                break;
        }
    }

    // The accesses a page's bytes are made of, on a flash player: the data
    // register both ways and the control pulses that move the bytes. None of
    // them can fail or pull the device, so the bus takes them without its
    // failure handling. Done and counted: true (a read's value in `value`).
    // Anything else is left untouched, false, for read() or write().
    [[gnu::always_inline]] bool write_byte_path(std::uint16_t offset, std::uint8_t value, LineTiming timing) noexcept {
        if (player_ == nullptr || accesses_ >= options_.remove_device_after) return false;
        if (offset == 0) {
            data_ = value;
            player_->on_data_write(value, timing);
        } else if (offset == 2 && player_->take_byte_pulse(value)) {
            control_ = value;
        } else {
            return false;
        }
        ++accesses_;
        return true;
    }
    [[gnu::always_inline]] bool read_byte_path(std::uint16_t offset, LineTiming timing, std::uint8_t& value) noexcept {
        if (player_ == nullptr || accesses_ >= options_.remove_device_after || offset != 0) return false;
        value = (control_ & data_input) == 0 ? data_ : player_->read_data(timing);
        ++accesses_;
        return true;
    }

private:
    static constexpr std::uint8_t data_input = 0x20;

    void count_access() {
        if (++accesses_ > options_.remove_device_after) detach();
    }

    ParallelPortOptions options_;
    std::shared_ptr<PortDevice> device_;
    // The device when it is a flash player, the one nearly every access
    // reaches: called directly, its byte path is inlined into the bus.
    Y25Player* player_ = nullptr;
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0xCC;
    std::uint8_t ecr_ = 0x15;
    std::uint64_t accesses_ = 0;
};

}  // namespace sim
