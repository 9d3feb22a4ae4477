// The dialog that downloads one customer function group to the converter (dialog 147): the
// station's groups in a list; the chosen group's parameters go through the transfer dialog.
#pragma once

#include <QDialog>

#include "pages/parameter_page.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace velmora {

class Downcust : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 147;
    static constexpr int kListId = 1027;
    static constexpr int kLabelId = 1117;
    static constexpr int kDownloadId = 1;
    static constexpr int kCancelId = 2;

    explicit Downcust(StationContext station, QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    QPushButton* actionButton() const { return download_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Downloads the first selected group through the transfer dialog, then closes.
    void accept() override;

  private:
    StationContext station_;
    QLabel* label_;
    QListWidget* list_;
    QPushButton* download_;
    QPushButton* cancel_;
};

}  // namespace velmora
