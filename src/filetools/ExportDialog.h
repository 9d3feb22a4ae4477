// SPDX-License-Identifier: GPL-3.0-or-later
// Export (dialog 111) and the Export command around it. The dialog only chooses the format:
// the ".kvp" parameter file that the import reads back, or a spreadsheet for reading. Its
// Export button closes it; the command then asks where to write and exports the station.
#pragma once

#include <QDialog>

#include <string>

#include "data/store.h"
#include "filetools/file_export.h"
#include "stations/station_registry.h"

class QPushButton;
class QRadioButton;

namespace velmora {

class ExportDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 111;
    static constexpr int kParameterFileId = 1254;
    static constexpr int kSpreadsheetId = 1255;
    static constexpr int kExportId = 1;
    static constexpr int kCancelId = 2;

    // The Export command for the station named `node`: this dialog, the save dialog, the
    // export; a failure is reported. Returns whether a file was written.
    static bool ExportStation(StationRegistry& registry, Database& user, const std::string& node,
                              QWidget* parent);

    // The parameter file is chosen and Cancel has the focus.
    explicit ExportDialog(QWidget* parent = nullptr);

    ExportFormat format() const;

    QRadioButton* parameterFileButton() const { return parameterFile_; }
    QRadioButton* spreadsheetButton() const { return spreadsheet_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* cancelButton() const { return cancel_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QRadioButton* parameterFile_;
    QRadioButton* spreadsheet_;
    QPushButton* export_;
    QPushButton* cancel_;
};

}  // namespace velmora
