#include "fileio/background_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "fileio/io_error.h"

namespace perekod {
namespace {

// Records every write it gets and the thread it came on; the write numbered `fail_at` (from
// 1), or the one that would reach `fail_at_size` bytes, throws EIO.
class RecordingSink final : public ByteSink {
  public:
    explicit RecordingSink(std::size_t fail_at = 0, std::size_t fail_at_size = SIZE_MAX)
        : fail_at_(fail_at), fail_at_size_(fail_at_size) {}
    void Write(const byte* data, std::size_t n) override {
        if (++writes == fail_at_ || text.size() + n >= fail_at_size_) throw IoError::FromErrno(EIO);
        sizes.push_back(n);
        threads.push_back(std::this_thread::get_id());
        text.append(reinterpret_cast<const char*>(data), n);
    }
    std::size_t writes = 0;
    std::vector<std::size_t> sizes;
    std::vector<std::thread::id> threads;
    std::string text;

  private:
    std::size_t fail_at_;
    std::size_t fail_at_size_;
};

// Pieces of every length around the block, in a pattern that shows a lost or swapped block.
std::string Piece(std::size_t index, std::size_t size) {
    std::string piece(size, '\0');
    for (std::size_t i = 0; i < size; ++i) piece[i] = static_cast<char>('a' + (index + i) % 26);
    return piece;
}

TEST(BackgroundWriter, WritesEveryByteInOrderTheFirstWriteAtOnceThenWholeBlocks) {
    constexpr std::size_t kBlock = 8;
    const std::size_t lengths[] = {3, 7, 8, 9, 16, 25, 1};
    RecordingSink sink;
    std::string expected;
    BackgroundWriter writer(sink, kBlock);
    std::size_t round_start = 0;  // the first write of the round
    // Two rounds, with a Finish between: the writer starts again after one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Many more pieces than blocks, so that the caller waits for free ones.
        for (std::size_t i = 0; i < 3000; ++i) {
            const std::string piece = Piece(i, lengths[i % std::size(lengths)]);
            writer.Write(AsBytes(piece).data(), piece.size());
            expected += piece;
        }
        writer.Finish();
        EXPECT_EQ(sink.text, expected);
        // The first Write went out by itself, before its block was full (a pipe's reader
        // gets the first bytes at once); after it, whole blocks, and the rest at Finish.
        if (round == 0) {
            EXPECT_EQ(sink.sizes.at(0), lengths[0]);
        }
        for (std::size_t k = round == 0 ? 1 : round_start; k + 1 < sink.sizes.size(); ++k)
            EXPECT_EQ(sink.sizes[k], kBlock) << k;
        round_start = sink.sizes.size();
    }
}

// Most outputs fit in one block: the caller writes them, and no thread is started.  A larger
// one goes on on the writer's thread after its first write.
TEST(BackgroundWriter, TheFirstWriteIsTheCallersAndTheRestTheThreads) {
    constexpr std::size_t kBlock = 8;
    RecordingSink sink;
    BackgroundWriter writer(sink, kBlock);
    const std::string small = Piece(0, 5);
    writer.Write(AsBytes(small).data(), small.size());
    writer.Finish();
    ASSERT_EQ(sink.threads.size(), 1u);
    EXPECT_EQ(sink.threads[0], std::this_thread::get_id());
    const std::string large = Piece(1, 4 * kBlock);
    writer.Write(AsBytes(large).data(), large.size());
    writer.Finish();
    EXPECT_EQ(sink.text, small + large);
    ASSERT_GE(sink.threads.size(), 2u);
    for (std::size_t i = 1; i < sink.threads.size(); ++i)
        EXPECT_NE(sink.threads[i], std::this_thread::get_id()) << i;
}

TEST(BackgroundWriter, AFailedWriteIsThrownToTheCallerAndNothingAfterItIsWritten) {
    constexpr std::size_t kBlock = 16;
    constexpr std::size_t kPieces = 40;
    const struct {
        std::size_t write;  // the write that fails, or 0
        std::size_t size;   // the output size whose write fails
    } cases[] = {{1, SIZE_MAX}, {2, SIZE_MAX}, {3, SIZE_MAX}, {0, (kPieces - 1) * kBlock + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        RecordingSink sink(c.write, c.size);
        BackgroundWriter writer(sink, kBlock);
        std::size_t thrown = 0;  // Write and Finish calls that threw
        const auto expect_eio = [&](auto&& call) {
            try {
                call();
            } catch (const IoError& e) {
                EXPECT_EQ(e.sys_errno(), EIO);
                EXPECT_STREQ(e.what(), "I/O error 1005");
                ++thrown;
            }
        };
        std::size_t accepted = 0;  // Writes before the first that threw
        for (std::size_t i = 0; i < kPieces; ++i) {
            // Whole blocks, and a last byte that only Finish hands over.
            const std::string piece = Piece(i, i + 1 < kPieces ? kBlock : 1);
            expect_eio([&] { writer.Write(AsBytes(piece).data(), piece.size()); });
            if (thrown == 0) ++accepted;
        }
        expect_eio([&] { writer.Finish(); });
        EXPECT_EQ(thrown, kPieces - accepted + 1);  // from the first throw on, every call
        if (c.write != 0) {
            EXPECT_EQ(sink.writes, c.write);  // nothing was written after the failure
        } else {
            EXPECT_EQ(accepted, kPieces);  // the last bytes failed: only Finish could tell
        }
        // What was written is whole pieces, in order.
        const std::size_t written = sink.text.size() / kBlock;
        std::string before;
        for (std::size_t i = 0; i < written; ++i) before += Piece(i, kBlock);
        EXPECT_EQ(sink.text, before);
        // No more blocks got past the failure unreported than the writer has; a first write
        // that fails (the caller's own) fails its Write.
        EXPECT_LE(accepted, written + BackgroundWriter::kBlocks);
        if (c.write == 1) {
            EXPECT_EQ(accepted, 0u);
        }
    }
}

}  // namespace
}  // namespace perekod
