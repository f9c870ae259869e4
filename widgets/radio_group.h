// A group box whose radio buttons, in the order of their object names, are items 0, 1, ...
#pragma once

#include <QButtonGroup>
#include <QGroupBox>

namespace perekod {

class RadioGroup : public QGroupBox {
    Q_OBJECT
  public:
    explicit RadioGroup(QWidget* parent = nullptr);

    // Collects the radio buttons that the window's layout put into the box.
    void BindItems();

    int ItemIndex() const { return buttons_.checkedId(); }
    void SetItemIndex(int index);
    QAbstractButton* Item(int index) const { return buttons_.button(index); }

  signals:
    // The selected item changed (by mouse, keyboard or code).
    void Click();

  private:
    QButtonGroup buttons_;
};

}  // namespace perekod
