#pragma once
// A PortBus that passes every access through to another bus and reports it to
// a sink: the way to see exactly what the library said to a player.

#include "portio/port_bus.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct PortAccess {
    bool write;
    std::uint8_t width;  // 8, 16 or 32
    std::uint16_t port;
    std::uint32_t value;

    bool operator==(const PortAccess&) const = default;
};

// One trace line: "W 0x37a 0xdc", "R 0x379 0x40"; wider accesses are marked
// with their width ("R16 0x378 0x1234").
std::string format_access(const PortAccess& access);

class TraceSink {
public:
    virtual ~TraceSink() = default;
    virtual void record(const PortAccess& access) = 0;
};

// Appends one line per access to a file.
class FileTraceSink final : public TraceSink {
public:
    // Throws std::runtime_error when the file cannot be opened for appending.
    explicit FileTraceSink(const std::string& path);
    ~FileTraceSink() override;
    FileTraceSink(const FileTraceSink&) = delete;
    FileTraceSink& operator=(const FileTraceSink&) = delete;

    void record(const PortAccess& access) override;

private:
    std::FILE* file_;
};

// Keeps the accesses in memory, for tests that compare register sequences.
class MemoryTraceSink final : public TraceSink {
public:
    void record(const PortAccess& access) override { accesses.push_back(access); }
    std::vector<PortAccess> accesses;
};

class TracingBus final : public PortBus {
public:
    TracingBus(std::unique_ptr<PortBus> inner, std::unique_ptr<TraceSink> sink)
        : inner_(std::move(inner)), sink_(std::move(sink)) {}

    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t read16(std::uint16_t port) override;
    void write16(std::uint16_t port, std::uint16_t value) override;
    std::uint32_t read32(std::uint16_t port) override;
    void write32(std::uint16_t port, std::uint32_t value) override;
    bool request_access(std::uint16_t first, unsigned count) override { return inner_->request_access(first, count); }
    PortClaim claim_port(std::uint16_t base) override { return inner_->claim_port(base); }
    void release_port(std::uint16_t base) override { inner_->release_port(base); }
    std::vector<std::uint16_t> listed_ports() const override { return inner_->listed_ports(); }

    PortBus& inner() { return *inner_; }

private:
    std::unique_ptr<PortBus> inner_;
    std::unique_ptr<TraceSink> sink_;
};

}  // namespace platform
