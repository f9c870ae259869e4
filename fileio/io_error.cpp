/*
 * Turns a system errno into a program code, and a code into its text. IoError::FromErrno goes
 * through both: ENOSPC becomes 101 and what() reads "Disk full". Several errnos share a code, so
 * the error keeps the original beside it.
 */
#include "fileio/io_error.h"

#include <cerrno>

namespace perekod {

std::string IoMessage(int code) {
    switch (code) {
        case kFileNotFound:
            return "File not found";
        case kInvalidFilename:
            return "Invalid filename";
        case kTooManyOpenFiles:
            return "Too many open files";
        case kAccessDenied:
            return "File access denied";
        case kInvalidDrive:
            return "Invalid drive";
        case kReadBeyondEnd:
            return "Read beyond end of file";
        case kDiskFull:
            return "Disk full";
        case kInvalidNumericInput:
            return "Invalid numeric input";
        default:
            return "I/O error " + std::to_string(code);
    }
}

int IoCodeFromErrno(int error) {
    switch (error) {
        case ENOENT:
            return kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
            return kInvalidFilename;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
            return kAccessDenied;
        case ENXIO:
        case ENODEV:
            return kInvalidDrive;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kDiskFull;
        default:
            // The base keeps raw errnos clear of the named codes: on Linux EIO is 5, which becomes
            // 1005 instead of kAccessDenied.
            return kOtherErrorBase + error;  // EIO among them: never "access denied"
    }
}

// The text is fixed here from the code alone, so what() omits the detail of a DetailedIoError.
IoError::IoError(int code, int sys_errno)
    : std::runtime_error(IoMessage(code)), code_(code), sys_errno_(sys_errno) {}

}  // namespace perekod
