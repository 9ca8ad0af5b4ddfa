#pragma once
// A block's raw bytes as the transfers move them: pages of 512 data bytes and
// 16 spare bytes, back to back. Every on-flash record is read and written
// through these views, so no code counts page offsets by hand.

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace kesta::media {

inline constexpr std::size_t page_bytes = 528;
inline constexpr std::size_t page_data_bytes = 512;
inline constexpr std::size_t spare_bytes = page_bytes - page_data_bytes;

template <typename Byte>
class BasicPageView {
public:
    explicit BasicPageView(std::span<Byte, page_bytes> bytes) : bytes_(bytes) {}
    std::span<Byte, page_data_bytes> data() const { return bytes_.template first<page_data_bytes>(); }
    std::span<Byte, spare_bytes> spare() const { return bytes_.template last<spare_bytes>(); }
    std::span<Byte, page_bytes> bytes() const { return bytes_; }

private:
    std::span<Byte, page_bytes> bytes_;
};

// Pages beyond the bytes given do not exist: pages() counts only whole ones.
template <typename Byte>
class BasicBlockView {
public:
    BasicBlockView(std::span<Byte> bytes) : bytes_(bytes.first(bytes.size() / page_bytes * page_bytes)) {}
    template <typename Other>
        requires std::is_const_v<Byte> && (!std::is_const_v<Other>)
    BasicBlockView(BasicBlockView<Other> other) : bytes_(other.bytes()) {}

    std::size_t pages() const { return bytes_.size() / page_bytes; }
    std::size_t data_bytes() const { return pages() * page_data_bytes; }
    // i must be below pages().
    BasicPageView<Byte> page(std::size_t i) const {
        return BasicPageView<Byte>(bytes_.subspan(i * page_bytes).template first<page_bytes>());
    }
    std::span<Byte> bytes() const { return bytes_; }

private:
    std::span<Byte> bytes_;
};

using PageView = BasicPageView<std::uint8_t>;
using ConstPageView = BasicPageView<const std::uint8_t>;
using BlockView = BasicBlockView<std::uint8_t>;
using ConstBlockView = BasicBlockView<const std::uint8_t>;

}  // namespace kesta::media
