// SPDX-License-Identifier: GPL-3.0-or-later
// System > Language...: the languages of the language files present, each by its own name; the
// choice is written to setting.ini and takes effect at the next start.
#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

namespace velmora {

class LanguageDialog : public QDialog {
    Q_OBJECT
  public:
    explicit LanguageDialog(QWidget* parent = nullptr);

    // Runs the dialog; on OK stores the choice and tells the operator when it takes effect.
    static void Choose(QWidget* parent);

    // The language chosen (the one in use until another is selected).
    QString chosen() const;

    QListWidget* list() const { return list_; }
    QPushButton* okButton() const { return ok_; }

  private:
    QListWidget* list_;
    QPushButton* ok_;
};

}  // namespace velmora
