/*
 * Numbers the radio buttons of a box through an exclusive button group and reports each new
 * selection; indexes find nothing until BindItems has run.
 */
#include "widgets/radio_group.h"

#include <QRadioButton>
#include <algorithm>

namespace perekod {

RadioGroup::RadioGroup(QWidget* parent) : QGroupBox(parent) {
    buttons_.setExclusive(true);
    // A change toggles two buttons, the old one off and the new one on; only the second emits.
    connect(&buttons_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) emit Click();
    });
}

void RadioGroup::BindItems() {
    QList<QRadioButton*> items = findChildren<QRadioButton*>();
    std::sort(items.begin(), items.end(), [](const QRadioButton* a, const QRadioButton* b) {
        return a->objectName() < b->objectName();
    });
    for (qsizetype i = 0; i < items.size(); ++i) buttons_.addButton(items[i], static_cast<int>(i));
}

void RadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* item = buttons_.button(index)) item->setChecked(true);
}

}  // namespace perekod
