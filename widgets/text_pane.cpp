/*
 * Fills a read-only text widget, either whole from bytes or line by line, and counts lines and
 * characters against the pane's limits. Appended lines gather in a pending string that Flush moves
 * to the widget in one edit; until then the counts run ahead of what is shown. Loading replaces
 * everything, pending lines included.
 */
#include "widgets/text_pane.h"

#include <QTextCursor>
#include <vector>

#include "fileio/file_io.h"
#include "widgets/display_chart.h"

namespace perekod {
namespace {

constexpr byte kNul = 0x00;
constexpr byte kCR = 0x0D;
constexpr byte kLF = 0x0A;

}  // namespace

void PaneLines::Reset() {
    pending_.clear();
    pending_lines_ = 0;
    lines_ = 0;
    characters_ = 0;
}

void PaneLines::Clear() {
    Reset();
    edit_.clear();
}

void PaneLines::LoadFromFile(File& file, std::size_t limit) {
    std::vector<byte> bytes(limit);
    std::size_t size = 0;
    // One read may return fewer bytes than asked, so reading goes on until the limit or a read of
    // 0.
    for (std::size_t got;
         size < limit && (got = file.Read(bytes.data() + size, limit - size)) != 0;)
        size += got;
    bytes.resize(size);
    file.Close();
    LoadFromBytes(Bytes(bytes.data(), bytes.size()));
}

void PaneLines::LoadFromBytes(Bytes bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    // Starts at 1 because lines are one more than breaks: a, CR, LF, b gives 2, and empty input
    // still counts as 1.
    qsizetype lines = 1;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const byte b = bytes[i];
        if (b == kNul) break;
        if (b == kCR || b == kLF) {
            if (b == kCR && i + 1 < bytes.size() && bytes[i + 1] == kLF) ++i;
            text.append(QLatin1Char('\n'));
            ++lines;
            continue;
        }
        text.append(DisplayChar(b));
    }
    // Checked before anything changes, so a refused text leaves the widget, the pending lines and
    // the counts as they were.
    if (text.size() + lines > kPaneCharacterCapacity || lines > kPaneLineCapacity)
        throw PaneFullError();
    Reset();
    lines_ = lines;
    characters_ = text.size() + lines;
    edit_.setPlainText(text);
}

void PaneLines::Append(Bytes line) {
    const qsizetype cost = static_cast<qsizetype>(line.size()) + 1;
    if (characters_ + cost > kPaneCharacterCapacity || lines_ + 1 > kPaneLineCapacity)
        throw PaneFullError();
    // The count decides, not the string: an empty first line leaves pending_ empty, yet the next
    // one still needs its break.
    if (pending_lines_ > 0) pending_.append(QLatin1Char('\n'));
    AppendDisplay(pending_, line);
    ++pending_lines_;
    ++lines_;
    characters_ += cost;
}

void PaneLines::Flush() {
    if (pending_lines_ == 0) return;
    // The widget held lines before this batch when not all of the lines are pending.
    if (lines_ == pending_lines_) {
        edit_.setPlainText(pending_);
    } else {
        // With 5 lines counted and 2 pending, the widget holds 3, so the batch needs a leading
        // break.
        QTextCursor end(edit_.document());
        end.movePosition(QTextCursor::End);
        end.insertText(QLatin1Char('\n') + pending_);
    }
    pending_.clear();
    pending_lines_ = 0;
}

TextPane::TextPane(QWidget* parent) : QPlainTextEdit(parent), lines_(*this) {
    setReadOnly(true);
    // Read-only, but with a caret, as any read-only text box: the keyboard moves and selects
    // (Ctrl+Home, Ctrl+End, Shift+arrows), Ctrl+C copies, Ctrl+A selects all.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setUndoRedoEnabled(false);  // a read-only pane has nothing to undo; keeps memory down
    setTabChangesFocus(true);
}

}  // namespace perekod
