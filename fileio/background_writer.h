// Writing on a thread of its own.  The converter fills the next block while the kernel copies
// the last one into the file, so a run takes about as long as its writes alone instead of its
// writes and its conversion one after the other.
#pragma once

#include <array>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "engine/page_buffer.h"
#include "engine/streams.h"

namespace perekod {

class BackgroundWriter final : public ByteSink {
  public:
    // One block written while the others are filled: enough that the writes go on while the
    // converter is held up for a moment (a new window of the input mapped, say).
    static constexpr std::size_t kBlocks = 8;

    // Writes into `out` (from the thread) in pieces of at most `block` bytes.
    explicit BackgroundWriter(ByteSink& out, std::size_t block = kRecodeBlock);
    // Waits for the write under way; what was not written yet is dropped.
    ~BackgroundWriter() override;
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Copies the bytes into a free block and hands it over; waits while every block is in use.
    // Nothing is held back: each call is written as it came (a pipe's reader sees the bytes
    // as soon as without the thread).  Throws what an earlier write threw, and from then on.
    void Write(const byte* data, std::size_t n) override;

    // Waits until everything handed over is written; throws what a write threw.
    void Finish();

  private:
    void Start();
    void WriteAll();  // the thread
    byte* BlockData(std::size_t i) { return buffer_.data() + i * block_; }

    ByteSink& out_;
    std::size_t block_;
    PageBuffer buffer_;
    bool synchronous_ = false;  // no thread could be started: written by the caller

    std::mutex mutex_;
    std::condition_variable filled_or_stopped_;
    std::condition_variable freed_;
    // Guarded by mutex_:
    std::array<std::size_t, kBlocks> sizes_{};
    std::size_t next_fill_ = 0;
    std::size_t next_write_ = 0;
    std::size_t filled_ = 0;  // blocks handed over and not written yet
    // How many may be: one at first, one more for every write that succeeded, so that an
    // output that fails at once stops the run as soon as without the thread.
    std::size_t limit_ = 1;
    bool stop_ = false;  // the thread ends once the filled blocks are written
    bool drop_ = false;  // ... or at once, after the write under way
    std::exception_ptr failure_;

    std::thread thread_;
};

}  // namespace perekod
