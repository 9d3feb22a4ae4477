// SPDX-License-Identifier: GPL-3.0-or-later
// The communication settings dialog (135): serial port, baud rate and character format. It
// neither opens nor touches the port: on OK it stores the choice in COMOption and hands it to
// the caller, which opens the line (Connection) or searches from it (Connect and Upload).
#pragma once

#include <QDialog>

#include <vector>

#include "comm/com_settings.h"
#include "comm/port_map.h"
#include "comm/rs485.h"
#include "data/store.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace velmora {

class LineSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 135;
    static constexpr int kPortLabelId = 1112;
    static constexpr int kPortListId = 1034;
    static constexpr int kBaudLabelId = 1113;
    static constexpr int kBaudListId = 1035;
    static constexpr int kParityLabelId = 1114;
    // Format radios, CharFormat 0 to 3.
    static constexpr int kFormatIds[4] = {1163, 1166, 1164, 1165};
    // The caption of a character format in the language in use ("Odd(O,8,1)"), as this dialog
    // offers it, for the windows that show the format tried or found.
    static QString FormatCaption(int format);
    static constexpr int kBlockReadsId = 1200;   // BlockReads of setting.ini
    static constexpr int kAdapterNoteId = 1201;  // the selected adapter's latency timer
    // RS-485 direction control by the driver, where the selected port's driver has it.
    static constexpr int kRs485GroupId = 1202;
    static constexpr int kRs485BoxId = 1203;
    static constexpr int kRs485BeforeLabelId = 1204;
    static constexpr int kRs485BeforeId = 1205;
    static constexpr int kRs485AfterLabelId = 1206;
    static constexpr int kRs485AfterId = 1207;
    static constexpr int kRs485ReasonId = 1208;  // why the mode is not offered
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;

    // ports: as ListSerialPorts gives them (any order: the list is shown by number). Opening
    // preselects the stored port (the first one when it no longer exists), baud rate and format,
    // and sets CharFormat to that format.
    LineSettingsDialog(Database& userDb, std::vector<PortEntry> ports, const ComOption& stored,
                       QWidget* parent = nullptr);

    // OK: stores COMOption, BlockReads and the RS-485 mode (the latter two only when changed);
    // when one cannot be stored, none is, and the dialog stays open with the reason shown.
    void accept() override;
    // Cancel, Escape or the close box: CharFormat as it was before the dialog opened.
    void reject() override;

    // The settings confirmed with OK.
    const ComSettingsEdit::Chosen& chosen() const { return chosen_; }

    QComboBox* portList() const { return portList_; }
    QComboBox* baudList() const { return baudList_; }
    QRadioButton* formatButton(int format) const;
    QCheckBox* blockReadsBox() const { return blockReads_; }
    // Shown while the selected port's USB adapter holds answers back longer than 2 ms.
    QLabel* adapterNote() const { return adapterNote_; }
    QCheckBox* rs485Box() const { return rs485_; }
    QSpinBox* rs485Before() const { return rs485Before_; }
    QSpinBox* rs485After() const { return rs485After_; }
    QLabel* rs485Reason() const { return rs485Reason_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    void ShowAdapterNote();
    // Offers the RS-485 mode for the selected port, or greys it with the reason.
    void ShowRs485Support();
    Rs485Settings ChosenRs485() const;

    Database& userDb_;
    ComSettingsEdit edit_;
    ComSettingsEdit::Chosen chosen_;
    QComboBox* portList_;
    QComboBox* baudList_;
    QRadioButton* formats_[4];
    QCheckBox* blockReads_;
    QLabel* adapterNote_;
    QCheckBox* rs485_;
    QSpinBox* rs485Before_;
    QSpinBox* rs485After_;
    QLabel* rs485Reason_;
    bool rs485Offered_ = false;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace velmora
