// SPDX-License-Identifier: GPL-3.0-or-later
// Plant Backup: every station of every line backed up into the chosen folder, the lines at
// once on workers of their own. One progress bar per line, a row per station as it is done;
// Cancel (and Close, Escape, the close box while it runs) ends every line after its exchange in
// flight, and the manifest of what was done is written all the same.
#pragma once

#include <QDialog>

#include <atomic>
#include <thread>
#include <vector>

#include "plant/plant_backup.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace velmora {

class PlantBackupDialog : public QDialog {
    Q_OBJECT
  public:
    PlantBackupDialog(Database& user, Database& defaultDb, std::vector<PlantLine> lines,
                      QString folder, QWidget* parent = nullptr);
    ~PlantBackupDialog() override;  // cancels a backup still running and waits for it

    // Starts the backup and shows the window until it is closed.
    int exec() override;

    bool busy() const { return running_; }
    const PlantBackupResult& result() const { return result_; }
    QProgressBar* lineBar(int line) const { return bars_.value(line); }
    QTreeWidget* resultList() const { return list_; }
    QLabel* statusLine() const { return status_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* closeButton() const { return close_; }

  protected:
    void reject() override;

  private:
    void OnProgress(int line, int station, int parameter, int parameters);
    void OnStationDone(int line, const BackupEntry& entry);
    void OnFinished();
    void Stop();

    Database& user_;
    Database& defaultDb_;
    const std::vector<PlantLine> lines_;
    const QString folder_;
    PlantBackupResult result_;
    std::thread worker_;
    bool running_ = false;
    bool closing_ = false;
    std::atomic<bool> cancelled_{false};
    QList<QProgressBar*> bars_;
    QTreeWidget* list_;
    QLabel* status_;
    QPushButton* cancel_;
    QPushButton* close_;
};

}  // namespace velmora
