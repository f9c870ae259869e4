// A fixed output buffer in front of a ByteSink, written into directly by the converters.
#pragma once

#include <cstring>
#include <span>

#include "engine/streams.h"

namespace perekod {

class OutputBuffer {
  public:
    // Writes through the caller's buffer (at least a few bytes long).
    OutputBuffer(ByteSink& sink, std::span<byte> buffer)
        : sink_(sink), buffer_(buffer), cursor_(buffer_.data()) {}

    std::size_t capacity() const { return buffer_.size(); }

    // Makes room for `n` bytes (at most the capacity) after the cursor.
    void Ensure(std::size_t n) {
        if (static_cast<std::size_t>(buffer_.data() + buffer_.size() - cursor_) < n) Flush();
    }
    byte* cursor() { return cursor_; }
    void set_cursor(byte* cursor) { cursor_ = cursor; }

    void Put(Bytes bytes) {
        while (!bytes.empty()) {
            Ensure(1);
            const std::size_t room =
                static_cast<std::size_t>(buffer_.data() + buffer_.size() - cursor_);
            const std::size_t n = std::min(room, bytes.size());
            std::memcpy(cursor_, bytes.data(), n);
            cursor_ += n;
            bytes.remove_prefix(n);
        }
    }
    void PutRepeated(byte b, std::size_t count) {
        while (count > 0) {
            Ensure(1);
            const std::size_t room =
                static_cast<std::size_t>(buffer_.data() + buffer_.size() - cursor_);
            const std::size_t n = std::min(room, count);
            std::memset(cursor_, b, n);
            cursor_ += n;
            count -= n;
        }
    }

    void Flush() {
        const std::size_t n = static_cast<std::size_t>(cursor_ - buffer_.data());
        cursor_ = buffer_.data();  // nothing is written twice, whatever the sink does
        if (n > 0) sink_.Write(buffer_.data(), n);
    }

  private:
    ByteSink& sink_;
    std::span<byte> buffer_;
    byte* cursor_;
};

}  // namespace perekod
