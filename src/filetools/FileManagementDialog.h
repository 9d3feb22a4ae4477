// SPDX-License-Identifier: GPL-3.0-or-later
// Parameter file management (dialog 105): the parameter files of the User Database with the
// station that uses each, and the deletion of a file no station uses. Delete acts on the
// selected row without asking, and is enabled only while that row's file is unused.
//
// The list shows 16 rows; from the 17th on the vertical scroll bar appears and the station
// column gives it its width.
#pragma once

#include <QDialog>

#include <vector>

#include "data/store.h"
#include "filetools/file_manage.h"

class QPushButton;
class QTableWidget;

namespace velmora {

class FileManagementDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 105;
    static constexpr int kListId = 1169;
    static constexpr int kDeleteId = 1170;
    static constexpr int kCloseId = 2;

    enum Column { kHiddenColumn, kFileColumn, kVersionColumn, kStationColumn };
    static constexpr int kRowsShown = static_cast<int>(kManageRowsBeforeScrolling) - 1;

    // Fills the list; the first row is selected and the list has the focus.
    explicit FileManagementDialog(Database& user, QWidget* parent = nullptr);

    // The files listed, row by row.
    const std::vector<ParameterFileEntry>& files() const { return files_; }
    bool stationColumnNarrowed() const { return narrowed_; }
    // The station column's width without a scroll bar.
    int FullStationColumnWidth() const;

    QTableWidget* fileList() const { return list_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* closeButton() const { return close_; }

  private:
    void Fill();
    void OnRowChanged();
    void OnDelete();
    void FitStationColumn();

    Database& user_;
    std::vector<ParameterFileEntry> files_;
    bool narrowed_ = false;
    QTableWidget* list_;
    QPushButton* delete_;
    QPushButton* close_;
};

}  // namespace velmora
