#include "fileio/background_writer.h"

#include <algorithm>
#include <cstring>
#include <system_error>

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
    if (synchronous_) return out_.Write(data, n);
    while (n > 0) {
        std::unique_lock lock(mutex_);
        if (failure_) std::rethrow_exception(failure_);
        if (!thread_.joinable()) {
            Start();
            if (synchronous_) {
                lock.unlock();
                return out_.Write(data, n);
            }
        }
        freed_.wait(lock, [this] { return failure_ || filled_ < limit_; });
        if (failure_) std::rethrow_exception(failure_);
        const std::size_t at = next_fill_;
        lock.unlock();
        // The block at next_fill_ is free: the thread does not touch it until it is counted.
        const std::size_t m = std::min(n, block_);
        std::memcpy(BlockData(at), data, m);
        lock.lock();
        sizes_[at] = m;
        next_fill_ = (at + 1) % kBlocks;
        ++filled_;
        lock.unlock();
        filled_or_stopped_.notify_one();
        data += m;
        n -= m;
    }
}

void BackgroundWriter::Finish() {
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
            limit_ = std::min(limit_ + 1, kBlocks);
        }
        freed_.notify_one();
        if (failure_) return;
    }
}

}  // namespace perekod
