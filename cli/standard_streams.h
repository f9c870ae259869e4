// The three standard streams of the tool, also when the caller started it with one closed.
#pragma once

#include "fileio/file_io.h"
#include "fileio/file_streams.h"

namespace perekod::cli {

// Whether the standard descriptor `fd` (0, 1, 2) was closed when the tool started: a name
// such as /dev/stdout is then no stream to write either.
bool ClosedAtStart(int fd);

// A closed standard stream keeps its descriptor taken (by a socket connected to nothing), so
// that no file the tool opens later lands on it: "-" would otherwise read the tool's own output
// file.  Reading or writing the stream itself, by "-" or by a name such as /dev/stdin, fails
// as it would have; messages to a closed standard error are lost.
class StandardStreams {
  public:
    StandardStreams();

    ByteSource& in() { return ClosedAtStart(0) ? static_cast<ByteSource&>(closed_) : in_source_; }
    ByteSink& out() { return ClosedAtStart(1) ? static_cast<ByteSink&>(closed_) : out_sink_; }
    ByteSink& err() { return ClosedAtStart(2) ? static_cast<ByteSink&>(lost_) : err_sink_; }

    // Closes standard output, reporting a delayed write error; nothing for a closed one.
    void CloseOutput();

  private:
    class Closed final : public ByteSource, public ByteSink {
      public:
        std::size_t Read(byte*, std::size_t) override;
        void Write(const byte*, std::size_t) override;
    };

    File in_file_;
    File out_file_;
    File err_file_;
    FileSource in_source_{in_file_};
    FileSink out_sink_{out_file_};
    FileSink err_sink_{err_file_};
    class Lost final : public ByteSink {
      public:
        void Write(const byte*, std::size_t) override;
    };

    Closed closed_;
    Lost lost_;
};

}  // namespace perekod::cli
