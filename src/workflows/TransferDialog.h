// The transfer dialog: moves the parameters of one station between its table and the converter,
// the whole file or one customer function group, one register per exchange. A worker makes the
// exchanges; the window shows the code being transferred and steps the progress bar once per
// parameter. The dialog offers no way to interrupt: every parameter is tried once.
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

#include <string>
#include <thread>
#include <vector>

#include "data/store.h"
#include "workflows/transfer.h"

class QLabel;
class QProgressBar;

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
    // flight end, builds the list and starts the worker; message 23 of a failed parameter is
    // shown while the worker waits. When the worker has ended, an upload's values are stored
    // (rows whose read failed keep their value; UploadFinished is set), the dialog closes and the
    // completion text is shown. Accepted when every parameter was tried; Rejected, with the
    // reason shown, when the list could not be built, the values could not be stored, or the
    // line was closed before the last parameter.
    int exec() override;

    // After the dialog: NetworkConnected again so that background polling resumes, unless the
    // line was closed meanwhile (polling a closed line would only count failures).
    static void ResumePolling();

    const TransferSettings& settings() const { return settings_; }
    const std::vector<TransferEntry>& entries() const { return entries_; }
    const TransferResults& results() const { return results_; }
    QLabel* statusLine() const { return status_; }
    QProgressBar* progressBar() const { return progress_; }

  protected:
    // Escape and the window's close button do nothing while the transfer runs.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void OnProgress(const QString& code);
    void OnWorkerFinished();

    Database& userDb_;
    Database& defaultDb_;
    TransferSettings settings_;
    std::vector<TransferEntry> entries_;
    TransferResults results_;
    std::thread worker_;
    bool running_ = false;
    QLabel* status_;
    QProgressBar* progress_;
};

}  // namespace velmora
