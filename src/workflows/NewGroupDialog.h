// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog that makes a new customer function group (dialog 133): every parameter of the
// station with a check box, and the group's name of at most three characters.
#pragma once

#include <QDialog>

#include "stations/station_context.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace velmora {

class NewGroupDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 133;
    static constexpr int kListId = 1026;
    static constexpr int kNameId = 1025;
    static constexpr int kNameLabelId = 1115;
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;

    explicit NewGroupDialog(StationContext station, QWidget* parent = nullptr);

    QTableWidget* list() const { return list_; }
    QLineEdit* nameEdit() const { return name_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Creates the group; stays open (message 34) when the name is taken.
    void accept() override;

  private:
    void Fill();

    StationContext station_;
    QTableWidget* list_;
    QLabel* nameLabel_;
    QLineEdit* name_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace velmora
