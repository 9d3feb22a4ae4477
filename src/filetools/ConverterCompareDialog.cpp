// SPDX-License-Identifier: GPL-3.0-or-later
#include "filetools/ConverterCompareDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>

#include "filetools/converter_compare.h"
#include "program/prompt.h"
#include "program/shared_flags.h"
#include "stations/station_registry.h"
#include "widgets/GuiPromptSink.h"
#include "widgets/WindowTexts.h"
#include "workflows/TransferDialog.h"

namespace velmora {

namespace {

// The text of a key with its two "%d" replaced by the counts, in order.
QString Counted(const char* key, std::size_t first, std::size_t second) {
    QString text = WindowText(key);
    for (std::size_t n : {first, second}) {
        const qsizetype at = text.indexOf("%d");
        if (at >= 0) text.replace(at, 2, QString::number(n));
    }
    return text;
}

// What the status line says when the read has ended: how many parameters were read, and why
// not all of them.
const char* EndKey(TransferEnd end, bool allRead) {
    switch (end) {
        case TransferEnd::Cancelled:
            return "ID_CONVERTER_COMPARE_CANCELLED";
        case TransferEnd::ConverterLost:
            return "ID_CONVERTER_COMPARE_LOST";
        case TransferEnd::LineClosed:
        case TransferEnd::LineFailed:
            return "ID_CONVERTER_COMPARE_CLOSED";
        case TransferEnd::Complete:
            break;
    }
    return allRead ? "ID_CONVERTER_COMPARE_DONE" : "ID_CONVERTER_COMPARE_UNREAD";
}

}  // namespace

ConverterCompareDialog::ConverterCompareDialog(Database& user, Database& defaultDb,
                                               TransferSettings upload, QWidget* parent)
    : CompareDialog(user,
                    FixedSides{QString::fromStdString(NamePart(upload.table)),
                               WindowText("ID_CONVERTER_COMPARE_READ")},
                    parent),
      user_(user),
      defaultDb_(defaultDb),
      upload_(std::move(upload)),
      progress_(new QProgressBar(this)),
      status_(new QLabel(this)),
      cancelRead_(new QPushButton(WindowText("ID_CONVERTER_COMPARE_CANCEL"), this)) {
    upload_.upload = true;
    setWindowTitle(WindowText("ID_CONVERTER_COMPARE_TITLE"));
    SetValueHeadings(WindowText("ID_CONVERTER_COMPARE_STORED"),
                     WindowText("ID_CONVERTER_COMPARE_READ"));
    progress_->setTextVisible(false);
    progress_->setRange(0, 0);
    // A long text must not widen the window.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_->setMinimumHeight(status_->fontMetrics().height() + 4);
    // A pulled adapter's sentence and the count together: wrapped, never cut at the edge.
    status_->setWordWrap(true);
    cancelRead_->setAutoDefault(false);
    cancelRead_->setEnabled(false);

    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(progress_, 1);
    rowLayout->addWidget(cancelRead_);
    AddBelowList(status_);
    AddBelowList(row);  // above the status line

    connect(cancelRead_, &QPushButton::clicked, this, [this] {
        cancel_ = true;
        cancelRead_->setEnabled(false);
    });
}

ConverterCompareDialog::~ConverterCompareDialog() {
    StopRead();
}

void ConverterCompareDialog::StopRead() {
    cancel_ = true;
    JoinWorker(worker_, running_);
}

int ConverterCompareDialog::exec() {
    Result<std::vector<TransferEntry>> list =
        TransferDialog::BeginForegroundRead(user_, defaultDb_, upload_);
    if (!list) {
        ShowError(list.error());
        return Rejected;
    }
    entries_ = std::move(*list);
    results_ = {};
    cancel_ = false;
    progress_->setRange(0, static_cast<int>(entries_.size()));
    progress_->setValue(0);
    cancelRead_->setEnabled(true);

    running_ = true;
    // The worker only exchanges and posts its progress and its end to this window.
    worker_ = std::thread([this] {
        TransferControl control;
        control.cancel = &cancel_;
        control.progress = [this](const TransferProgress& p) {
            QMetaObject::invokeMethod(
                this,
                [this, index = static_cast<int>(p.index), code = QString::fromStdString(p.code)] {
                    OnProgress(index, code);
                },
                Qt::QueuedConnection);
        };
        results_ = ReadConverterValues(entries_, upload_, control);
        QMetaObject::invokeMethod(this, &ConverterCompareDialog::OnReadFinished,
                                  Qt::QueuedConnection);
    });
    const int shown = QDialog::exec();
    StopRead();
    return shown;
}

void ConverterCompareDialog::OnProgress(int index, const QString& code) {
    if (!running_) return;
    progress_->setValue(index);
    status_->setText(WindowText("ID_CONVERTER_COMPARE_READING").replace("%s", code));
}

void ConverterCompareDialog::OnReadFinished() {
    // The worker's last act was to post this call; StopRead joins it.
    running_ = false;
    TransferDialog::ResumePolling();
    TransferRunning = false;
    cancelRead_->setEnabled(false);
    const std::size_t read = ReadCount(results_);
    // A read cut short shows how far it came, not a full bar beside a partial comparison.
    progress_->setValue(results_.end == TransferEnd::Complete ? progress_->maximum()
                                                              : static_cast<int>(read));

    if (Status kept =
            KeepConverterSnapshot(user_, upload_.table, entries_, results_, SnapshotKind::Compare);
        !kept)
        ShowError(kept.error());
    Checked<std::vector<Difference>> rows =
        ConverterDifferences(user_, upload_.table, entries_, results_, LanguageCompareColumns());
    if (rows) {
        ShowDifferences(*rows);
    } else {
        ClearDifferences();
        ShowError(rows.shown());
    }
    QString end = Counted(EndKey(results_.end, read == entries_.size()), read, entries_.size());
    // The read took the line's failure to tell it here.
    if (!results_.lineFailure.empty())
        end = QString::fromStdString(results_.lineFailure) + " " + end;
    status_->setText(end);
    if (closing_) done(Rejected);
}

void ConverterCompareDialog::reject() {
    if (!running_) {
        QDialog::reject();
        return;
    }
    closing_ = true;
    cancel_ = true;
    cancelRead_->setEnabled(false);
}

}  // namespace velmora
