/*
 * Measures a file, then fills the pane in one of two ways: a single load below PreviewLimit bytes,
 * line by line from there up. Measuring and showing each open the name anew, so the expected
 * identity goes along to every open. Some outcomes reach the user as message boxes, while read
 * errors leave as exceptions.
 */
#include "files/preview.h"

#include <QFile>
#include <QLabel>
#include <exception>
#include <limits>

#include "engine/line_reader.h"
#include "fileio/file_io.h"
#include "fileio/file_streams.h"
#include "fileio/io_error.h"
#include "files/app_cursor.h"
#include "widgets/message_boxes.h"
#include "widgets/text_pane.h"

namespace perekod {
namespace {

QString Quoted(const std::string& name) {
    return QLatin1Char('"') + QFile::decodeName(QByteArray::fromStdString(name)) + QLatin1Char('"');
}

// Opens the file for reading: by name, or only when it is the `expected` one.
int OpenForPreview(const std::string& name, const FileIdentity* expected, File& out) {
    return expected != nullptr ? File::OpenReadExact(name, *expected, out)
                               : File::OpenRead(name, out);
}

std::int32_t LengthOf(const std::string& name, const FileIdentity* expected) {
    File file;
    if (OpenForPreview(name, expected, file) != 0) return -1;
    if (!file.IsRegular()) return -1;
    const std::int64_t size = file.Size();
    file.Close();
    // The clamp comes before the narrowing cast: 3000000000 bytes would not fit and could turn
    // negative, which the caller takes for an empty file. It gives 2147483647 instead, still above
    // PreviewLimit.
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(size < kLargest ? size : kLargest);
}

// Hands each line, cut to its first kPreviewLineLength bytes, to the pane.
class PaneLineSink final : public LineSink {
  public:
    explicit PaneLineSink(PaneLines& pane) : pane_(pane) { line_.reserve(kPreviewLineLength); }

    void Piece(Bytes bytes) override {
        // Cannot wrap below zero, as line_ never outgrows the limit: with 250 bytes held, a
        // 10-byte piece adds its first 5, and later pieces add nothing until LineEnd.
        const std::size_t room = kPreviewLineLength - line_.size();
        line_.append(bytes.substr(0, room));
    }
    void LineEnd() override {
        pane_.Append(Bytes(line_));
        line_.clear();
    }

  private:
    PaneLines& pane_;
    std::basic_string<byte> line_;
};

// The line-by-line path: whatever ends the reading, the file is closed, the cursor put back
// and the user told that the file is too large, before an error goes on.
void ShowLineByLine(PaneLines& pane, const std::string& name, const FileIdentity* expected) {
    File file;
    // Fails only when the name stopped opening after LengthOf measured it; a file missing from the
    // start is reported by the caller.
    if (OpenForPreview(name, expected, file) != 0) {
        ShowMessage(QStringLiteral("Файл ") + Quoted(name) + QStringLiteral(" НЕ существует !?"));
        return;
    }
    // Holds the first failure until the messages are shown; an error from Close counts only when
    // reading succeeded.
    std::exception_ptr failure;
    {
        BusyScope busy(InstalledBusyCursor());
        try {
            FileSource source(file);
            LineReader reader(source);
            PaneLineSink sink(pane);
            reader.ReadLines(sink);
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            file.Close();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        // Runs after a failure too, since both handlers above keep the exception instead of
        // passing it on.
        pane.Flush();
    }
    ShowMessage(QStringLiteral("Файл слишком велик и не помещается в поле для просмотра!"));
    ShowMessage(QStringLiteral("Но не волнуйтесь. На перекодировке файлов ЭТО не отражается!"));
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

std::int32_t GetFileLength(const std::string& name) {
    return LengthOf(name, nullptr);
}

void ShowFileInPane(PaneLines& pane, QLabel& label, const std::string& name, WholeLoadCursor cursor,
                    const FileIdentity* expected) {
    pane.Clear();
    label.setText(QFile::decodeName(QByteArray::fromStdString(name)));
    const std::int32_t size = LengthOf(name, expected);
    // Takes in -1 as well as 0, so a missing or non-regular file gets the same message as an empty
    // one.
    if (size <= 0) {
        ShowMessage(QStringLiteral("Файл ") + Quoted(name) + QStringLiteral(" пуст !?"));
        return;
    }
    if (size < PreviewLimit) {
        const auto load = [&] {
            File file;
            if (const int error = OpenForPreview(name, expected, file))
                throw IoError::FromErrno(error);
            pane.LoadFromFile(file, static_cast<std::size_t>(size));
        };
        if (cursor == WholeLoadCursor::Busy) {
            BusyScope busy(InstalledBusyCursor());
            load();
        } else {
            load();
        }
        return;
    }
    ShowLineByLine(pane, name, expected);
}

}  // namespace perekod
