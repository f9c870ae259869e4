// A one-line label whose text carries a grey copy of itself one pixel to the right, painted
// over it.  Both copies are set in the label's own font, so they line up in any face.
#pragma once

#include <QLabel>

namespace perekod {

class ShadowLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ShadowLabel(QWidget* parent = nullptr);

    static constexpr int kShadowOffset = 1;
    static QColor ShadowColor() { return {128, 128, 128}; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace perekod
