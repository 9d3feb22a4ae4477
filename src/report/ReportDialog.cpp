// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/ReportDialog.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include "filetools/converter_compare.h"
#include "program/app_state.h"
#include "program/language.h"
#include "program/prompt.h"
#include "program/shared_flags.h"
#include "report/ReportPrinter.h"
#include "report/report_html.h"
#include "widgets/FileChooser.h"
#include "widgets/GuiPromptSink.h"
#include "widgets/WindowTexts.h"
#include "workflows/TransferDialog.h"

namespace velmora {

namespace {

// The converter can be read now: the line is the window's and the station answers.
bool ConverterReadable() {
    // All four shared flags must hold at once; one of them is cleared again in OnReadFinished,
    // after a read of this window.
    return NetworkConnected && StationOnline && !StatusPageActive && !TransferRunning;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// Builds the widgets and fills the names from setting.ini, then makes a first report from the
// stored data alone, without reading the converter.
ReportDialog::ReportDialog(Database& user, Database& defaultDb, std::string station,
                           TransferSettings upload, QWidget* parent)
    : QDialog(parent),
      user_(user),
      defaultDb_(defaultDb),
      station_(std::move(station)),
      upload_(std::move(upload)),
      since_(new QDateEdit(QDate::currentDate(), this)),
      operator_(new QLineEdit(this)),
      company_(new QLineEdit(this)),
      read_(new QCheckBox(WindowText("ID_REPORT_READ_NOW"), this)),
      update_(new QPushButton(WindowText("ID_REPORT_UPDATE"), this)),
      status_(new QLabel(this)),
      preview_(new QTextBrowser(this)),
      savePdf_(new QPushButton(WindowText("ID_REPORT_SAVE_PDF"), this)),
      saveHtml_(new QPushButton(WindowText("ID_REPORT_SAVE_HTML"), this)),
      print_(new QPushButton(WindowText("ID_REPORT_PRINT"), this)),
      close_(new QPushButton(WindowText("ID_REPORT_CLOSE"), this)) {
    // Set whatever the caller passed, for both BeginForegroundRead and ReadConverterValues receive
    // these settings.
    upload_.upload = true;
    setWindowTitle(WindowText("ID_REPORT_TITLE") + " - " + Q(station_));
    since_->setDisplayFormat("yyyy-MM-dd");
    since_->setCalendarPopup(true);
    const ReportAuthor author = ReadReportAuthor(AppState::Get().Paths().settingsFile);
    operator_->setText(Q(author.operatorName));
    company_->setText(Q(author.company));
    // Only checked at opening; SetBusy checks it again after each read.
    read_->setEnabled(ConverterReadable());
    // An ignored width lets a long "reading" text be cut rather than widen the dialog.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* form = new QFormLayout;
    form->addRow(WindowText("ID_REPORT_SINCE"), since_);
    form->addRow(WindowText("ID_REPORT_OPERATOR"), operator_);
    form->addRow(WindowText("ID_REPORT_COMPANY"), company_);
    auto* readRow = new QHBoxLayout;
    readRow->addWidget(read_, 1);
    readRow->addWidget(update_);
    form->addRow(readRow);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    // None of these four is pressed by Enter in a text field.
    for (QPushButton* b : {savePdf_, saveHtml_, print_, close_}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(preview_, 1);
    layout->addLayout(buttons);
    resize(820, 680);

    connect(update_, &QPushButton::clicked, this, &ReportDialog::Update);
    connect(savePdf_, &QPushButton::clicked, this, &ReportDialog::SavePdf);
    connect(saveHtml_, &QPushButton::clicked, this, &ReportDialog::SaveHtml);
    connect(print_, &QPushButton::clicked, this, &ReportDialog::Print);
    connect(close_, &QPushButton::clicked, this, &ReportDialog::reject);
    Make();
}

// The worker runs on `this`; it is cancelled and joined before any member it uses is destroyed.
ReportDialog::~ReportDialog() {
    cancel_ = true;
    JoinWorker(worker_, running_);
}

// Close is left enabled, so that reject can still cancel a running read.
void ReportDialog::SetBusy(bool busy) {
    for (QWidget* w : std::initializer_list<QWidget*>{update_, savePdf_, saveHtml_, print_, since_})
        w->setEnabled(!busy);
    read_->setEnabled(!busy && ConverterReadable());
}

void ReportDialog::Update() {
    // A second Update during a read is ignored; the inputs are disabled too.
    if (running_) return;
    // The names typed are kept for the next report.
    if (Status s =
            WriteReportAuthor(AppState::Get().Paths().settingsFile,
                              {operator_->text().toStdString(), company_->text().toStdString()});
        !s)
        ShowError(s.error());
    // Unticked, or the line no longer free, the report is made at once from what is stored.
    if (!read_->isChecked() || !ConverterReadable()) {
        Make();
        return;
    }
    Result<std::vector<TransferEntry>> list =
        TransferDialog::BeginForegroundRead(user_, defaultDb_, upload_);
    if (!list) {
        ShowError(list.error());
        return;
    }
    entries_ = std::move(*list);
    // Cleared so that a cancel from an earlier read does not end this one.
    results_ = {};
    cancel_ = false;
    if (worker_.joinable()) worker_.join();  // the last read's worker, which has ended
    running_ = true;
    SetBusy(true);
    // entries_ and results_ are touched only by this thread until OnReadFinished runs, because
    // Update returns early while running_ is set.
    worker_ = std::thread([this] {
        TransferControl control;
        control.cancel = &cancel_;
        // Each progress call posts to the GUI thread; the station code is copied into the queued
        // call, so `p` need not outlive it.
        control.progress = [this](const TransferProgress& p) {
            QMetaObject::invokeMethod(
                this,
                [this, code = Q(p.code)] {
                    status_->setText(WindowText("ID_REPORT_READING").replace("%s", code));
                },
                Qt::QueuedConnection);
        };
        results_ = ReadConverterValues(entries_, upload_, control);
        // Queued, so OnReadFinished runs on the GUI thread once the read has returned.
        QMetaObject::invokeMethod(this, &ReportDialog::OnReadFinished, Qt::QueuedConnection);
    });
}

void ReportDialog::OnReadFinished() {
    // The worker's last act was to post this call; it is joined before the next read starts, or
    // by JoinWorker.
    running_ = false;
    TransferDialog::ResumePolling();
    TransferRunning = false;
    status_->clear();
    // A read that finds the values of the latest snapshot is not kept again, but is as left.
    Snapshot read = ConverterSnapshot(upload_.table, entries_, results_, SnapshotKind::Read);
    // An empty read leaves readNow_ as it was; a read becomes "as left" only once KeepSnapshot has
    // stored it.
    if (Status kept = read.values.empty() ? Status::Ok() : KeepSnapshot(user_, read); !kept)
        ShowError(kept.error());
    else if (!read.values.empty())
        readNow_ = std::move(read);
    SetBusy(false);
    Make();
}

// Each call builds the report anew from the fields as they stand; readNow_ may be empty.
void ReportDialog::Make() {
    ReportRequest request;
    request.station = station_;
    request.since = since_->date().toString("yyyy-MM-dd").toStdString();
    request.readNow = readNow_;
    request.operatorName = operator_->text().toStdString();
    request.company = company_->text().toStdString();
    Result<CommissioningReport> made = BuildReport(user_, defaultDb_, request);
    // On failure report_, document_ and the preview keep the previous report.
    if (!made) {
        ShowError(made.error());
        return;
    }
    report_ = std::move(*made);
    document_ = ComposeReport(*report_);
    // The preview is the printed layout itself.
    // The preview owns its document; the one shown before goes once it is no longer shown.
    QTextDocument* before = shown_;
    // Ownership passes to the preview through the parent, so the dialog does not delete it on its
    // own.
    shown_ = ReportTextDocument(document_).release();
    shown_->setParent(preview_);
    preview_->setDocument(shown_);
    // Deleted only after the new one is set, so the preview never holds a deleted document; the
    // first time `before` is null and nothing is deleted.
    delete before;
}

void ReportDialog::SavePdf() {
    const QString path = FileChooser::AskSave(this, WindowText("ID_REPORT_SAVE_PDF"), "PDF(*.pdf)",
                                              "pdf", Q(station_));
    // An empty path means the operator cancelled the chooser.
    if (path.isEmpty()) return;
    // Saves document_, the report as previewed, not a newly made one.
    if (Status s = SaveReportPdf(path.toStdString(), document_, LocalePaper()); !s) {
        ShowError(LoadText("ID_REPORT_SAVE_FAILED", {s.error()}));
        return;
    }
    ShowFileWritten(this, path);
}

void ReportDialog::SaveHtml() {
    const QString path = FileChooser::AskSave(this, WindowText("ID_REPORT_SAVE_HTML"),
                                              "HTML(*.html)", "html", Q(station_));
    if (path.isEmpty()) return;
    if (Status s = SaveReportHtml(path.toStdString(), document_, LocalePaper()); !s) {
        ShowError(LoadText("ID_REPORT_SAVE_FAILED", {s.error()}));
        return;
    }
    ShowFileWritten(this, path);
}

void ReportDialog::Print() {
    QPrinter printer(QPrinter::HighResolution);
    // The paper and the 15/18/15/12 mm margins are those SaveReportPdf uses, so print and PDF lay
    // out alike.
    printer.setPageSize(
        QPageSize(LocalePaper() == PaperSize::Letter ? QPageSize::Letter : QPageSize::A4));
    printer.setPageMargins(QMarginsF(15, 18, 15, 12), QPageLayout::Millimeter);
    printer.setDocName(Q(document_.title + " " + station_));
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    PaintReport(document_, printer);
}

void ReportDialog::reject() {
    // A read still running is cancelled; the window closes once it has ended.
    if (running_) {
        // Joining blocks the window until the worker has seen the cancel and returned.
        cancel_ = true;
        JoinWorker(worker_, running_);
    }
    QDialog::reject();
}

}  // namespace velmora
