#include "tests/support/gui/window_test.h"

namespace perekod::testing {

void WindowTest::init() {
    program_ = std::make_unique<Program>();
    driver_ = std::make_unique<ModalDriver>();
}

void WindowTest::cleanup() {
    QVERIFY2(driver_->unexpected() == 0, qPrintable(driver_->Report()));
    QVERIFY(QApplication::overrideCursor() == nullptr);
    driver_.reset();
    program_.reset();
}

}  // namespace perekod::testing
