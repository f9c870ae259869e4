// The open and save dialogs: Qt's own (never the desktop's) file dialogs, set up from a
// title, a filter text "description|patterns|description|patterns..." and options.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace perekod {

// Turns the filter text into Qt's name filters.  Patterns match whatever the case of the
// name ("*.TXT" also finds "a.txt"), and "*.*" means every file, dotted or not.
QStringList NameFiltersFrom(const QString& filter);

// The file dialog of one window.  Each Execute() shows a fresh modal dialog.
class FileDialog {
  public:
    explicit FileDialog(QWidget* parent) : parent_(parent) {}
    virtual ~FileDialog() = default;

    QString Title;
    QString Filter;
    // The full name of the file of the last confirmed use; the next use starts with it.
    QString FileName;

    // Shows the dialog; true when the user confirmed a file, whose name is then FileName.
    bool Execute();

  protected:
    virtual bool IsSave() const = 0;

  private:
    QWidget* parent_;
};

// Confirms only an existing file in an existing directory.
class OpenDialog final : public FileDialog {
  public:
    using FileDialog::FileDialog;

  protected:
    bool IsSave() const override { return false; }
};

// Asks before it returns the name of an existing file (replace it?) and before it returns
// the name of a file that does not exist yet (create it?); a No keeps the dialog open.
class SaveDialog final : public FileDialog {
  public:
    using FileDialog::FileDialog;

  protected:
    bool IsSave() const override { return true; }
};

}  // namespace perekod
