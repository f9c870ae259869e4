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
    // converter is held up for a moment (a new window of the input mapped, say).  Large
    // blocks keep the system calls few; which bytes go in which write depends only on the
    // Writes, never on the timing of the thread.
    static constexpr std::size_t kBlocks = 4;
    static constexpr std::size_t kBlock = 4 * kRecodeBlock;

    // Writes into `out` (from the thread) in pieces of at most `block` bytes.
    explicit BackgroundWriter(ByteSink& out, std::size_t block = kBlock);
    // Waits for the write under way; what was not written yet is dropped.
    ~BackgroundWriter() override;
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Copies the bytes into the block being filled; a full block goes to the thread.  The
    // bytes of the first Write are written at once, by the caller: the output starts as early
    // as without the thread, an output that fails at once stops the run there, and an output
    // that fits in one block starts no thread.  Waits while every block is in use.  Throws
    // what a write threw, and from then on.
    void Write(const byte* data, std::size_t n) override;

    // Hands over what is held and waits until everything is written; throws what a write
    // threw.  Writing may go on after it.
    void Finish();

  private:
    void HandOver();      // the block being filled, to the thread
    void WaitForBlock();  // until the next block is free; throws a failure
    void Start();
    void WriteAll();  // the thread
    byte* BlockData(std::size_t i) { return buffer_.data() + i * block_; }

    ByteSink& out_;
    std::size_t block_;
    PageBuffer buffer_;
    bool synchronous_ = false;  // no thread could be started: written by the caller
    bool first_ = true;         // nothing handed over yet
    std::size_t held_ = 0;      // bytes in the block being filled, at next_fill_

    std::mutex mutex_;
    std::condition_variable filled_or_stopped_;
    std::condition_variable freed_;
    // Guarded by mutex_:
    std::array<std::size_t, kBlocks> sizes_{};
    std::size_t next_fill_ = 0;
    std::size_t next_write_ = 0;
    std::size_t filled_ = 0;  // blocks handed over and not written yet
    bool written_ = false;    // a write has succeeded
    bool stop_ = false;       // the thread ends once the filled blocks are written
    bool drop_ = false;       // ... or at once, after the write under way
    std::exception_ptr failure_;

    std::thread thread_;
};

}  // namespace perekod
