/*
 * Serves reads and writes of the port's registers from its latches or the attached device. Every
 * access is counted first, so the one that passes the removal limit already finds the port empty.
 */
#include "parallel_port.h"

namespace sim {
namespace {
// Control bit 5 turns the data lines to input; while it is clear, a data read returns the latch.
constexpr std::uint8_t data_input = 0x20;
}

void ParallelPort::count_access() {
    // With a limit of 3, the fourth access drops the device.
    if (++accesses_ > options_.remove_device_after) device_.reset();
}

std::uint8_t ParallelPort::read(std::uint16_t offset, const LineTiming& timing) {
    count_access();
    switch (offset) {
        case 0:
            if ((control_ & data_input) == 0) return data_;
            return device_ ? device_->read_data(timing) : 0xFF;
        case 1:
            return device_ ? device_->read_status(timing) : options_.idle_status;
        case 2:
            return control_;
        default:
            // The extended control register keeps its mode bits; the low bits
            // report an empty FIFO.
            return static_cast<std::uint8_t>((ecr_ & 0xF8) | 0x01);
    }
}

void ParallelPort::write(std::uint16_t offset, std::uint8_t value, const LineTiming& timing) {
    count_access();
    switch (offset) {
        case 0:
            data_ = value;
            if (device_) device_->on_data_write(value, timing);
            break;
        case 1:
            break;  // status is read only
        case 2:
            control_ = value;
            if (device_) device_->on_control_write(value, timing);
            break;
        default:
            ecr_ = value;
            break;
    }
}

}  // namespace sim
