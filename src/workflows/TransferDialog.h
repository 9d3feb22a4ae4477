// SPDX-License-Identifier: GPL-3.0-or-later
// The transfer dialog: moves the parameters of one station between its table and the converter,
// the whole file or one customer function group. A worker makes the exchanges; the window shows
// the code being transferred and steps the progress bar once per parameter. Cancel (the button,
// Escape or the close box) stops the run after the parameter in flight.
//
// How a caller runs it (file transfer, group transfer, Connect and Upload alike):
//
//     TransferRunning = true;
//     TransferDialog dialog(userDb, defaultDb, TransferDialog::StationTransfer(station, upload,
//     group),
//                      this);
//     dialog.exec();
//     TransferDialog::ResumePolling();  // NetworkConnected again, if the line is still open
//     TransferRunning = false;
//
// The dialog clears NetworkConnected when it starts and leaves it clear; the caller sets it
// again once the dialog has closed.
#pragma once

#include <QDialog>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "comm/connection.h"
#include "data/store.h"
#include "workflows/transfer.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace velmora {

struct StationContext;

class TransferDialog : public QDialog {
    Q_OBJECT
  public:
    TransferDialog(Database& userDb, Database& defaultDb, TransferSettings settings,
                   QWidget* parent = nullptr);
    ~TransferDialog() override;

    // A transfer on a selected station: its table, its address (NodeAddress), the whole file
    // (empty groupColumn) or the rows of one customer function group, version gaps minded when
    // the station's version is older than the connected converter's.
    static TransferSettings StationTransfer(const StationContext& station, bool upload,
                                            const std::string& groupColumn = {});

    // Runs the transfer modally. Sets TransferRunning, clears NetworkConnected and lets a poll in
    // flight end, builds the list and starts the worker; message 23 of an isolated failure is
    // shown while the worker waits. When the worker has ended (every parameter tried, Cancel, a
    // converter that stopped answering, a closed line), an upload's values are stored in one
    // transaction (rows not read keep their value; UploadFinished is set), the dialog closes and
    // one report is shown: the completion text alone when everything was transferred, else what
    // was and was not. Accepted when every parameter was tried; Rejected when the list could not
    // be built, the values could not be stored, or the run ended early.
    int exec() override;

    // After the dialog: NetworkConnected again so that background polling resumes, unless the
    // line was closed meanwhile (polling a closed line would only count failures).
    static void ResumePolling();

    // A read of the converter in the foreground (a comparison, a report's "as left"): marks a
    // transfer running, stops background polling and builds the list to read. When the list
    // cannot be built, polling resumes and the mark is cleared before the error is returned.
    static Result<std::vector<TransferEntry>> BeginForegroundRead(Database& user,
                                                                  Database& defaultDb,
                                                                  const TransferSettings& settings);

    const TransferSettings& settings() const { return settings_; }
    const std::vector<TransferEntry>& entries() const { return entries_; }
    const TransferResults& results() const { return results_; }
    QLabel* statusLine() const { return status_; }
    QProgressBar* progressBar() const { return progress_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The report shown when the dialog closed.
    const std::string& report() const { return report_; }

  protected:
    // Escape and the window's close button cancel the transfer like the Cancel button.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void OnProgress(const QString& code, bool verifying);
    void OnWorkerFinished();
    void Cancel();

    Database& userDb_;
    Database& defaultDb_;
    TransferSettings settings_;
    std::vector<TransferEntry> entries_;
    TransferResults results_;
    std::thread worker_;
    bool running_ = false;
    // The dialog tells of a line that fails under it.
    ForegroundLineUse foregroundUse_;
    std::atomic<bool> cancelRequested_{false};
    std::string report_;
    QLabel* status_;
    QProgressBar* progress_;
    QPushButton* cancel_;
};

}  // namespace velmora
