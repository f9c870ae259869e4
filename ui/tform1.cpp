#include "ui/tform1.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>

#include "fileio/file_io.h"
#include "files/preview.h"
#include "files/recode_file.h"
#include "files/save_result.h"
#include "files/work_file.h"
#include "ui/taboutbox.h"
#include "widgets/error_report.h"
#include "widgets/frame_placement.h"
#include "widgets/message_boxes.h"
#include "widgets/program_font.h"

namespace perekod {

TForm1* Form1 = nullptr;
namespace {

const QString kFilter = QStringLiteral("Текстовые(ASCII) файлы|*.TXT|Все файлы|*.*");

std::string FileNameBytes(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setupUi(this);
    ApplyWindowFont(*this);
    RG1->BindItems();
    OD1.Title = QStringLiteral("Открыть файл");
    OD1.Filter = kFilter;
    SD1.Title = QStringLiteral("Записать файл");
    SD1.Filter = kFilter;
    setGeometry(kRestoredFrame);

    connect(KOI8R1, &QAction::triggered, this, &TForm1::KOI8R1Click);
    connect(N8, &QAction::triggered, this, &TForm1::N8Click);
    connect(Win1, &QAction::triggered, this, &TForm1::Win1Click);
    connect(N3, &QAction::triggered, this, &TForm1::N3Click);
    connect(RG1, &RadioGroup::Click, this, &TForm1::RG1Click);
    // Ending the desktop session asks the window as its close command does.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TForm1::FormCloseQuery);
    FormCreate();
}

void TForm1::FormCreate() {
    Label3->clear();
    Label4->clear();
}

bool TForm1::FormCloseQuery() {
    RemoveFileQuietly(WorkFileName());
    return true;
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->setAccepted(FormCloseQuery());
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!fitted_on_show_ && windowState() == Qt::WindowNoState) {
        fitted_on_show_ = true;
        FitRestoredFrame();
    }
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // The first restore from maximised, whatever normal bounds Qt or the desktop put back.
    if (!fitted_on_restore_ && change->oldState().testFlag(Qt::WindowMaximized) &&
        windowState() == Qt::WindowNoState) {
        fitted_on_restore_ = true;
        FitRestoredFrame();
    }
}

// The bounds are those of the outer frame.  Its margins are the restored frame's only once the
// desktop has redecorated the window, some time after the state change: the frame is kept on
// the bounds until it rests there.
void TForm1::FitRestoredFrame() {
    KeepFrameOn(*this, [](const QWidget&, QSize) { return kRestoredFrame; });
}

void TForm1::KOI8R1Click() {
    RunReportingErrors([this] { OpenCommand(); });
}

void TForm1::N8Click() {
    RunReportingErrors([this] { RecodeCommand(); });
}

void TForm1::Win1Click() {
    RunReportingErrors([this] { SaveResult(SD1); });
}

void TForm1::N3Click() {
    RunReportingErrors([] {
        if (AboutBox != nullptr) AboutBox->exec();
    });
}

void TForm1::RG1Click() {
    const int mode = RG1->ItemIndex();
    if (mode < 0 || mode >= static_cast<int>(ModeItems().size())) return;
    const ModeItem& item = ModeItems()[static_cast<std::size_t>(mode)];
    Label1->setText(QString::fromUtf8(item.source_label));
    Label2->setText(QString::fromUtf8(item.result_label));
}

void TForm1::OpenCommand() {
    if (!OD1.Execute()) return;
    // The recode command serves every confirmed file, also one that cannot be shown.
    N8->setEnabled(true);
    Win1->setEnabled(false);
    Memo2->Lines().Clear();
    Label4->clear();
    ShowSourceFile();
    // A left-over work file chosen as the source stays: the recode then refuses it.
    if (!IsWorkFile(FileNameBytes(OD1.FileName))) {
        RemoveFileQuietly(WorkFileName());
        RememberWorkFile(std::nullopt);
    }
}

void TForm1::RecodeCommand() {
    const auto mode = static_cast<ConversionMode>(RG1->ItemIndex());
    bool recoded = false;
    try {
        recoded = RecodeFile(FileNameBytes(OD1.FileName), mode);
    } catch (...) {
        // The work file may hold part of a result now: neither the earlier result shown nor the
        // save of it stands (the save would copy the part and say it is done).
        Win1->setEnabled(false);
        Memo2->Lines().Clear();
        Label4->clear();
        throw;
    }
    if (!recoded) return;
    Win1->setEnabled(true);
    ShowResultFile();
    ShowMessage(QStringLiteral("Готово"));
}

void TForm1::ShowSourceFile() {
    ShowFileInPane(Memo1->Lines(), *Label3, FileNameBytes(OD1.FileName), WholeLoadCursor::Busy);
}

void TForm1::ShowResultFile() {
    // Only the work file this program wrote; another in its place reads as missing.
    constexpr FileIdentity kNone{0, 0};
    const std::optional<FileIdentity>& written = WrittenWorkFile();
    ShowFileInPane(Memo2->Lines(), *Label4, WorkFileName(), WholeLoadCursor::Unchanged,
                   written.has_value() ? &*written : &kNone);
}

}  // namespace perekod
