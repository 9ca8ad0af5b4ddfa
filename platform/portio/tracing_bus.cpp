/*
 * Each transfer goes to the inner bus first and is reported to the sink afterwards, with the value
 * that was read or written. If the inner call throws, no record is made. The sink decides what
 * becomes of a record; the file sink turns it into text through format_access.
 */
#include "portio/tracing_bus.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace platform {

std::string format_access(const PortAccess& access) {
    // The longest line for a listed width, "W32 0xffff 0xffffffff", is 21 characters plus the NUL.
    char line[48];
    const char* direction = access.write ? "W" : "R";
    if (access.width == 8) {
        // Byte values are padded to two digits, so 5 prints as 0x05; wider values are not padded.
        std::snprintf(line, sizeof line, "%s 0x%x 0x%02x", direction, access.port, access.value);
    } else {
        std::snprintf(line, sizeof line, "%s%u 0x%x 0x%x", direction, unsigned{access.width},
                      access.port, access.value);
    }
    return line;
}

FileTraceSink::FileTraceSink(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {
    if (file_ == nullptr) {
        throw std::runtime_error("cannot open trace file " + path + ": " + std::strerror(errno));
    }
}

// The constructor throws rather than leave file_ null, so there is a stream to close here; closing
// also flushes buffered lines.
FileTraceSink::~FileTraceSink() { std::fclose(file_); }

void FileTraceSink::record(const PortAccess& access) {
    std::fprintf(file_, "%s\n", format_access(access).c_str());
}

std::uint8_t TracingBus::read8(std::uint16_t port) {
    const std::uint8_t value = inner_->read8(port);
    sink_->record({false, 8, port, value});
    return value;
}

void TracingBus::write8(std::uint16_t port, std::uint8_t value) {
    inner_->write8(port, value);
    sink_->record({true, 8, port, value});
}

std::uint16_t TracingBus::read16(std::uint16_t port) {
    const std::uint16_t value = inner_->read16(port);
    sink_->record({false, 16, port, value});
    return value;
}

void TracingBus::write16(std::uint16_t port, std::uint16_t value) {
    inner_->write16(port, value);
    sink_->record({true, 16, port, value});
}

std::uint32_t TracingBus::read32(std::uint16_t port) {
    const std::uint32_t value = inner_->read32(port);
    sink_->record({false, 32, port, value});
    return value;
}

void TracingBus::write32(std::uint16_t port, std::uint32_t value) {
    inner_->write32(port, value);
    sink_->record({true, 32, port, value});
}

}  // namespace platform
