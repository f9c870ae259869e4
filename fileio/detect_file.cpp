/*
 * Gathers the bytes into one string and only then cuts views of it as samples, because resizing
 * the string could move the bytes under them. Regular files with a size are read here by position.
 * Everything else goes through a FileSource into the stream reader, which uses up what it reads.
 */
#include "fileio/detect_file.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "fileio/file_streams.h"
#include "fileio/io_error.h"

namespace perekod {

DetectionInput ReadDetectionHead(ByteSource& source) {
    DetectionInput in;
    in.consumed = true;
    in.bytes.resize(kDetectHead);
    std::size_t got = 0;
    // A pipe may return less than asked, so only a read of 0 counts as the end. An input of
    // exactly kDetectHead bytes therefore leaves `at_end` false.
    while (got < kDetectHead) {
        const std::size_t n =
            source.Read(reinterpret_cast<byte*>(in.bytes.data()) + got, kDetectHead - got);
        if (n == 0) {
            in.at_end = true;
            break;
        }
        got += n;
    }
    in.bytes.resize(got);
    std::string_view head(in.bytes);
    // More follows: leave out a character that may be cut at the end.
    for (int i = 0; i < 3 && !in.at_end && !head.empty() && (head.back() & 0x80) != 0; ++i)
        head.remove_suffix(1);
    // Only the view was shortened: `bytes` keeps the cut character for the replay.
    in.samples.push_back(head);
    return in;
}

DetectionInput ReadDetectionInput(File& file) {
    DetectionInput in;
    // (The kernel's files, in /proc and /sys, say they are empty until read: read as a pipe.)
    if (file.IsRegular() && file.Size() != 0) {
        std::array<SampleRange, 1 + kDetectSamples> storage{};
        const auto ranges = DetectSampleRanges(static_cast<std::uint64_t>(file.Size()), storage);
        std::uint64_t total = 0;
        for (const SampleRange& r : ranges) total += r.size;
        in.bytes.resize(total);
        std::vector<std::size_t> lengths;
        std::size_t at = 0;
        for (const SampleRange& r : ranges) {
            std::size_t got = 0;
            while (got < r.size) {
                const ssize_t n = ::pread(file.fd(), in.bytes.data() + at + got, r.size - got,
                                          static_cast<off_t>(r.offset + got));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) throw IoError::FromErrno(errno);
                if (n == 0) break;  // the file shrank meanwhile
                got += static_cast<std::size_t>(n);
            }
            lengths.push_back(got);
            at += got;
        }
        // Ranges were packed by the bytes actually read, so lengths 100, 0, 50 give views at 0 and
        // 100, and the empty one is skipped.
        at = 0;
        for (std::size_t len : lengths) {
            if (len != 0 || in.samples.empty())
                in.samples.push_back(std::string_view(in.bytes).substr(at, len));
            at += len;
        }
        return in;
    }
    FileSource source(file);
    return ReadDetectionHead(source);
}

}  // namespace perekod
