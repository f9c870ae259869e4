// Reading what detection needs from a real file, a pipe and a directory.
#include "fileio/detect_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "fileio/file_streams.h"
#include "fileio/io_error.h"
#include "tests/support/garble.h"
#include "tests/support/test_dirs.h"

namespace perekod {
namespace {

using testing::In;

// Writes known Cyrillic bytes to a regular file or a pipe, takes a detection input from it, and
// checks both the page found and that the data can still be read in full. A regular file keeps its
// offset, so the conversion just reads on. A pipe cannot be rewound, so the bytes taken are kept
// in the input and a ReplaySource joins them to what is left. A directory must throw.
TEST(DetectFile, ARegularFileIsReadByItsSampleRangesAndKeepsItsOffset) {
    testing::ScratchDir dir;
    std::string bytes;
    while (bytes.size() < (3u << 20)) bytes += "An ASCII line of a long log file, 0123456789.\n";
    // The only bytes outside ASCII stand at the very end, so the page can be found only if the
    // last sample reaches the end of the file.
    bytes += In("Последняя строка журнала: всё готово.\n", "KOI8-R");
    testing::WriteFileBytes(dir / "log", bytes);

    File file = File::OpenReadOrThrow(dir / "log");
    const DetectionInput input = ReadDetectionInput(file);
    EXPECT_FALSE(input.consumed);
    EXPECT_LE(input.bytes.size(), kDetectHead + kDetectSamples * kDetectSampleSize + 1);
    EXPECT_EQ(input.samples.back().substr(input.samples.back().size() - 10),
              std::string_view(bytes).substr(bytes.size() - 10));
    const Detection d = Detect(input);
    ASSERT_EQ(d.kind, DetectKind::Page);
    EXPECT_EQ(d.page, CodePage::Koi8r);
    // Nothing was consumed: the conversion reads the file from its start.
    byte first = 0;
    ASSERT_EQ(file.Read(&first, 1), 1u);
    EXPECT_EQ(first, 'A');
}

TEST(DetectFile, APipeIsReadByItsStart) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string text = In("Текст из канала, в кодировке DOS.\r\n", "CP866");
    // The writer closes its end when done; without that the reader would wait for more and never
    // see the end of the pipe.
    std::thread writer([&] {
        EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fds[1]);
    });
    File file(fds[0], "pipe");
    const DetectionInput input = ReadDetectionInput(file);
    writer.join();
    EXPECT_TRUE(input.consumed);
    EXPECT_TRUE(input.at_end);
    EXPECT_EQ(input.bytes, text);
    EXPECT_EQ(Detect(input).page, CodePage::Cp866);
    // Replayed, the pipe gives its text whole once more.
    FileSource rest(file);
    ReplaySource replay(input, rest);
    // Eight spare bytes leave room for a replay that gives too much, which the comparison below
    // would then show.
    std::string again(text.size() + 8, '\0');
    std::size_t got = 0;
    while (const std::size_t n = replay.Read(reinterpret_cast<byte*>(again.data()) + got, 3))
        got += n;
    EXPECT_EQ(again.substr(0, got), text);
}

TEST(DetectFile, APipeLongerThanTheHeadIsReplayedWhole) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string text;
    while (text.size() < kDetectHead + 100000) text += In("Длинный поток текста. ", "KOI8-R");
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < text.size()) {
            // A write to a pipe may take only part of the bytes, so the loop goes on from the
            // count done.
            const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(fds[1]);
    });
    File file(fds[0], "pipe");
    const DetectionInput input = ReadDetectionInput(file);
    EXPECT_FALSE(input.at_end);
    EXPECT_EQ(Detect(input).page, CodePage::Koi8r);
    FileSource rest(file);
    ReplaySource replay(input, rest);
    std::string again;
    byte buf[65536];
    while (const std::size_t n = replay.Read(buf, sizeof buf))
        again.append(reinterpret_cast<const char*>(buf), n);
    // Joined only after the replay has drained the pipe: the writer blocks while the pipe is full,
    // so an earlier join could wait forever.
    writer.join();
    EXPECT_TRUE(again == text);
}

TEST(DetectFile, ADirectoryIsAnError) {
    testing::ScratchDir dir;
    // Opening a directory for reading succeeds; the error must come from the read, as a throw here
    // would fail the test.
    File file = File::OpenReadOrThrow(dir.path());
    EXPECT_THROW(ReadDetectionInput(file), IoError);
}

}  // namespace
}  // namespace perekod
