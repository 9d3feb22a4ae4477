// SPDX-License-Identifier: GPL-3.0-or-later
// Add Slave (dialog 103): name, firmware version, power capacity, parameter file, Modbus
// address, comment and line of a new station. The dialog only collects and checks; the Add Slave
// command hands station() to StationRegistry::AddStation.
#pragma once

#include <QDialog>

#include "stations/station_registry.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace velmora {

class StationNameEdit;

class AddStationDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 103;
    static constexpr int kNameId = 1025;
    static constexpr int kVersionId = 1034;
    static constexpr int kPowerId = 1035;
    static constexpr int kParameterFileId = 1155;
    static constexpr int kAddressId = 1071;
    static constexpr int kSpinId = 1156;
    static constexpr int kCommentId = 1070;
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;
    static constexpr int kNameLabelId = 1157;
    static constexpr int kVersionLabelId = 1158;
    static constexpr int kPowerLabelId = 1159;
    static constexpr int kParameterFileLabelId = 1160;
    static constexpr int kAddressLabelId = 1161;
    static constexpr int kCommentLabelId = 1162;
    static constexpr int kLineLabelId = 1163;
    static constexpr int kLinePortId = 1164;
    static constexpr int kLineBaudId = 1165;
    static constexpr int kLineFormatId = 1166;

    // The registry answers whether a name is in use and which parameter files a version has.
    explicit AddStationDialog(StationRegistry& doc, QWidget* parent = nullptr);

    // The values taken over when OK was accepted. The source is the factory template unless a
    // parameter file was selected at that moment.
    const NewStation& station() const { return station_; }

    StationNameEdit* nameEdit() const { return name_; }
    QComboBox* versionList() const { return version_; }
    QComboBox* powerList() const { return power_; }
    QComboBox* parameterFileList() const { return file_; }
    QLineEdit* addressEdit() const { return address_; }
    QToolButton* spinUp() const { return up_; }
    QToolButton* spinDown() const { return down_; }
    QLineEdit* commentEdit() const { return comment_; }
    // The line: a port (a COM name, a device path or tcp://host:port may be typed), a baud rate
    // and a format; at first the line settings in force.
    QComboBox* linePort() const { return linePort_; }
    QComboBox* lineBaud() const { return lineBaud_; }
    QComboBox* lineFormat() const { return lineFormat_; }
    QPushButton* okButton() const { return ok_; }

    // OK: refuses a name in use (error box, focus back to the name), a line that cannot be used
    // and a line that holds its 31 stations (message 39), and keeps the dialog open.
    void accept() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The name as typed without the blanks at its ends.
    std::string EnteredName() const;
    void FillParameterFiles();
    // The port list and the line settings in force.
    void FillLine();
    StationLine EnteredLine() const;
    void CorrectAddress();
    void StepAddress(int delta);

    StationRegistry& registry_;
    StationNameEdit* name_;
    QComboBox* version_;
    QComboBox* power_;
    QComboBox* file_;
    QLineEdit* address_;
    QToolButton* up_;
    QToolButton* down_;
    QLineEdit* comment_;
    QComboBox* linePort_;
    QComboBox* lineBaud_;
    QComboBox* lineFormat_;
    QPushButton* ok_;
    QPushButton* cancel_;
    NewStation station_;
};

}  // namespace velmora
