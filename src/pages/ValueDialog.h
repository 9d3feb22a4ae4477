// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog for a numeric parameter (dialog 106): one edit with the parameter's unit beside it
// and the range it takes below ("0.00 … 50.00 Hz"), wide enough for its title (the code and the
// parameter's name). The caller fills the inputs, runs the dialog and, after OK, takes the
// result text.
#pragma once

#include <QDialog>

#include <string>

#include "pages/parameter_list.h"

class QLabel;
class QPushButton;

namespace velmora {

class ValueEdit;

class ValueDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 106;
    static constexpr int kEditId = 1025;
    static constexpr int kUnitId = 1171;
    static constexpr int kLimitsId = 1172;  // the range, made of numbers and the unit only
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;

    // `station` is where limits given as parameter codes are looked up.
    explicit ValueDialog(StationContext station, QWidget* parent = nullptr);

    // Inputs, set before the dialog is shown.
    std::string caption;
    std::string unit;
    std::string minText;
    std::string maxText;
    std::string initialValue = "0";
    int coefficient = 0;
    int attribute = 0;

    // Output: the edit's text when the dialog closed with OK.
    const std::string& resultText() const { return result_; }

    // The limits resolved when the dialog was shown.
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }

    ValueEdit* edit() const { return edit_; }
    QLabel* limitsLabel() const { return limits_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Initialise();
    // "<min> … <max> <unit>" with the parameter's decimals.
    std::string LimitsText() const;

    StationContext station_;
    ValueEdit* edit_;
    QLabel* unit_;
    QLabel* limits_;
    QPushButton* ok_;
    QPushButton* cancel_;
    double minimum_ = 0;
    double maximum_ = 0;
    std::string result_;
};

}  // namespace velmora
