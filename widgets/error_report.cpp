/*
 * Runs a handler's body and turns a std::exception leaving it into a report, its text read as
 * UTF-8.
 */
#include "widgets/error_report.h"

#include <QString>
#include <exception>

#include "widgets/message_boxes.h"

namespace perekod {

void RunReportingErrors(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        ShowErrorReport(QString::fromUtf8(e.what()));
    }
}

}  // namespace perekod
