// Length-prefixed byte strings of at most 255 bytes, and sets of byte values.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace perekod {

using byte = std::uint8_t;

// Bytes as a read-only view; the engine never assumes they are text.
using Bytes = std::basic_string_view<byte>;

inline Bytes AsBytes(std::string_view s) {
    return {reinterpret_cast<const byte*>(s.data()), s.size()};
}
inline std::string_view AsChars(Bytes b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// The largest capacity any string may have.
inline constexpr std::uint8_t kMaxLineLength = 255;

// A string of 0 to 255 bytes.  Every operation that delivers text into one is told the
// capacity of the destination and keeps only the first bytes that fit; nothing reports a cut.
class LineString {
  public:
    LineString() = default;
    explicit LineString(std::string_view text, std::uint8_t capacity = kMaxLineLength) {
        Assign(AsBytes(text), capacity);
    }

    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    byte operator[](std::size_t i) const { return bytes_[i]; }
    byte& operator[](std::size_t i) { return bytes_[i]; }
    byte* data() { return bytes_.data(); }
    const byte* data() const { return bytes_.data(); }
    Bytes view() const { return {bytes_.data(), length_}; }
    std::string_view text() const { return AsChars(view()); }

    void clear() { length_ = 0; }

    // Replaces the content by `src`, cut to `capacity`.
    void Assign(Bytes src, std::uint8_t capacity) {
        const std::size_t n = std::min<std::size_t>(src.size(), capacity);
        std::memmove(bytes_.data(), src.data(), n);
        length_ = static_cast<std::uint8_t>(n);
    }

    // Appends `src`; the result is cut to `capacity`.  Returns false once the string is full.
    bool Append(Bytes src, std::uint8_t capacity) {
        if (length_ >= capacity) return false;
        const std::size_t n = std::min<std::size_t>(src.size(), capacity - length_);
        std::memcpy(bytes_.data() + length_, src.data(), n);
        length_ = static_cast<std::uint8_t>(length_ + n);
        return true;
    }

    // Keeps the bytes [first, first + count).
    void Keep(std::size_t first, std::size_t count) {
        std::memmove(bytes_.data(), bytes_.data() + first, count);
        length_ = static_cast<std::uint8_t>(count);
    }

    friend bool operator==(const LineString& a, const LineString& b) {
        return a.view() == b.view();
    }

  private:
    std::uint8_t length_ = 0;
    std::array<byte, kMaxLineLength> bytes_{};
};

// A set of byte values, one bit for each of the 256 values.
class CharSet {
  public:
    constexpr CharSet() = default;
    constexpr CharSet(std::initializer_list<byte> members) {
        for (byte b : members) Add(b);
    }
    constexpr void Add(byte b) { bits_[b >> 6] |= std::uint64_t{1} << (b & 63); }
    constexpr bool Contains(byte b) const { return (bits_[b >> 6] >> (b & 63)) & 1; }

  private:
    std::array<std::uint64_t, 4> bits_{};
};

inline constexpr byte kBlank = 32;

}  // namespace perekod
