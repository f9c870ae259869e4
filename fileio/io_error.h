// I/O errors of the program: a code and its message, mapped from the system's errno.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace perekod {

// The codes the program reports.  Errors the table has no name for get
// kOtherErrorBase + errno and read "I/O error <code>".
enum IoCode : int {
    kFileNotFound = 2,
    kInvalidFilename = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidDrive = 15,
    kReadBeyondEnd = 100,
    kDiskFull = 101,
    kInvalidNumericInput = 106,
    kOtherErrorBase = 1000,
};

// The message of a code: "File not found", "Disk full", ..., or "I/O error <code>".
std::string IoMessage(int code);

// The code of a system errno value.
int IoCodeFromErrno(int error);

class IoError : public std::runtime_error {
  public:
    explicit IoError(int code, int sys_errno = 0);
    static IoError FromErrno(int error) { return IoError(IoCodeFromErrno(error), error); }

    int code() const { return code_; }
    int sys_errno() const { return sys_errno_; }

  private:
    int code_;
    int sys_errno_;
};

// An IoError that says more than the words of its code, e.g. why an output was refused.
class DetailedIoError : public IoError {
  public:
    DetailedIoError(int code, int sys_errno, std::string detail)
        : IoError(code, sys_errno), detail_(std::move(detail)) {}
    const std::string& detail() const { return detail_; }

  private:
    std::string detail_;
};

}  // namespace perekod
