/*
 * Each test function starts with a new window and driver, and passes only if no unplanned box
 * appeared and no override cursor is left.
 */
#include "tests/support/gui/window_test.h"

namespace perekod::testing {

void WindowTest::init() {
    program_ = std::make_unique<Program>();
    driver_ = std::make_unique<ModalDriver>();
}

void WindowTest::ResultReady(const std::string& work_bytes) {
    WriteFileBytes(Source(), "abc\r\n");
    driver().ChooseFile(Q(Source())).Press(QStringLiteral("&OK"));
    form().KOI8R1->trigger();
    form().N8->trigger();
    QVERIFY(form().Win1->isEnabled());
    WriteFileBytes(program_->WorkFile(), work_bytes);
}

void WindowTest::cleanup() {
    QVERIFY2(driver_->unexpected() == 0, qPrintable(driver_->Report()));
    QVERIFY(QApplication::overrideCursor() == nullptr);
    // The driver goes first, so its timer no longer polls while the window closes.
    driver_.reset();
    program_.reset();
}

}  // namespace perekod::testing
