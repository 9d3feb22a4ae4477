// SPDX-License-Identifier: GPL-3.0-or-later
// Parameter -> Commissioning Report: the selected station's report for a period, previewed as it
// prints, with Save as PDF, Save as HTML and Print. The operator and the company are asked for
// here and kept in setting.ini. "As left" is read from the converter when the operator ticks it
// (the line connected and the station answering): a worker reads every parameter as the compare
// with the converter does, and what it read is kept as a snapshot.
#pragma once

#include <QDialog>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "data/store.h"
#include "report/report.h"
#include "workflows/transfer.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;
class QTextDocument;

namespace velmora {

class ReportDialog : public QDialog {
    Q_OBJECT
  public:
    // `upload`: the upload of the station (its table and address), for the read of "as left".
    ReportDialog(Database& user, Database& defaultDb, std::string station, TransferSettings upload,
                 QWidget* parent = nullptr);
    ~ReportDialog() override;

    // Makes the report again from what the window holds now; with "read" ticked, reads the
    // converter first and makes it when the read has ended.
    void Update();

    const std::optional<CommissioningReport>& report() const { return report_; }
    const ReportDocument& document() const { return document_; }
    bool busy() const { return running_; }

    QDateEdit* sinceEdit() const { return since_; }
    QLineEdit* operatorEdit() const { return operator_; }
    QLineEdit* companyEdit() const { return company_; }
    QCheckBox* readBox() const { return read_; }
    QTextBrowser* preview() const { return preview_; }
    QPushButton* savePdfButton() const { return savePdf_; }
    QPushButton* saveHtmlButton() const { return saveHtml_; }
    QPushButton* printButton() const { return print_; }

    void SavePdf();
    void SaveHtml();
    void Print();

    // Close, Escape and the close box: a read still running is cancelled first.
    void reject() override;


  private:
    void Make();
    void OnReadFinished();
    void SetBusy(bool busy);

    Database& user_;
    Database& defaultDb_;
    std::string station_;
    TransferSettings upload_;
    std::optional<Snapshot> readNow_;
    std::optional<CommissioningReport> report_;
    ReportDocument document_;
    QTextDocument* shown_ = nullptr;  // the preview's

    std::vector<TransferEntry> entries_;
    TransferResults results_;
    std::thread worker_;
    bool running_ = false;
    std::atomic<bool> cancel_{false};

    QDateEdit* since_;
    QLineEdit* operator_;
    QLineEdit* company_;
    QCheckBox* read_;
    QPushButton* update_;
    QLabel* status_;
    QTextBrowser* preview_;
    QPushButton* savePdf_;
    QPushButton* saveHtml_;
    QPushButton* print_;
    QPushButton* close_;
};

}  // namespace velmora
