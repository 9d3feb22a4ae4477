// The dialog that uploads one customer function group from the converter (dialog 149): the
// station's groups in a list; the chosen group's parameters go through the transfer dialog.
#pragma once

#include <QDialog>

#include "pages/parameter_page.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace velmora {

class Upcust : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 149;
    static constexpr int kListId = 1026;
    static constexpr int kLabelId = 1148;
    static constexpr int kUploadId = 1;
    static constexpr int kCancelId = 2;

    explicit Upcust(StationContext station, QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    QPushButton* actionButton() const { return upload_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Uploads the selected group through the transfer dialog, then closes.
    void accept() override;

  private:
    StationContext station_;
    QLabel* label_;
    QListWidget* list_;
    QPushButton* upload_;
    QPushButton* cancel_;
};

}  // namespace velmora
