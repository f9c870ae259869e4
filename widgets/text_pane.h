// The read-only text pane of the main window and its lines.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "engine/line_string.h"

namespace perekod {

class File;

// What one pane takes.  Every line costs its characters and one for its line break.  The
// figures keep a full pane quick to fill and two full panes well inside the program's memory
// budget (see the README); the limit on lines bounds the per-line cost of the text document.
inline constexpr qsizetype kPaneCharacterCapacity = 4 * 1024 * 1024;
inline constexpr qsizetype kPaneLineCapacity = 100 * 1000;

// A pane that cannot take a whole line refuses it with this error.
class PaneFullError : public std::runtime_error {
  public:
    PaneFullError() : std::runtime_error("Unable to insert a line") {}
};

// The lines of one pane: clear, load a whole file, append lines.
class PaneLines {
  public:
    explicit PaneLines(QPlainTextEdit& edit) : edit_(edit) {}

    // Empties the pane.
    void Clear();

    // Makes the file's bytes the pane's text: CR LF, a lone CR and a lone LF each end a line,
    // the text ends at the first NUL.  File errors throw IoError; a text larger than the pane
    // throws PaneFullError.  Reads the open file to its end, or its first `limit` bytes (the
    // size it was found to have: another process may make it grow meanwhile), and closes it.
    void LoadFromFile(File& file, std::size_t limit);
    void LoadFromBytes(Bytes bytes);

    // Appends a line after the last one.  The line is held back and reaches the widget with
    // the others at the next Flush(), in one step.  Throws PaneFullError, taking nothing, when
    // the pane cannot take the whole line; the lines taken before stay.
    void Append(Bytes line);
    void Flush();

    // Lines in the pane, held-back ones included.
    qsizetype Count() const { return lines_; }

  private:
    void Reset();

    QPlainTextEdit& edit_;
    QString pending_;  // held-back lines, joined by line breaks
    qsizetype pending_lines_ = 0;
    qsizetype lines_ = 0;       // lines in the widget and held back
    qsizetype characters_ = 0;  // what they cost, as counted against the capacity
};

class TextPane : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit TextPane(QWidget* parent = nullptr);

    PaneLines& Lines() { return lines_; }

  private:
    PaneLines lines_;
};

}  // namespace perekod
