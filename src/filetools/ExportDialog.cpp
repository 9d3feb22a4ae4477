// SPDX-License-Identifier: GPL-3.0-or-later
#include "filetools/ExportDialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "program/app_state.h"
#include "program/prompt.h"
#include "widgets/FileChooser.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

// Runs the Export command: ExportStation finds the station, shows this dialog for the format, asks
// where to save and calls the export. It reports each failure and returns false on every early
// exit. The dialog itself only holds two radio buttons, and its format is read out before it is
// destroyed.
constexpr DialogCaptions kCaptions{ExportDialog::kDialogNumber,
                                   true,
                                   {ExportDialog::kParameterFileId, ExportDialog::kSpreadsheetId,
                                    ExportDialog::kExportId, ExportDialog::kCancelId}};

}  // namespace

// Returns false when the station is not found, the dialog is not accepted, the save question is
// cancelled, replacing the adjusted path is refused, or the export fails.
bool ExportDialog::ExportStation(StationRegistry& registry, Database& user, const std::string& node,
                                 QWidget* parent) {
    Checked<StationRow> station = FindStation(registry, node);
    if (!station) {
        ShowError(station.shown());
        return false;
    }
    ExportFormat format;
    {
        // Scoped, so the dialog is gone before the save question opens.
        ExportDialog dialog(parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        format = dialog.format();
    }

    const bool spreadsheet = format == ExportFormat::Spreadsheet;
    const QString chosen =
        FileChooser::AskSave(parent, WindowText("ID_EXPORT_FILE_TITLE"),
                             WindowText(spreadsheet ? "ID_XLSX_FILES" : "ID_KVP_FILES"),
                             spreadsheet ? "xlsx" : "kvp", QString::fromStdString(station->node));
    if (chosen.isEmpty()) return false;
    // ExportPathFor may change the chosen name's extension for the format.
    const QString target = QString::fromStdString(ExportPathFor(chosen.toStdString(), format));
    // A typed ".xls" is written as ".xlsx": the file asked about is the one that will be written.
    if (target != chosen && !FileChooser::MayReplace(parent, target)) return false;

    // The qualification reaches the free function, which this static member's name would otherwise
    // hide.
    if (Checked<Done> written =
            velmora::ExportStation(user, *station, target.toStdString(), format);
        !written) {
        ShowError(written.shown());
        return false;
    }
    ShowFileWritten(parent, target);
    return true;
}

ExportDialog::ExportDialog(QWidget* parent)
    : QDialog(parent),
      parameterFile_(new QRadioButton("Binary format - unreadable and can be imported", this)),
      spreadsheet_(new QRadioButton("Excel format - readable and cannot be imported", this)),
      export_(new QPushButton("Export...", this)),
      cancel_(new QPushButton("Cancel", this)) {
    setModal(true);
    setWindowTitle("Export");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    SetControlId(parameterFile_, kParameterFileId);
    SetControlId(spreadsheet_, kSpreadsheetId);
    SetControlId(export_, kExportId);
    SetControlId(cancel_, kCancelId);
    // The parameter file starts chosen; Cancel is the default button, so Enter cancels.
    parameterFile_->setChecked(true);
    export_->setAutoDefault(false);
    cancel_->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(export_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(parameterFile_);
    layout->addWidget(spreadsheet_);
    layout->addLayout(buttons);

    connect(export_, &QPushButton::clicked, this, &ExportDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &ExportDialog::reject);
    Relabel(this, kCaptions.dialog);
}

ExportFormat ExportDialog::format() const {
    return spreadsheet_->isChecked() ? ExportFormat::Spreadsheet : ExportFormat::ParameterFile;
}

void ExportDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus is set on each showing, after the base class has shown the dialog.
    cancel_->setFocus();
}

}  // namespace velmora
