#include "fileio/background_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "fileio/io_error.h"

namespace perekod {
namespace {

// Records every write it gets (on the writer's thread); the write numbered `fail_at` (from
// 1) throws EIO.
class RecordingSink final : public ByteSink {
  public:
    explicit RecordingSink(std::size_t fail_at = 0) : fail_at_(fail_at) {}
    void Write(const byte* data, std::size_t n) override {
        if (++writes == fail_at_) throw IoError::FromErrno(EIO);
        sizes.push_back(n);
        text.append(reinterpret_cast<const char*>(data), n);
    }
    std::size_t writes = 0;
    std::vector<std::size_t> sizes;
    std::string text;

  private:
    std::size_t fail_at_;
};

// Pieces of every length around the block, in a pattern that shows a lost or swapped block.
std::string Piece(std::size_t index, std::size_t size) {
    std::string piece(size, '\0');
    for (std::size_t i = 0; i < size; ++i) piece[i] = static_cast<char>('a' + (index + i) % 26);
    return piece;
}

TEST(BackgroundWriter, WritesEveryPieceInOrderAsItCameAndSplitsOnlyLongOnes) {
    constexpr std::size_t kBlock = 8;
    const std::size_t lengths[] = {1, 7, 8, 9, 16, 25, 3};
    RecordingSink sink;
    std::string expected;
    std::vector<std::size_t> expected_sizes;
    {
        BackgroundWriter writer(sink, kBlock);
        // Two rounds, with a Finish between: the writer starts again after one.
        for (int round = 0; round < 2; ++round) {
            // Many more pieces than blocks, so that the caller waits for free ones.
            for (std::size_t i = 0; i < 3000; ++i) {
                const std::string piece = Piece(i, lengths[i % std::size(lengths)]);
                writer.Write(AsBytes(piece).data(), piece.size());
                expected += piece;
                for (std::size_t left = piece.size(); left > 0; left -= std::min(left, kBlock))
                    expected_sizes.push_back(std::min(left, kBlock));
            }
            writer.Finish();
            EXPECT_EQ(sink.text, expected) << "round " << round;
        }
    }
    EXPECT_EQ(sink.sizes, expected_sizes);
}

TEST(BackgroundWriter, AFailedWriteIsThrownToTheCallerAndNothingAfterItIsWritten) {
    constexpr std::size_t kBlock = 16;
    constexpr std::size_t kPieces = 40;
    for (const std::size_t fail_at : {std::size_t{1}, std::size_t{2}, std::size_t{7}, kPieces}) {
        SCOPED_TRACE(fail_at);
        RecordingSink sink(fail_at);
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
            const std::string piece = Piece(i, kBlock);
            expect_eio([&] { writer.Write(AsBytes(piece).data(), piece.size()); });
            if (thrown == 0) ++accepted;
        }
        expect_eio([&] { writer.Finish(); });
        EXPECT_EQ(thrown, kPieces - accepted + 1);  // from the first throw on, every call
        // No more blocks got past the failure unreported than were let in hand: one at first,
        // one more after each good write (so a first write that fails stops the next Write).
        EXPECT_LE(accepted, fail_at - 1 + std::min(fail_at, BackgroundWriter::kBlocks));
        EXPECT_EQ(sink.writes, fail_at);  // the blocks after the failed one are dropped
        std::string before;
        for (std::size_t i = 0; i + 1 < fail_at; ++i) before += Piece(i, kBlock);
        EXPECT_EQ(sink.text, before);
    }
}

}  // namespace
}  // namespace perekod
