// The dialog that deletes a customer function group (dialog 134).
#pragma once

#include <QDialog>

#include "pages/parameter_page.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace velmora {

class CDelCustGrpDlg : public QDialog {
    Q_OBJECT
  public:
    // The language keys of this dialog are built from this number; for example, the label's
    // caption comes from "IDD134_1116".
    static constexpr int kDialogNumber = 134;
    // Set on the list so that ControlId and FindControl can reach it, although it takes no
    // caption.
    static constexpr int kListId = 1026;
    static constexpr int kLabelId = 1116;
    static constexpr int kDeleteId = 1;
    static constexpr int kCloseId = 2;

    explicit CDelCustGrpDlg(StationContext station, QWidget* parent = nullptr);

    // These are child widgets that the dialog owns through its Qt parent; the pointers stay valid
    // as long as the dialog lives.
    QListWidget* list() const { return list_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* closeButton() const { return close_; }

    // Deletes the selected group, without asking.
    void accept() override;

  private:
    StationContext station_;
    QLabel* label_;
    QListWidget* list_;
    QPushButton* delete_;
    QPushButton* close_;
};

}  // namespace velmora
