// SPDX-License-Identifier: GPL-3.0-or-later
// The about box (dialog 100): the program's title, its version (the project version of the
// build), what it is for and its licence, from the language file.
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
    static constexpr int kLicenceLineId = 1110;  // "ID_ABOUT_LICENCE"

    explicit AboutDialog(QWidget* parent = nullptr);

    QLabel* titleLine() const { return titleLine_; }
    QLabel* versionLine() const { return versionLine_; }
    QLabel* infoLine() const { return infoLine_; }
    QLabel* licenceLine() const { return licenceLine_; }
    QPushButton* okButton() const { return ok_; }

  private:
    QLabel* titleLine_;
    QLabel* versionLine_;
    QLabel* infoLine_;
    QLabel* licenceLine_;
    QPushButton* ok_;
};

}  // namespace velmora
