// The about box: what the program is, its version, what it does.
#pragma once

#include <QDialog>

#include "ui_taboutbox.h"

namespace perekod {

class TAboutBox : public QDialog, public Ui::TAboutBox {
    Q_OBJECT
  public:
    explicit TAboutBox(QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;
};

// The one about box of the program, created hidden at start-up.
extern TAboutBox* AboutBox;

}  // namespace perekod
