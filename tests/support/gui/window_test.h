// The base of the Qt Tests that drive the main window: each test function gets a fresh
// Program and a ModalDriver, and must end with no box unanswered and the cursor restored.
#pragma once

#include <QObject>
#include <memory>

#include "tests/support/gui/gui_fixture.h"
#include "tests/support/gui/modal_driver.h"

namespace perekod::testing {

class WindowTest : public QObject {
    Q_OBJECT

  protected:
    TForm1& form() { return program_->form(); }
    ModalDriver& driver() { return *driver_; }
    // The source most tests open, in the scratch directory.
    std::string Source() const { return program_->File("source.txt"); }
    // Opens and recodes a small source, then gives WorkFile the bytes the test wants.
    void ResultReady(const std::string& work_bytes);

    std::unique_ptr<Program> program_;
    std::unique_ptr<ModalDriver> driver_;

  private slots:
    // Qt Test runs these around every test function of the derived class.
    void init();
    void cleanup();
};

}  // namespace perekod::testing
