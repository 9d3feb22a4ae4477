// SPDX-License-Identifier: GPL-3.0-or-later
// File Information (dialog 112) and the Import command around it. The command asks for a
// ".kvp" file, reads and checks it, lets the operator confirm or change the station's name,
// address and comment here, asks what to do about values the parameter rules refuse, and
// creates the station through the registry.
#pragma once

#include <QDialog>

#include <functional>

#include "data/store.h"
#include "filetools/file_import.h"
#include "stations/station_registry.h"

class QLineEdit;
class QPushButton;
class QToolButton;

namespace velmora {

class StationNameEdit;

class ImportDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 112;
    static constexpr int kNameId = 1025;
    static constexpr int kAddressId = 1070;
    static constexpr int kCommentId = 1071;
    static constexpr int kSpinId = 1156;
    static constexpr int kNameLabelId = 1157;
    static constexpr int kAddressLabelId = 1161;
    static constexpr int kCommentLabelId = 1162;
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;

    // The Import command. Returns true when a station was created; `added` runs at once
    // then (the tree inserts and selects it), before the operator is told which codes of the
    // file were skipped or kept their defaults.
    static bool ImportFile(StationRegistry& registry, Database& defaultDb, QWidget* parent,
                           const std::function<void()>& added);

    // Shows the plan's name (selected, with the focus), address and comment.
    ImportDialog(StationRegistry& registry, const ImportPlan& plan, QWidget* parent = nullptr);

    // What the operator confirmed; valid once the dialog was accepted.
    ImportChoices choices() const;

    StationNameEdit* nameEdit() const { return name_; }
    QLineEdit* addressEdit() const { return address_; }
    QToolButton* spinUp() const { return up_; }
    QToolButton* spinDown() const { return down_; }
    QLineEdit* commentEdit() const { return comment_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    // OK: a name in use, or anything the registry would refuse (an address outside 1..247),
    // is reported and the dialog stays open with the offending entry selected.
    void accept() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The name as typed without the blanks at its ends.
    std::string EnteredName() const;
    void StepAddress(int delta);

    StationRegistry& registry_;
    const ImportPlan& plan_;
    StationNameEdit* name_;
    QLineEdit* address_;
    QToolButton* up_;
    QToolButton* down_;
    QLineEdit* comment_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace velmora
