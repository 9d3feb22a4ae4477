// The about box (dialog 100): the program's title, its version (the project version of the
// build) and what it is for, from the language file.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace velmora {

class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 100;
    static constexpr int kTitleLineId = 1107;
    static constexpr int kInfoLineId = 1108;
    static constexpr int kOkId = 1;
    static constexpr int kVersionLineId = 1109;  // "ID_ABOUT_VERSION" with the version

    explicit AboutDialog(QWidget* parent = nullptr);

    QLabel* titleLine() const { return titleLine_; }
    QLabel* versionLine() const { return versionLine_; }
    QLabel* infoLine() const { return infoLine_; }
    QPushButton* okButton() const { return ok_; }

  private:
    QLabel* titleLine_;
    QLabel* versionLine_;
    QLabel* infoLine_;
    QPushButton* ok_;
};

}  // namespace velmora
