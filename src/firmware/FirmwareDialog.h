// SPDX-License-Identifier: GPL-3.0-or-later
// The Flash Update dialog (110): replaces a converter's firmware through its boot loader. The
// operator connects, lists one or more HEX files, erases, programs the selected file and
// reboots the converter. Its texts are fixed English, not taken from the language files.
//
// Each dialog holds its own image, all 0x00 when it opens: files programmed within one opening
// load over each other (a file overwrites only the bytes it carries), and the status line names
// the files the image holds. Erase and programming run on a worker that only exchanges and
// posts its progress; while it runs the buttons that use or close the line, and Exit, are
// disabled, and Escape and the window's close box are refused.
#pragma once

#include <QDialog>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "firmware/firmware_image.h"
#include "firmware/flash_session.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace velmora {

class Lamp;

class FirmwareDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 110;
    static constexpr int kLampId = 1250;
    static constexpr int kConnectId = 1251;
    static constexpr int kDisconnectId = 1098;
    static constexpr int kFileListId = 1249;
    static constexpr int kOpenFileId = 1239;
    static constexpr int kRemoveId = 1240;
    static constexpr int kEraseId = 1241;
    static constexpr int kProgramId = 1242;
    static constexpr int kRebootId = 1244;
    static constexpr int kExitId = 1246;
    static constexpr int kProgressId = 1096;
    static constexpr int kStatusId = 1252;

    static constexpr const char* kTitle = "Flash Update";
    static constexpr const char* kOpenFileTitle = "Open File Dialog";
    static constexpr const char* kHexFilter = "Hex file(*.hex)";
    static constexpr const char* kOpenFileSuccessText = "Open File Successfull!";
    static constexpr const char* kSelectFileText = "Plese Select Flash File!";
    static constexpr const char* kCantOpenPortText =
        "can not open the port,please config the serial port!";

    explicit FirmwareDialog(QWidget* parent = nullptr);
    // Cancels a running worker and waits for it (the program is ending).
    ~FirmwareDialog() override;

    // How long each answer of the boot loader is waited for after its frame has left the
    // wire (its own timing by default).
    void SetAnswerWait(std::chrono::milliseconds wait);

    // What choosing a file in the open-file dialog does: the path goes to the top of the list.
    void AddFile(const QString& path);

    // Whether an erase or programming run is going on.
    bool busy() const { return running_; }
    // The files whose bytes the image holds, in the order they were last loaded.
    const std::vector<std::string>& loadedFiles() const { return loadedFiles_; }
    const FirmwareImage& image() const { return image_; }

    Lamp* lamp() const { return lamp_; }
    QPushButton* connectButton() const { return connect_; }
    QPushButton* disconnectButton() const { return disconnect_; }
    QTableWidget* fileList() const { return files_; }
    QPushButton* openFileButton() const { return openFile_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* eraseButton() const { return erase_; }
    QPushButton* programButton() const { return program_; }
    QPushButton* rebootButton() const { return reboot_; }
    QPushButton* exitButton() const { return exit_; }
    QProgressBar* progressBar() const { return progress_; }
    QLabel* statusLine() const { return status_; }

  protected:
    // Exit, Escape and the window's close box: the port is closed and the dialog ends; nothing
    // happens while a worker runs.
    void reject() override;

  private:
    void OnConnect();
    void OnDisconnect();
    void OnOpenFile();
    void OnRemove();
    void OnErase();
    void OnProgram();
    void OnReboot();

    // The worker's end, on the window thread.
    void OnEraseFinished(const Status& result);
    void OnProgramFinished(const Status& result);
    // A step that failed: its reason in the status line. After a failed line the port is
    // closed and only Connect is left; otherwise the converter must be erased again.
    void ShowFailure(const Status& result);

    // Runs `step` on a worker; its progress moves the bar through queued calls.
    void StartWorker(std::function<Status(const FlashProgress&)> step,
                     void (FirmwareDialog::*onEnd)(const Status&));
    void StopWorker();
    // Connect, Disconnect, Erase, Program and Reboot as the link state allows them, all of them
    // and Exit off while a worker runs.
    void ApplyEnablement();
    // The lamp and the line buttons of a link that is up or down.
    void ShowLinkState(bool connected);
    // " (image of a.hex, b.hex)" for the status line.
    QString ImageNote() const;
    void ClosePort();

    FirmwareImage image_;
    std::vector<std::string> loadedFiles_;
    FlashSession session_;
    std::thread worker_;
    bool running_ = false;
    std::atomic<bool> cancel_{false};

    // What the link state allows, before a running worker takes the line buttons away.
    bool connectAllowed_ = true;
    bool disconnectAllowed_ = false;
    bool eraseAllowed_ = false;
    bool programAllowed_ = false;
    bool rebootAllowed_ = false;

    Lamp* lamp_;
    QPushButton* connect_;
    QPushButton* disconnect_;
    QTableWidget* files_;
    QPushButton* openFile_;
    QPushButton* remove_;
    QPushButton* erase_;
    QPushButton* program_;
    QPushButton* reboot_;
    QPushButton* exit_;
    QProgressBar* progress_;
    QLabel* status_;
};

}  // namespace velmora
