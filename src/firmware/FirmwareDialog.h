// SPDX-License-Identifier: GPL-3.0-or-later
// The Flash Update dialog (110): replaces a converter's firmware through its boot loader. The
// operator connects, lists one or more HEX files, erases, programs the image of the files and
// reboots the converter, which the dialog then looks for at the line settings of the station
// selected when it opened. Its texts are fixed English, not taken from the language files.
//
// Each file is read and checked when it is opened, and refused with its line and reason when
// it is bad. The image is the listed files loaded in the order they were opened (the newest on
// top of the list, loaded last) over an image of 0x00 bytes; Remove loads it again from the
// files left. Erase and Program are enabled only while the image holds bytes for region 1 and
// region 2, so nothing is erased before the image is known to be good.
//
// Erase, programming and the look for the converter after its reboot run on a worker that
// only exchanges and posts its progress; while it runs the buttons that use or close the line,
// and Exit, are disabled, and Escape and the window's close box are refused. Leaving the
// dialog while the converter is held by its boot loader asks first.
#pragma once

#include <QDialog>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "comm/connection.h"
#include "firmware/firmware_image.h"
#include "firmware/flash_session.h"
#include "firmware/hex_file.h"
#include "firmware/update_confirmation.h"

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
    static constexpr int kPortId = 1253;  // the port of the line settings, by its names

    static constexpr const char* kTitle = "Flash Update";
    static constexpr const char* kOpenFileTitle = "Open File Dialog";
    static constexpr const char* kHexFilter = "Hex file(*.hex)";
    static constexpr const char* kOpenFileSuccessText = "Open File Successfull!";
    static constexpr const char* kCantOpenPortText =
        "can not open the port,please config the serial port!";
    // Leaving the dialog while the converter is held by its boot loader.
    static constexpr const char* kHeldText =
        "The converter stays in its boot loader and will not run until it is rebooted.";
    // Added to it when the flash was erased and no Program has finished since.
    static constexpr const char* kNotProgrammedText =
        "No Program has finished since the last Erase: a reboot will not start the converter, "
        "its boot loader keeps it.";
    static constexpr const char* kRebootNowText = "Reboot now";
    static constexpr const char* kExitAnywayText = "Exit anyway";
    static constexpr const char* kCancelText = "Cancel";
    static constexpr const char* kAddressQuestionText =
        "No station is selected. Address of the converter to look for after the reboot:";

    // The station selected in the tree when it opens tells where the converter is looked for
    // after its reboot.
    explicit FirmwareDialog(QWidget* parent = nullptr);
    // Cancels a running worker and waits for it (the program is ending), and gives the
    // program's baud rate back.
    ~FirmwareDialog() override;

    // How long each answer of the boot loader is waited for after its frame has left the
    // wire (its own timing by default).
    void SetAnswerWait(std::chrono::milliseconds wait);
    // How long each answer to a block of region 2 is waited for once the boot loader has left
    // blocks there unanswered (kRegion2AnswerWait by default).
    void SetRegion2AnswerWait(std::chrono::milliseconds wait);
    // How long the converter is looked for after its reboot (kConfirmLimit by default).
    void SetConfirmLimit(std::chrono::milliseconds limit) { confirmLimit_ = limit; }

    // What choosing a file in the open-file dialog does: the file is read and checked; a good
    // one goes to the top of the list and the image is loaded again, a bad one is refused
    // with its reason.
    void AddFile(const QString& path);

    // Whether an erase or programming run, or the look for the converter, is going on.
    bool busy() const { return running_; }
    // The files whose bytes the image holds, in the order they were loaded.
    const std::vector<std::string>& loadedFiles() const { return loadedFiles_; }
    const FirmwareImage& image() const { return image_; }
    // Whether the image may be programmed: it holds bytes for both regions.
    bool imageReady() const { return imageReady_; }
    // Whether the converter is held by its boot loader: an Erase or Program was started and
    // the converter has not answered since at its own line settings after a reboot.
    bool converterHeld() const { return held_; }
    // Where the converter is looked for after its reboot (address 0 until it is known).
    const ConfirmTarget& station() const { return station_; }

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
    QLabel* portLabel() const { return port_; }

  protected:
    // Exit, Escape and the window's close box: the port is closed and the dialog ends; nothing
    // happens while a worker runs. While the converter is held by its boot loader the operator
    // is asked first: Reboot now (the converter is looked for as after Reboot, and the dialog
    // ends only when it answers; otherwise it stays open with the reason), Exit anyway, or
    // Cancel (the default, also Escape).
    void reject() override;

  private:
    void OnConnect();
    void OnDisconnect();
    void OnOpenFile();
    void OnRemove();
    void OnErase();
    void OnProgram();
    void OnReboot();
    // Reboots the converter and looks for it on a worker; `thenClose`: the dialog ends when
    // it answers. The address is asked first when no station was selected.
    void RebootAndLook(bool thenClose);

    // The worker's end, on the window thread.
    void OnEraseFinished(const Status& result);
    void OnProgramFinished(const Status& result);
    void OnConfirmFinished(const Status& result);
    // A step that failed: its reason in the status line. After a failed line the port is
    // closed and only Connect is left; otherwise the converter must be erased again.
    void ShowFailure(const Status& result);

    // Runs `step` on a worker; its progress moves the bar and sets the status line through
    // queued calls.
    void StartWorker(std::function<Status(const FlashProgress&)> step,
                     void (FirmwareDialog::*onEnd)(const Status&));
    // The bar and the status line at the start of a step: nothing of an earlier one is left.
    void StartStep(int frames, const QString& text);
    // A worker's progress, on the window thread.
    void ShowProgress(FlashStep step, int done, int total);
    // Loads the image again from the listed files; the status line starts with `lead`.
    void ReloadImage(const QString& lead);
    // The port open at the boot loader's speed, as Connect opens it; false (with the box
    // shown) when it cannot be opened.
    bool OpenPort();
    // Sends the reboot frame; ok when it was answered.
    Status SendReboot();
    void StopWorker();
    // Connect, Disconnect, Erase, Program and Reboot as the link state allows them, all of them
    // and Exit off while a worker runs.
    void ApplyEnablement();
    // The lamp and the line buttons of a link that is up or down.
    void ShowLinkState(bool connected);
    // "Image of a.hex, b.hex: 12 bytes outside the flash an update programs are ignored."
    QString ImageNote(const HexLoad& load) const;
    void ClosePort();

    FirmwareImage image_;
    std::vector<std::string> loadedFiles_;
    bool imageReady_ = false;
    bool held_ = false;
    // A Program has finished since the last Erase: a reboot may start the converter.
    bool programmed_ = true;
    // The dialog ends when the look for the converter finds it (Reboot now on leaving).
    bool closeWhenConfirmed_ = false;
    ConfirmTarget station_;
    // The line's baud rate before Connect set the boot loader's: given back when the dialog
    // goes, so that the boot loader's speed is never taken for the converter network's.
    int baudRateAtOpening_;
    std::chrono::milliseconds confirmLimit_ = kConfirmLimit;
    std::string confirmedVersion_;  // written by the look's worker before it posts its end
    std::chrono::steady_clock::time_point stepStart_;
    FlashSession session_;
    std::thread worker_;
    bool running_ = false;
    // The dialog tells of a line that fails under it.
    ForegroundLineUse foregroundUse_;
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
    QLabel* port_;
};

}  // namespace velmora
