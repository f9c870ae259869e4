#include "fileio/background_writer.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

namespace perekod {

BackgroundWriter::BackgroundWriter(ByteSink& out, std::size_t block)
    : out_(out), block_(std::max<std::size_t>(block, 1)), buffer_(kBlocks * block_) {}

BackgroundWriter::~BackgroundWriter() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        drop_ = true;
    }
    filled_or_stopped_.notify_one();
    thread_.join();
}

void BackgroundWriter::Start() {
    stop_ = false;
    try {
        thread_ = std::thread([this] { WriteAll(); });
    } catch (const std::system_error&) {
        synchronous_ = true;  // no thread to spare: the caller writes
    }
}

void BackgroundWriter::Write(const byte* data, std::size_t n) {
    if (n == 0) return;
    if (!synchronous_) {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [this] { return failure_ || written_ || filled_ == 0; });
        if (failure_) std::rethrow_exception(failure_);
    }
    while (n > 0) {
        const std::size_t m = std::min(n, block_ - held_);
        std::memcpy(BlockData(next_fill_) + held_, data, m);
        held_ += m;
        data += m;
        n -= m;
        if (held_ == block_) {
            HandOver();
            WaitForBlock();
        }
    }
    if (first_ && held_ > 0) {
        HandOver();
        WaitForBlock();
    }
}

void BackgroundWriter::HandOver() {
    const bool first = std::exchange(first_, false);
    const std::size_t size = std::exchange(held_, 0);  // nothing is written twice
    if (first && !synchronous_) {
        // The caller writes the first block itself: it would wait for it anyway, and an output
        // that fits in one block (most files) then needs no thread at all.
        try {
            out_.Write(BlockData(next_fill_), size);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            throw;
        }
        const std::lock_guard lock(mutex_);
        written_ = true;
        return;
    }
    std::unique_lock lock(mutex_);
    if (!synchronous_ && !thread_.joinable()) Start();
    if (synchronous_) {
        lock.unlock();
        return out_.Write(BlockData(next_fill_), size);
    }
    sizes_[next_fill_] = size;
    next_fill_ = (next_fill_ + 1) % kBlocks;
    ++filled_;
    lock.unlock();
    filled_or_stopped_.notify_one();
}

void BackgroundWriter::WaitForBlock() {
    if (synchronous_) return;
    std::unique_lock lock(mutex_);
    // The block at next_fill_ is free once fewer than all are filled: the thread takes them
    // in turn and does not touch one until it is counted.
    freed_.wait(lock, [this] { return failure_ || filled_ < kBlocks; });
    if (failure_) std::rethrow_exception(failure_);
}

void BackgroundWriter::Finish() {
    bool failed = false;
    {
        const std::lock_guard lock(mutex_);
        failed = failure_ != nullptr;
    }
    if (held_ > 0 && !failed) HandOver();
    if (thread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        filled_or_stopped_.notify_one();
        thread_.join();
    }
    if (failure_) std::rethrow_exception(failure_);
}

void BackgroundWriter::WriteAll() {
    std::unique_lock lock(mutex_);
    for (;;) {
        filled_or_stopped_.wait(lock, [this] { return filled_ > 0 || stop_; });
        if (drop_ || filled_ == 0) return;
        const std::size_t at = next_write_;
        const std::size_t size = sizes_[at];
        lock.unlock();
        std::exception_ptr failure;
        try {
            out_.Write(BlockData(at), size);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        next_write_ = (at + 1) % kBlocks;
        --filled_;
        if (failure) {
            failure_ = failure;  // the blocks after a failed one are not written
            filled_ = 0;
            next_write_ = next_fill_;
        } else {
            written_ = true;
        }
        freed_.notify_one();
        if (failure_) return;
    }
}

}  // namespace perekod
