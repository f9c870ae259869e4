/*
 * Checks how an errno value becomes an IoError with a code and a text, and what IoMessage says for
 * codes passed to it directly. Several errno values share one code, while sys_errno keeps the
 * original.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "fileio/io_error.h"

namespace perekod {
namespace {

TEST(IoError, ErrnoValuesMapToTheirCodesAndMessages) {
    struct Case {
        int error;
        int code;
        const char* message;
    };
    // An errno without a code of its own becomes 1000 plus its value: EINVAL is 22 on Linux, hence
    // the literal 1022 in its text.
    const Case cases[] = {
        {ENOENT, 2, "File not found"},
        {ENOTDIR, 3, "Invalid filename"},
        {ENAMETOOLONG, 3, "Invalid filename"},
        {EMFILE, 4, "Too many open files"},
        {ENFILE, 4, "Too many open files"},
        {EACCES, 5, "File access denied"},
        {EPERM, 5, "File access denied"},
        {EISDIR, 5, "File access denied"},
        {EROFS, 5, "File access denied"},
        {ETXTBSY, 5, "File access denied"},
        {ENXIO, 15, "Invalid drive"},
        {ENODEV, 15, "Invalid drive"},
        {ENOSPC, 101, "Disk full"},
        {EDQUOT, 101, "Disk full"},
        {EFBIG, 101, "Disk full"},
        // EIO is 5 on Linux: it must not read "access denied".
        {EIO, 1005, "I/O error 1005"},
        {EINVAL, 1000 + EINVAL, "I/O error 1022"},
    };
    for (const Case& c : cases) {
        const IoError e = IoError::FromErrno(c.error);
        EXPECT_EQ(e.code(), c.code) << c.error;
        EXPECT_STREQ(e.what(), c.message) << c.error;
        // EACCES and EPERM both give code 5 and one text, so this value is what still tells them
        // apart.
        EXPECT_EQ(e.sys_errno(), c.error);
    }
}

TEST(IoError, CodesWithoutErrnoHaveTheirMessages) {
    EXPECT_EQ(IoMessage(100), "Read beyond end of file");
    EXPECT_EQ(IoMessage(106), "Invalid numeric input");
    // ENOSPC reaches 101 through FromErrno above; both ways must give one text.
    EXPECT_EQ(IoMessage(101), "Disk full");
}

}  // namespace
}  // namespace perekod
