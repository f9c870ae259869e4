// The main window: the mode selector, the source and result panes, the four commands.
#pragma once

#include <QMainWindow>

#include "ui_tform1.h"
#include "widgets/file_dialogs.h"

namespace perekod {

class TForm1 : public QMainWindow, public Ui::TForm1 {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* parent = nullptr);

    OpenDialog OD1{this};
    SaveDialog SD1{this};

    // The loaders of the two panes.
    void ShowSourceFile();
    void ShowResultFile();

  public slots:
    void FormCreate();
    bool FormCloseQuery();
    void N8Click();
    void KOI8R1Click();
    void Win1Click();
    void N3Click();
    void RG1Click();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // Gives the window in its normal state the restored frame bounds.
    void FitRestoredFrame();
    bool fitted_on_show_ = false;
    bool fitted_on_restore_ = false;

    void OpenCommand();
    void RecodeCommand();
};

// The restored bounds of the main window (the frame, as the desktop places it).
inline constexpr QRect kRestoredFrame{249, 111, 625, 489};

// The program's main window, set at start-up while it runs.
extern TForm1* Form1;

}  // namespace perekod
