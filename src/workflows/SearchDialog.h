// SPDX-License-Identifier: GPL-3.0-or-later
// The device search dialog (113, "Connecting..."): a worker tries every port, baud rate,
// character format and address until a converter answers; the dialog shows each attempt and
// steps its progress bar, attempt k of all n the search may take, and shows the converter
// found. Its texts are fixed English, not taken from the language files.
#pragma once

#include <QDialog>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "comm/connection.h"
#include "data/store.h"
#include "workflows/device_search.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace velmora {

class SearchDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 113;
    static constexpr int kPortId = 1258;
    static constexpr int kBaudId = 1259;
    static constexpr int kFormatId = 1260;
    static constexpr int kProgressId = 1261;
    static constexpr int kAddressId = 1262;
    static constexpr int kFoundId = 1263;
    static constexpr int kCancelId = 2;

    // portNames: "COMn" names ordered by number.
    SearchDialog(Database& userDb, std::vector<std::string> portNames, QWidget* parent = nullptr);
    ~SearchDialog() override;

    // Runs the search modally, starting from the settings stored in COMOption. Accepted when a
    // converter was found and recognised: PortNumber, BaudRate and CharFormat hold the settings
    // it answered to, COMOption stores them, and the connected converter has its address, power
    // and version. Rejected otherwise: the box of a failed search was shown, or the operator
    // cancelled (then nothing is stored). Returns only after the worker has ended and closed
    // the port.
    int exec() override;

    const SearchOutcome& outcome() const { return outcome_; }
    QLabel* portLabel() const { return port_; }
    QLabel* baudLabel() const { return baud_; }
    QLabel* formatLabel() const { return format_; }
    QLabel* addressLabel() const { return address_; }
    // The converter that answered, once one has.
    QLabel* foundLabel() const { return found_; }
    QProgressBar* progressBar() const { return progress_; }
    QPushButton* cancelButton() const { return cancel_; }

  protected:
    // Cancel (button, Escape, close box): the worker stops after its current attempt.
    void reject() override;

  private:
    void ShowAttempt(const SearchAttempt& attempt);
    void OnAttempt(const SearchAttempt& attempt);
    void OnFinished();

    Database& userDb_;
    std::vector<std::string> portNames_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
    bool running_ = false;
    // The dialog tells of a line that fails under it.
    ForegroundLineUse foregroundUse_;
    bool cancelled_ = false;
    bool foundShown_ = false;  // the converter found is on show until the dialog closes
    long attempts_ = 0;
    SearchOutcome outcome_;
    QLabel* port_;
    QLabel* baud_;
    QLabel* format_;
    QLabel* address_;
    QProgressBar* progress_;
    QLabel* found_;
    QPushButton* cancel_;
};

}  // namespace velmora
