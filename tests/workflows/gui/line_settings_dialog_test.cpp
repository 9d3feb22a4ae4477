// SPDX-License-Identifier: GPL-3.0-or-later
// The communication settings dialog (135): the ports by number with their devices, the stored
// choice preselected, OK storing COMOption, and Cancel changing nothing, CharFormat included.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "comm/com_settings.h"
#include "comm/pty_pair.h"
#include "comm/rs485.h"
#include "comm/usb_adapter.h"
#include "data/ini_file.h"
#include "support/line_fixture.h"
#include "workflows/LineSettingsDialog.h"
#include "workflows/transfer.h"

namespace velmora {
namespace {

class LineSettingsDialogTest : public test::LineFixture {
  protected:
    // The adapters' kernel folders are the test's own, so that no adapter plugged into the
    // machine shows up.
    void SetUp() override {
        LineFixture::SetUp();
        saved_ = CurrentAdapterPaths();
        SetAdapterPaths({(dir_ / "sys").string(), (dir_ / "by-id").string()});
    }
    void TearDown() override {
        SetAdapterPaths(saved_);
        LineFixture::TearDown();
    }
    // A stand-in for a USB adapter's device node, its latency timer, and a by-id link to it.
    std::string Adapter(const std::string& tty, int timerMs, const std::string& byId) {
        std::filesystem::create_directories(dir_ / "dev");
        const std::filesystem::path device = dir_ / "dev" / tty;
        std::ofstream(device).flush();
        const std::filesystem::path sys = dir_ / "sys/bus/usb-serial/devices" / tty;
        std::filesystem::create_directories(sys);
        std::ofstream(sys / "latency_timer") << timerMs << "\n";
        std::filesystem::create_directories(dir_ / "by-id");
        std::filesystem::create_symlink(device, dir_ / "by-id" / byId);
        return device.string();
    }
    AdapterPaths saved_;

    static std::vector<PortEntry> Ports(const std::vector<std::pair<int, std::string>>& list) {
        std::vector<PortEntry> ports;
        for (const auto& [number, device] : list)
            ports.push_back({number, "COM" + std::to_string(number), device});
        return ports;
    }
    ComOption Stored() {
        Result<ComOption> o = ReadComOption(*user_);
        EXPECT_TRUE(o.ok()) << o.error();
        return o.ok() ? *o : ComOption{-1, -1, -1};
    }
    static QStringList Items(QComboBox* box) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }
};

TEST_F(LineSettingsDialogTest, PortsByNumberWithTheirDevicesAndTheStoredChoice) {
    const std::vector<PortEntry> ports =
        Ports({{10, "/dev/ttyUSB1"}, {2, "tcp://gateway:4001"}, {1, "/dev/ttyS0"}});
    CharFormat = 0;
    LineSettingsDialog dialog(*user_, ports, {2, 1, 2});
    EXPECT_EQ(dialog.windowTitle(), "Communication Parameter Setting");
    EXPECT_EQ(
        Items(dialog.portList()),
        (QStringList{"COM1  (/dev/ttyS0)", "COM2  (tcp://gateway:4001)", "COM10  (/dev/ttyUSB1)"}));
    EXPECT_EQ(dialog.portList()->currentIndex(), 1);
    EXPECT_EQ(Items(dialog.baudList()), (QStringList{"9600", "19200", "38400"}));
    EXPECT_EQ(dialog.baudList()->currentText(), "19200");
    EXPECT_TRUE(dialog.formatButton(2)->isChecked());
    EXPECT_EQ(dialog.formatButton(2)->text(), "Odd(O,8,1)");
    // Opening puts the stored format in force at once.
    EXPECT_EQ(CharFormat.load(), 2);

    struct Case {
        const char* what;
        ComOption stored;
        int portIndex;
        int format;
    };
    const Case cases[] = {
        {"a stored port that no longer exists", {7, 0, 1}, 0, 1},
        {"a stored format outside the four", {10, 2, 9}, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineSettingsDialog other(
            *user_, Ports({{1, "/dev/ttyS0"}, {3, "/dev/ttyS2"}, {10, "/dev/x"}}), c.stored);
        EXPECT_EQ(other.portList()->currentIndex(), c.portIndex);
        EXPECT_TRUE(other.formatButton(c.format)->isChecked());
        EXPECT_EQ(CharFormat.load(), c.format);
        other.reject();
    }
}

// A USB adapter shows by its stable name too, also when ports.ini maps it by that name; the
// selected adapter's latency timer above 2 ms is said under the list, with how to lower it.
TEST_F(LineSettingsDialogTest, AdaptersByTheirStableNamesAndTheirLatencyTimer) {
    const std::string slow = Adapter("ttyUSB0", 16, "usb-Maker_A-if00-port0");
    const std::string quick = Adapter("ttyUSB1", 1, "usb-Maker_B-if00-port0");
    const std::string quickById = (dir_ / "by-id/usb-Maker_B-if00-port0").string();
    LineSettingsDialog dialog(
        *user_, Ports({{1, "/dev/nonexistent-tty"}, {3, slow}, {4, quickById}}), {3, 0, 0});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(
        Items(dialog.portList()),
        (QStringList{"COM1  (/dev/nonexistent-tty)",
                     QString::fromStdString("COM3  (" + slow + ", usb-Maker_A-if00-port0)"),
                     QString::fromStdString("COM4  (" + quick + ", usb-Maker_B-if00-port0)")}));

    ASSERT_EQ(dialog.portList()->currentIndex(), 1);
    EXPECT_TRUE(dialog.adapterNote()->isVisible());
    const QString note = dialog.adapterNote()->text();
    for (const char* part : {"COM3", "16 ms", "4.8 s", "ttyUSB0/latency_timer", "udev"})
        EXPECT_TRUE(note.contains(part)) << part << " in: " << note.toStdString();
    for (int index : {2, 0}) {  // lowered to 1 ms; no adapter at all
        dialog.portList()->setCurrentIndex(index);
        EXPECT_FALSE(dialog.adapterNote()->isVisible()) << index;
    }
    dialog.portList()->setCurrentIndex(1);
    EXPECT_TRUE(dialog.adapterNote()->isVisible());
    dialog.reject();
}

// The RS-485 mode is offered only where the driver has it; elsewhere it is greyed with the reason,
// and OK stores it off, as the line would not open with it.
TEST_F(LineSettingsDialogTest, Rs485ModeGreyedWithTheReasonWhereThePortHasNone) {
    test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(WriteRs485Settings(paths_.settingsFile, {true, 4, 6}).ok());
    LineSettingsDialog dialog(
        *user_,
        Ports({{1, pty.slavePath()}, {2, "tcp://gateway:4001"}, {3, "/dev/velmora-no-such-tty"}}),
        {1, 0, 0});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    struct Case {
        int index;
        const char* reason;
    };
    const Case cases[] = {
        {0, "the driver of this port has no RS-485 mode"},
        {1, "device server"},
        {2, "not there"},
    };
    for (const Case& c : cases) {
        dialog.portList()->setCurrentIndex(c.index);
        EXPECT_FALSE(dialog.rs485Box()->isEnabled()) << c.index;
        EXPECT_FALSE(dialog.rs485Before()->isEnabled()) << c.index;
        EXPECT_TRUE(dialog.rs485Reason()->isVisible()) << c.index;
        EXPECT_TRUE(dialog.rs485Reason()->text().contains(c.reason))
            << dialog.rs485Reason()->text().toStdString();
    }
    EXPECT_EQ(dialog.rs485Before()->value(), 4);  // as stored
    dialog.portList()->setCurrentIndex(0);
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(ReadRs485Settings(paths_.settingsFile).enabled);
}

TEST_F(LineSettingsDialogTest, OkStoresWhatTheOperatorChose) {
    LineSettingsDialog dialog(
        *user_, Ports({{1, "/dev/ttyS0"}, {2, "/dev/ttyS1"}, {10, "/dev/ttyUSB0"}}), {1, 0, 0});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.portList()->setCurrentIndex(2);
    dialog.baudList()->setCurrentIndex(2);
    QTest::mouseClick(dialog.formatButton(3), Qt::LeftButton);
    EXPECT_EQ(CharFormat.load(), 3);  // at once, before OK
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosen().portNumber, 10);
    EXPECT_EQ(dialog.chosen().baudRate, 38400);
    EXPECT_EQ(dialog.chosen().format, 3);
    ComOption stored = Stored();
    EXPECT_EQ(stored.interfaceNumber, 10);
    EXPECT_EQ(stored.baudIndex, 2);
    EXPECT_EQ(stored.format, 3);
    EXPECT_EQ(CharFormat.load(), 3);
}

// BlockReads of setting.ini is the check box: shown as stored (on when the key is missing),
// written on OK only, and read by the transfers; the rest of the file stays as it was.
TEST_F(LineSettingsDialogTest, TheBlockReadsBoxShowsAndStoresTheSetting) {
    const std::string settings = paths_.settingsFile;
    std::ofstream(settings, std::ios::binary) << "[Setting]\r\nLanguage=English\r\n";
    EXPECT_TRUE(ReadTransferOptions(settings).blockReads);
    EXPECT_TRUE(ReadTransferOptions(settings).verifyDownloads);
    for (bool on : {false, true}) {
        LineSettingsDialog dialog(*user_, Ports({{1, "/dev/ttyS0"}}), {1, 0, 0});
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.blockReadsBox()->text(), "Read parameters in blocks");
        EXPECT_EQ(dialog.blockReadsBox()->isChecked(), !on);
        QTest::mouseClick(dialog.blockReadsBox(), Qt::LeftButton);
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        EXPECT_EQ(ReadTransferOptions(settings).blockReads, on);
        EXPECT_EQ(IniRead(settings, "Setting", "Language"), "English");
    }
    // Cancel keeps the stored choice.
    LineSettingsDialog dialog(*user_, Ports({{1, "/dev/ttyS0"}}), {1, 0, 0});
    QTest::mouseClick(dialog.blockReadsBox(), Qt::LeftButton);
    dialog.reject();
    EXPECT_TRUE(ReadTransferOptions(settings).blockReads);
    std::ofstream(settings, std::ios::binary)
        << "[Setting]\r\nBlockReads=1\r\nVerifyDownloads=0\r\n";
    EXPECT_FALSE(ReadTransferOptions(settings).verifyDownloads);
}

// OK stores all or nothing: when setting.ini cannot take BlockReads, COMOption stays as it was;
// when COMOption cannot be stored, BlockReads is put back. The dialog stays open either way.
TEST_F(LineSettingsDialogTest, OkStoresNothingUnlessEverythingIsStored) {
    const std::string settings = paths_.settingsFile;
    const ComOption before = Stored();
    {
        // A folder where setting.ini belongs: it can be read (nothing in it), not written.
        std::filesystem::remove(settings);
        ASSERT_TRUE(std::filesystem::create_directory(settings));
        LineSettingsDialog dialog(*user_, Ports({{1, "/dev/ttyS0"}, {4, "/dev/ttyS3"}}), before);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.portList()->setCurrentIndex(1);
        dialog.baudList()->setCurrentIndex(2);
        QTest::mouseClick(dialog.blockReadsBox(), Qt::LeftButton);
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(prompt_.errors().size(), 1u);
        const ComOption after = Stored();
        EXPECT_EQ(after.interfaceNumber, before.interfaceNumber);
        EXPECT_EQ(after.baudIndex, before.baudIndex);
        dialog.reject();
        std::filesystem::remove(settings);
    }
    {
        std::ofstream(settings, std::ios::binary) << "[Setting]\r\nBlockReads=1\r\n";
        LineSettingsDialog dialog(*user_, {}, before);  // no port to choose
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.blockReadsBox(), Qt::LeftButton);
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(prompt_.errors().size(), 2u);
        EXPECT_EQ(prompt_.errors()[1], "No valid port!");
        EXPECT_TRUE(ReadTransferOptions(settings).blockReads);
        dialog.reject();
    }
}

// A cancelled dialog changes nothing: neither COMOption nor the format of the line.
TEST_F(LineSettingsDialogTest, CancelLeavesCharFormatAndComOptionAsTheyWere) {
    const ComOption before = Stored();
    const std::function<void(LineSettingsDialog&)> ways[] = {
        [](LineSettingsDialog& d) { QTest::mouseClick(d.cancelButton(), Qt::LeftButton); },
        [](LineSettingsDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](LineSettingsDialog& d) { d.close(); },
    };
    for (const auto& cancel : ways) {
        CharFormat = 1;
        LineSettingsDialog dialog(*user_, Ports({{1, "/dev/ttyS0"}, {4, "/dev/ttyS3"}}), before);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.portList()->setCurrentIndex(1);
        QTest::mouseClick(dialog.formatButton(2), Qt::LeftButton);
        EXPECT_EQ(CharFormat.load(), 2);
        cancel(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(CharFormat.load(), 1);
        ComOption after = Stored();
        EXPECT_EQ(after.interfaceNumber, before.interfaceNumber);
        EXPECT_EQ(after.baudIndex, before.baudIndex);
        EXPECT_EQ(after.format, before.format);
    }
}

}  // namespace
}  // namespace velmora
