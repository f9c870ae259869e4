// Reading what detection needs from a real file, a pipe and a directory.
#include "fileio/detect_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "fileio/io_error.h"
#include "tests/support/garble.h"
#include "tests/support/test_dirs.h"

namespace perekod {
namespace {

using testing::In;

TEST(DetectFile, ARegularFileIsReadByItsSampleRangesAndKeepsItsOffset) {
    testing::ScratchDir dir;
    std::string bytes;
    while (bytes.size() < (3u << 20)) bytes += "An ASCII line of a long log file, 0123456789.\n";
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
}

TEST(DetectFile, ADirectoryIsAnError) {
    testing::ScratchDir dir;
    File file = File::OpenReadOrThrow(dir.path());
    EXPECT_THROW(ReadDetectionInput(file), IoError);
}

}  // namespace
}  // namespace perekod
