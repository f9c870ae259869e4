#include "files/save_result.h"

#include <sys/stat.h>

#include <QFile>
#include <array>

#include "fileio/file_io.h"
#include "fileio/io_error.h"
#include "files/work_file.h"
#include "widgets/file_dialogs.h"
#include "widgets/message_boxes.h"

namespace perekod {
namespace {

QString Quoted(const std::string& name) {
    return QLatin1Char('"') + QFile::decodeName(QByteArray::fromStdString(name)) + QLatin1Char('"');
}

// Whether `dest` names the already open `source` (same device and inode).
bool IsSameFile(const File& source, const std::string& dest) {
    File existing;
    if (File::OpenRead(dest, existing) != 0) return false;
    return existing.SameFileAs(source);
}

}  // namespace

bool FileFound(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CopyFileRaw(const std::string& source, const std::string& dest) {
    return CopyFileRaw(source, dest, nullptr);
}

bool CopyFileRaw(const std::string& source, const std::string& dest, const FileIdentity* expected) {
    File in;
    const int error = expected != nullptr ? File::OpenReadExact(source, *expected, in)
                                          : File::OpenRead(source, in);
    if (error != 0) return false;
    // Creating the destination would empty the source before it is read.
    if (IsSameFile(in, dest)) return false;
    File out = File::OpenWrite(dest, /*truncate=*/true);
    std::array<byte, CopyBlockSize> buffer{};
    bool short_write = false;
    for (;;) {
        const std::size_t read = in.Read(buffer.data(), buffer.size());
        if (read == 0) break;
        std::size_t written = 0;
        try {
            written = out.WriteSome(buffer.data(), read);
        } catch (const IoError& e) {
            // A full disk takes part of a block or none of it: a short write, not an error.
            if (e.code() != kDiskFull) throw;
        }
        if (written != read) {
            short_write = true;
            break;
        }
    }
    out.Close();
    in.Close();
    return !short_write;
}

void SaveResult(SaveDialog& dialog) {
    if (!dialog.Execute()) return;
    const std::string dest = QFile::encodeName(dialog.FileName).toStdString();
    bool proceed = true;
    if (FileFound(dest)) {
        proceed = ConfirmOk(QStringLiteral("Еще раз ... Старый файл : ") + Quoted(dest) +
                            QStringLiteral(" УДАЛИТЬ  ?"));
    }
    if (!proceed) return;
    const std::string work = WorkFileName();
    const std::optional<FileIdentity>& written = WrittenWorkFile();
    // Nothing written by this program yet: no file can be the work file.
    constexpr FileIdentity kNone{0, 0};
    if (CopyFileRaw(work, dest, written.has_value() ? &*written : &kNone)) {
        ShowMessage(QStringLiteral("Готово"));
    } else {
        ShowMessage(QStringLiteral("НЕ удачное копирование : ") + Quoted(work) +
                    QStringLiteral(" -> ") + Quoted(dest));
    }
}

}  // namespace perekod
