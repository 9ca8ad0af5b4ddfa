#pragma once
// An emulated player, files on the PC made by the test, and an observer that
// records every message a copy sends.

#include "kesta/kesta.h"
#include "link/flash_device.h"
#include "player_files.h"
#include "scratch_dir.h"
#include "sim_machine.h"
#include "transfer/copy_from_player.h"
#include "transfer/copy_to_player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

namespace copy_tests {

// A block of the Y35 the copy tests run on: 32 pages of 512 bytes.
constexpr std::uint32_t block_bytes = 32 * 512;

using Bytes = std::vector<std::uint8_t>;

struct Message {
    std::uint32_t number;
    std::uintptr_t wparam;
    TransferProgress progress;  // a copy of the record, for progress messages
};

struct RecordingObserver : kesta::transfer::TransferObserver {
    void send(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override {
        Message m{message, wparam, {}};
        if (lparam != 0) m.progress = *reinterpret_cast<const TransferProgress*>(lparam);
        messages.push_back(m);
        if (on_message) on_message(m);
    }
    void warn(const char* text, const char*) override { warnings.emplace_back(text); }

    std::vector<Message> messages;
    std::vector<std::string> warnings;
    std::function<void(const Message&)> on_message;
};

// Each test runs in a process of its own, often beside others: a folder per
// process, removed with everything in it when the process ends.
inline std::string temp_file(const std::string& name) {
    static const testing_support::ScratchDir dir;
    return dir.file(name);
}

inline void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// MPEG-1 layer III frames (128 kbit/s, 44.1 kHz: 417 bytes each) behind an
// optional ID3v2 tag of `tag_bytes` bytes after its 10-byte header.
inline Bytes mp3_bytes(std::size_t frames, std::size_t tag_bytes) {
    Bytes bytes;
    if (tag_bytes != 0) {
        bytes = {'I', 'D', '3', 3, 0, 0};
        for (int shift : {21, 14, 7, 0}) bytes.push_back(static_cast<std::uint8_t>((tag_bytes >> shift) & 0x7F));
        bytes.resize(10 + tag_bytes, 0);
    }
    for (std::size_t f = 0; f < frames; ++f) {
        const std::uint8_t header[] = {0xFF, 0xFB, 0x90, 0x64};
        bytes.insert(bytes.end(), header, header + 4);
        for (std::size_t i = 4; i < 417; ++i) bytes.push_back(static_cast<std::uint8_t>(f * 7 + i));
    }
    return bytes;
}

// A voice recording as a Y35 keeps it: WAVE with format tag 0x0350.
inline Bytes voice_wave_bytes(std::uint32_t sample_rate, std::uint16_t channels, std::size_t data_bytes) {
    Bytes bytes(48, 0);
    const auto put = [&](std::size_t at, std::uint32_t v, int width) {
        for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    std::memcpy(bytes.data(), "RIFF", 4);
    put(4, static_cast<std::uint32_t>(data_bytes + 40), 4);
    std::memcpy(bytes.data() + 8, "WAVEfmt ", 8);
    put(16, 20, 4);
    put(20, 0x0350, 2);
    put(22, channels, 2);
    put(24, sample_rate, 4);
    std::memcpy(bytes.data() + 40, "data", 4);
    put(44, static_cast<std::uint32_t>(data_bytes), 4);
    for (std::size_t i = 0; i < data_bytes; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
    return bytes;
}

struct PlayerOnPort {
    explicit PlayerOnPort(sim::PlayerKind kind, std::uint16_t chip = 0x9875, const sim::Y25PlayerOptions& options = {})
        : player(machine.attach_player(0x378, {.kind = kind, .chip_code = chip}, options)),
          device(Y25_Open(1, kind == sim::PlayerKind::y25 ? 1 : 2)) {
        EXPECT_EQ(Y25_Initialize(device), 1);
    }
    ~PlayerOnPort() { Y25_Close(device); }

    // Checks, then runs; the device's last error afterwards.
    std::int32_t copy_to(const std::string& source, const char* player_name = nullptr) {
        auto job = kesta::transfer::check_copy_to_player(observer, 4000, device, source.c_str(), player_name);
        if (!job) return device->last_error;
        kesta::transfer::run_copy_to_player(*job);
        return device->last_error;
    }
    std::int32_t copy_from(std::uint16_t index, const char* destination) {
        auto job = kesta::transfer::check_copy_from_player(observer, 4000, device,
                                                           kesta::transfer::FileChoice::by_index, index, destination);
        if (!job) return device->last_error;
        kesta::transfer::run_copy_from_player(*job);
        return device->last_error;
    }
    std::vector<sim::PlayerFileView> files() {
        EXPECT_EQ(sim::check_files(player.store()), std::vector<std::string>{});
        return sim::list_files(player.store());
    }
    std::vector<std::vector<std::uint8_t>> frames() { return testing_support::frames_sent(machine.trace(), 0x378); }

    testing_support::SimMachine machine;
    sim::Y25Player& player;
    FlashDevice* device;
    RecordingObserver observer;
};

}  // namespace copy_tests
