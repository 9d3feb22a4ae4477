// SPDX-License-Identifier: GPL-3.0-or-later
// Compare with converter: the comparison window with the selected station's stored values on
// one side and what its converter holds on the other. When it runs, a worker reads every
// parameter of the station (progress and Cancel below the list; Close cancels too); the line
// is the dialog's until the read has ended, then background polling resumes. The list shows
// the parameters whose register value differs from the one a download would send.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "comm/connection.h"
#include "filetools/CompareDialog.h"
#include "workflows/transfer.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace velmora {

class ConverterCompareDialog : public CompareDialog {
    Q_OBJECT
  public:
    // `upload`: the upload of the station (its table, address and version gaps).
    ConverterCompareDialog(Database& user, Database& defaultDb, TransferSettings upload,
                           QWidget* parent = nullptr);
    // Cancels a read still running and waits for it.
    ~ConverterCompareDialog() override;

    // Sets TransferRunning, stops background polling and starts the read; the dialog stays
    // open with the result until it is closed. Rejected at once, with the reason shown, when
    // the station's parameters cannot be listed.
    int exec() override;

    bool busy() const { return running_; }
    const std::vector<TransferEntry>& entries() const { return entries_; }
    const TransferResults& results() const { return results_; }
    bool cancelled() const { return results_.end == TransferEnd::Cancelled; }

    QProgressBar* progressBar() const { return progress_; }
    QLabel* statusLine() const { return status_; }
    QPushButton* cancelButton() const { return cancelRead_; }

  protected:
    // Close, Escape and the close box: a running read is cancelled; the window closes once it
    // has ended.
    void reject() override;

  private:
    void OnProgress(int index, const QString& code);
    void OnReadFinished();
    void StopRead();

    Database& user_;
    Database& defaultDb_;
    TransferSettings upload_;
    std::vector<TransferEntry> entries_;
    TransferResults results_;
    std::thread worker_;
    bool running_ = false;
    // The dialog tells of a line that fails under it.
    ForegroundLineUse foregroundUse_;
    bool closing_ = false;
    std::atomic<bool> cancel_{false};
    QProgressBar* progress_;
    QLabel* status_;
    QPushButton* cancelRead_;
};

}  // namespace velmora
