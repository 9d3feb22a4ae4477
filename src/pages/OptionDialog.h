// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog for an option parameter (dialog 107): a drop-down list of the parameter's options
// with the current one chosen. For the terminal functions E0.01..E0.05 it reads the five
// terminals' values (from the converter when on line) and leaves out the functions other
// terminals already have. After OK the caller takes the chosen index and text.
#pragma once

#include <QDialog>

#include <string>

#include "pages/option_choice.h"
#include "pages/parameter_list.h"

class QComboBox;
class QPushButton;

namespace velmora {

class OptionDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 107;
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;

    explicit OptionDialog(StationContext station, QWidget* parent = nullptr);

    // Inputs, set before the dialog is shown. The caption starts with the parameter's code.
    std::string caption;
    std::string options;
    std::string currentValue = "0";
    int attribute = 0;

    // Outputs after OK: the chosen option's index (-1 when none) and text (empty when none).
    int chosenIndex() const { return chosenIndex_; }
    const std::string& chosenText() const { return chosenText_; }

    // The list as it was filled when the dialog was shown.
    const OptionList& list() const { return list_; }
    QComboBox* comboBox() const { return combo_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Initialise();
    std::string Code() const { return caption.substr(0, 5); }

    StationContext station_;
    QComboBox* combo_;
    QPushButton* ok_;
    QPushButton* cancel_;
    OptionList list_;
    int chosenIndex_ = -1;
    std::string chosenText_;
};

}  // namespace velmora
