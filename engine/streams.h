// Byte sources and sinks that the recoding core reads from and writes to.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/line_string.h"

namespace perekod {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to `n` bytes; 0 means the end of the input.  Errors throw IoError.
    virtual std::size_t Read(byte* buf, std::size_t n) = 0;
};

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Writes all `n` bytes or throws the sink's own exception.
    virtual void Write(const byte* data, std::size_t n) = 0;
};

// Serves bytes held in memory, at most `chunk` of them per read.
class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::string_view data, std::size_t chunk = SIZE_MAX)
        : data_(AsBytes(data)), chunk_(chunk) {}
    std::size_t Read(byte* buf, std::size_t n) override {
        const std::size_t take = std::min({n, chunk_, data_.size() - pos_});
        std::memcpy(buf, data_.data() + pos_, take);
        pos_ += take;
        return take;
    }

  private:
    Bytes data_;
    std::size_t chunk_;
    std::size_t pos_ = 0;
};

class StringSink final : public ByteSink {
  public:
    void Write(const byte* data, std::size_t n) override {
        text.append(reinterpret_cast<const char*>(data), n);
    }
    std::string text;
};

}  // namespace perekod
