// The output named with -o.
//
// A regular file is replaced: the result is written into an unnamed file (O_TMPFILE) in the
// directory of the real file and given the file's name only when the whole run succeeded, so
// a failed or killed run leaves nothing behind and the old file untouched.  The name is
// resolved one component at a time (see fileio/output_path.h): a symbolic link another user may
// have planted is refused, whatever fs.protected_symlinks says.  The file put in its place keeps
// the old one's owner (where permitted), mode, ACL and extended attributes.  Where the file system
// has no unnamed files a hidden ".perekod-cli.XXXXXX" stands in, removed on failure and on every
// catchable signal.
//
// A name that does not exist yet is created in the same way.  A dangling symbolic link is
// refused (as cp does): the tool writes through no link to a file that is not there.  A
// device or a pipe (/dev/null, /dev/full, a FIFO) cannot be replaced and is written directly,
// and so is a name of an open descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N, however
// spelt or linked to): the descriptor itself, at its offset and with its flags (an appending
// log stays appended).  Another user's file or FIFO in a directory that all may write is
// refused, as the kernel refuses `>` there where the directory is sticky.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "fileio/file_io.h"
#include "fileio/file_streams.h"

namespace perekod::cli {

class OutputFile {
  public:
    // Prepares the output; throws IoError when it cannot (a directory in the way, a missing
    // or read-only directory, an ACL that cannot be kept, ...).
    explicit OutputFile(const std::string& target);
    ~OutputFile();  // discards what was not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    ByteSink& sink() { return sink_; }

    // Finishes the output: closes it and puts it in the target's place.  Throws IoError.
    void Commit();
    // Drops the output: the new file goes, the target stays as it was.
    void Discard() noexcept;

  private:
    void Open(const std::string& target);
    void OpenDescriptor(int fd);
    void OpenDirectly(int path_fd);
    void RefuseOthersFileInSharedDirectory(const struct stat& st) const;
    void PrepareReplacement(int path_fd);
    void CreateTemporary(bool new_file);
    int LinkUnnamed(const std::string& name) const;
    void NameTemporary();
    void ClosePath() noexcept;
    void TakeOverOldFile();

    struct OldFile;
    std::unique_ptr<OldFile> old_;  // what a replacement takes over from the old file

    std::string target_;      // as the user named it: messages and the fault seam
    int path_fd_ = -1;        // the target as the kernel found it (O_PATH), while preparing
    int dir_fd_ = -1;         // the directory that gets the result; -1: written directly
    std::string final_name_;  // the result's name in it
    std::string temp_name_;   // the named temporary file in it, while there is one
    bool unnamed_ = false;    // file_ is an unnamed file, not linked yet
    bool replaces_ = false;   // an existing file gives its name to the result
    File file_;
    FileSink sink_{file_};
};

// Makes the output use named temporary files, as on a file system without unnamed ones
// (tests reach that path with it).
void UseNamedTemporaryFiles(bool named);

}  // namespace perekod::cli
