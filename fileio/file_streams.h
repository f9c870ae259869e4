// The byte source and sink over an open File.
#pragma once

#include "engine/streams.h"
#include "fileio/file_io.h"

namespace perekod {

class FileSource final : public ByteSource {
  public:
    explicit FileSource(File& file) : file_(file) {}
    std::size_t Read(byte* buf, std::size_t n) override { return file_.Read(buf, n); }

  private:
    File& file_;
};

class FileSink final : public ByteSink {
  public:
    explicit FileSink(File& file) : file_(file) {}
    void Write(const byte* data, std::size_t n) override { file_.WriteAll(data, n); }

  private:
    File& file_;
};

}  // namespace perekod
