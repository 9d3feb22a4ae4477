// SPDX-License-Identifier: GPL-3.0-or-later
// The Flash Update dialog driven as the operator drives it, against the simulator's boot loader
// (answers without wire pacing): the button states through a whole update, files loaded over
// each other within one opening, the buttons a running worker takes away, answers that do not
// come, files that cannot be programmed, a line that dies, and closing the window under a
// running worker.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>

#include "base/text.h"
#include "comm/serial_port.h"
#include "firmware/FirmwareDialog.h"
#include "firmware/firmware_crc.h"
#include "program/app_state.h"
#include "program/prompt.h"
#include "support/files.h"
#include "support/gui/box_answers.h"
#include "support/hex_records.h"
#include "support/sim_process.h"
#include "widgets/GuiPromptSink.h"
#include "widgets/Lamp.h"

namespace velmora {
namespace {

using testing::WhenModal;
using Bytes = std::vector<std::uint8_t>;

// Which of the line buttons are enabled.
struct Buttons {
    bool connect, disconnect, erase, program, reboot;
    bool operator==(const Buttons&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Buttons& b) {
    return out << "{connect " << b.connect << ", disconnect " << b.disconnect << ", erase "
               << b.erase << ", program " << b.program << ", reboot " << b.reboot << "}";
}

constexpr Buttons kDisconnected{true, false, false, false, false};
constexpr Buttons kConnected{false, true, true, false, true};
constexpr Buttons kErased{false, true, false, true, true};
constexpr Buttons kProgrammed{false, true, false, false, true};
constexpr Buttons kNeedsErase{false, true, true, false, true};

// A simulator descheduled on a busy machine may answer long after the boot loader's own wait.
// An answer ends its wait at its last byte, so only the answers that never come cost it.
constexpr std::chrono::milliseconds kLongWait{2000};

// Firmware bytes of a test's own: a different pattern for each seed.
FirmwareImage Pattern(std::uint32_t seed) {
    FirmwareImage image;
    std::uint32_t x = seed;
    for (std::uint32_t a = kFlashStart; a < kFlashEnd; ++a) {
        x = x * 1103515245 + 12345;
        image.Set(a, static_cast<std::uint8_t>(x >> 16));
    }
    return image;
}

class FirmwareDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        paths_ = MakePaths(dir_.dir());
        AppState::Get().SetPaths(paths_);
        AppState::Get().SetLanguageFile("");
        SetPromptSink(&prompts_);
        PortNumber = 1;
        CharFormat = 0;
        PortOpen = 0;
    }
    void TearDown() override {
        dialog_.reset();
        SerialPort().Close();
        PortOpen = 0;
        BaudRate = 9600;
        SetPromptSink(nullptr);
    }

    // A simulator at 9600 bit/s on COM1; its boot loader listens at 38400.
    void StartSim() {
        sim_ = std::make_unique<test::SimProcess>(
            std::vector<std::string>{"--boot-no-pacing", "--quiet"}, 10000, log_);
        ASSERT_TRUE(sim_->ok()) << sim_->error();
        test::WritePortMap(paths_.portsFile, {{1, sim_->slavePath()}});
    }

    void OpenDialog() {
        dialog_ = std::make_unique<FirmwareDialog>();
        dialog_->SetAnswerWait(kLongWait);
        dialog_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
        // Whenever a worker runs, the buttons that use or close the line are off and the file
        // buttons stay on.
        QObject::connect(&watch_, &QTimer::timeout, [this] {
            if (!dialog_ || !dialog_->busy()) return;
            ++busySamples_;
            const bool lineButtonsOff = State() == Buttons{} && !dialog_->exitButton()->isEnabled();
            const bool fileButtonsOn =
                dialog_->openFileButton()->isEnabled() && dialog_->removeButton()->isEnabled();
            if (!lineButtonsOff || !fileButtonsOn) ++busyViolations_;
        });
        watch_.start(2);
    }

    Buttons State() const {
        return {dialog_->connectButton()->isEnabled(), dialog_->disconnectButton()->isEnabled(),
                dialog_->eraseButton()->isEnabled(), dialog_->programButton()->isEnabled(),
                dialog_->rebootButton()->isEnabled()};
    }
    std::string Status() const { return dialog_->statusLine()->text().toStdString(); }
    // Row offset of the lit lamp: Lamp::kGreen when connected, Lamp::kRed otherwise.
    int LampColour() const {
        EXPECT_EQ(dialog_->lamp()->state(), Lamp::kLit);
        EXPECT_EQ(dialog_->lamp()->shapeOffset(), 0);
        return dialog_->lamp()->rowOffset();
    }

    static void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Open File, answered with `path` in the open-file dialog (or cancelled with an empty one).
    void ChooseFile(const std::string& path) {
        QString title, filter;
        WhenModal<QFileDialog>([&](QFileDialog* chooser) {
            title = chooser->windowTitle();
            filter = chooser->nameFilters().join(";;");
            if (path.empty()) {
                chooser->reject();
                return;
            }
            chooser->selectFile(QString::fromStdString(path));
            static_cast<QDialog*>(chooser)->accept();  // as its Open button does
        });
        Click(dialog_->openFileButton());
        EXPECT_EQ(title, "Open File Dialog");
        EXPECT_EQ(filter, "Hex file(*.hex)");
    }
    void SelectFile(int row) {
        dialog_->fileList()->selectRow(row);
        ASSERT_EQ(dialog_->fileList()->currentRow(), row);
    }
    std::vector<std::string> ListedFiles() const {
        std::vector<std::string> files;
        for (int row = 0; row < dialog_->fileList()->rowCount(); ++row)
            files.push_back(dialog_->fileList()->item(row, 0)->text().toStdString());
        return files;
    }

    // Presses a button that starts a worker and waits for the worker's end.
    void RunStep(QPushButton* button) {
        Click(button);
        ASSERT_TRUE(dialog_->busy());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->busy(); }, 120000));
    }

    // A HEX file of `source`'s bytes in [first, end).
    std::string WriteHex(const std::string& name, const FirmwareImage& source, std::uint32_t first,
                         std::uint32_t end) {
        const std::string path = (dir_.path() / name).string();
        test::WriteBytes(path, test::HexTextOf(source, {{first, end}}));
        return path;
    }

    Bytes Dump() {
        const std::string path = (dir_.path() / "dump.bin").string();
        test::Control(*sim_, "flash-dump " + path);
        const std::string bytes = test::ReadBytes(path);
        return Bytes(bytes.begin(), bytes.end());
    }

    // Presses OK in every message box and keeps its text.
    testing::BoxAnswers MessageBoxes() {
        return testing::BoxAnswers([this](QWidget* window) {
            if (!qobject_cast<QMessageBox*>(window)) return;
            boxes_.push_back(testing::WindowText(window));
            testing::PressButton(window, "OK");
        });
    }

    test::ScratchDir dir_{"velmora-flash-dialog"};
    const std::string log_ = (dir_.path() / "sim.log").string();
    AppPaths paths_;
    GuiPromptSink prompts_;
    std::unique_ptr<test::SimProcess> sim_;
    std::unique_ptr<FirmwareDialog> dialog_;
    std::vector<std::string> boxes_;
    QTimer watch_;
    int busySamples_ = 0;
    int busyViolations_ = 0;
};

TEST_F(FirmwareDialogTest, AFailedRunAndASecondOneProgramTheFilesOfTheOpeningInTheirOrder) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    // Two files that overlap in bank 0xC1: the one programmed later wins there.
    const FirmwareImage a = Pattern(1);
    const FirmwareImage b = Pattern(2);
    const std::string pathA = WriteHex("a.hex", a, kRegion1Start, 0xC20000);
    const std::string pathB = WriteHex("b.hex", b, 0xC1F000, kFlashEnd);
    testing::BoxAnswers boxes = MessageBoxes();
    ASSERT_NO_FATAL_FAILURE(OpenDialog());

    EXPECT_EQ(dialog_->windowTitle(), "Flash Update");
    EXPECT_EQ(State(), kDisconnected);
    EXPECT_TRUE(dialog_->exitButton()->isEnabled());
    EXPECT_EQ(LampColour(), Lamp::kRed);
    EXPECT_EQ(dialog_->progressBar()->value(), 0);

    Click(dialog_->connectButton());
    EXPECT_EQ(State(), kConnected);
    EXPECT_EQ(LampColour(), Lamp::kGreen);

    ChooseFile("");  // cancelled: nothing changes
    EXPECT_TRUE(ListedFiles().empty());
    EXPECT_EQ(Status(), "");
    ChooseFile(pathA);
    ChooseFile(pathB);
    EXPECT_EQ(ListedFiles(), (std::vector<std::string>{pathB, pathA}));  // the newest on top
    EXPECT_EQ(Status(), "Open File Successfull!");

    RunStep(dialog_->eraseButton());
    EXPECT_EQ(Status(), "Erase Flash Successfully!");
    EXPECT_EQ(State(), kErased);
    EXPECT_EQ(dialog_->progressBar()->maximum(), 71);
    EXPECT_EQ(dialog_->progressBar()->value(), 71);

    // The first run loses an answer in region 2: the block is named and nothing goes on.
    SelectFile(1);
    test::Control(*sim_, "fault drop 230");
    Click(dialog_->programButton());
    EXPECT_EQ(Status(), "Programing Flash... (image of a.hex)");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->busy(); }, 120000));
    test::Control(*sim_, "fault drop 0");
    EXPECT_EQ(Status(), "Program Flash Failure! Block 0xC10280: 0 of 12 answer bytes came.");
    EXPECT_EQ(dialog_->progressBar()->value(), 229);
    // A new erase is needed, and may be started at once.
    EXPECT_EQ(State(), kNeedsErase);
    RunStep(dialog_->eraseButton());
    EXPECT_EQ(State(), kErased);

    // The second run programs b.hex over what a.hex left in the image.
    SelectFile(0);
    RunStep(dialog_->programButton());
    EXPECT_EQ(Status(), "Program Flash Successfully! (image of a.hex, b.hex)");
    EXPECT_EQ(dialog_->progressBar()->maximum(), 2272);
    EXPECT_EQ(dialog_->progressBar()->value(), 2272);
    EXPECT_EQ(State(), kProgrammed);
    EXPECT_EQ(dialog_->loadedFiles(), (std::vector<std::string>{"a.hex", "b.hex"}));

    Click(dialog_->rebootButton());
    EXPECT_EQ(Status(), "");
    const std::string log = test::ReadBytes(log_);
    EXPECT_NE(log.find("crc ok"), std::string::npos) << log;
    EXPECT_EQ(log.find("while the boot loader has the line"), std::string::npos) << log;
    // The converter runs its new firmware: no boot loader is connected, the port stays open
    // for a Connect that calls it again.
    EXPECT_EQ(State(), kDisconnected);
    EXPECT_EQ(LampColour(), Lamp::kRed);
    EXPECT_TRUE(SerialPort::IsOpen());

    FirmwareImage expected;
    for (std::uint32_t at = kRegion1Start; at < 0xC20000; ++at)
        expected.Set(at, a.At(at));
    for (std::uint32_t at = 0xC1F000; at < kFlashEnd; ++at)
        expected.Set(at, b.At(at));
    WriteCrcBlock(expected, FirmwareCrc32(expected));
    const Bytes flash = Dump();
    ASSERT_EQ(flash.size(), kFlashBytes);
    for (auto [first, end] : {std::pair{kRegion1Start, kRegion1End}, {kRegion2Start, kRegion2End}})
        for (std::uint32_t at = first; at < end; ++at)
            ASSERT_EQ(flash[at - kFlashStart], expected.At(at)) << Format("at 0x%06X", at);

    EXPECT_GT(busySamples_, 10);
    EXPECT_EQ(busyViolations_, 0);
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();

    Click(dialog_->connectButton());
    EXPECT_EQ(State(), kConnected);
    Click(dialog_->disconnectButton());
    EXPECT_EQ(State(), kDisconnected);
    EXPECT_EQ(LampColour(), Lamp::kRed);
    EXPECT_FALSE(SerialPort::IsOpen());

    Click(dialog_->exitButton());
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_FALSE(SerialPort::IsOpen());
    EXPECT_EQ(PortOpen.load(), 0);
}

TEST_F(FirmwareDialogTest, WhatFailsIsShownAndLeavesTheButtonsOfItsRow) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    testing::BoxAnswers boxes = MessageBoxes();
    ASSERT_NO_FATAL_FAILURE(OpenDialog());

    // A port that cannot be opened: the dialog's own line, and why on the second.
    test::WritePortMap(paths_.portsFile, {{1, sim_->slavePath()}, {7, "/nonexistent/tty"}});
    struct PortCase {
        int number;
        const char* reason;
    };
    const PortCase ports[] = {
        {7, "/nonexistent/tty does not exist."},
        {199, "COM199 is not a known port."},
    };
    for (const PortCase& c : ports) {
        SCOPED_TRACE(c.reason);
        boxes_.clear();
        PortNumber = c.number;
        Click(dialog_->connectButton());
        ASSERT_EQ(boxes_.size(), 1u);
        const std::string twoLines =
            std::string("can not open the port,please config the serial port!\n") + c.reason;
        EXPECT_NE(boxes_[0].find(twoLines), std::string::npos) << boxes_[0];
        EXPECT_EQ(PortOpen.load(), 0);
        EXPECT_EQ(State(), kDisconnected);
    }

    // A boot loader that does not answer: the port stays open for the next try.
    PortNumber = 1;
    test::Control(*sim_, "silent on");
    Click(dialog_->connectButton());
    EXPECT_EQ(State(), kDisconnected);
    EXPECT_EQ(LampColour(), Lamp::kRed);
    EXPECT_TRUE(SerialPort::IsOpen());
    EXPECT_EQ(PortOpen.load(), 1);
    EXPECT_NE(Status().find("0 of 30 answer bytes came"), std::string::npos) << Status();
    test::Control(*sim_, "silent off");
    Click(dialog_->connectButton());
    EXPECT_EQ(State(), kConnected);

    // An erase that loses an answer can be started again.
    test::Control(*sim_, "fault drop 10");
    RunStep(dialog_->eraseButton());
    test::Control(*sim_, "fault drop 0");
    EXPECT_EQ(Status(), "Erase Flash Failure! Sector 0xC12000: 0 of 12 answer bytes came.");
    EXPECT_EQ(State(), kNeedsErase);
    RunStep(dialog_->eraseButton());
    EXPECT_EQ(State(), kErased);

    // Program without a file chosen, then with files that cannot be programmed: each is
    // reported, the image keeps its bytes and nothing is sent.
    Click(dialog_->programButton());
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_NE(boxes_[1].find("Plese Select Flash File!"), std::string::npos) << boxes_[1];

    const FirmwareImage source = Pattern(3);
    std::string text = test::HexTextOf(source, {{kRegion1Start, kRegion1Start + 64}});
    const std::size_t line3 = text.find('\n', text.find('\n') + 1) + 1;
    text[line3 + 9] = text[line3 + 9] == '0' ? '1' : '0';  // a data digit: the checksum is wrong
    const std::string corrupt = (dir_.path() / "corrupt.hex").string();
    test::WriteBytes(corrupt, text);
    const std::string gone = WriteHex("gone.hex", source, kRegion1Start, kRegion1End);
    const std::string nothing = (dir_.path() / "nothing.hex").string();
    test::WriteBytes(nothing, ":020000040000FA\n");
    const std::string folder = (dir_.path() / "folder.hex").string();
    std::filesystem::create_directory(folder);
    ChooseFile(corrupt);
    ChooseFile(nothing);
    dialog_->AddFile(QString::fromStdString(folder));  // the open-file dialog offers no folder
    ChooseFile(gone);
    std::filesystem::remove(gone);
    const std::string statusBefore = Status();

    struct Case {
        const char* what;
        int row;
        std::string reported;
    };
    const Case cases[] = {
        {"a record with a wrong checksum", 3, "corrupt.hex, line 3: the checksum"},
        {"a file with no byte for the flash", 2,
         nothing + " holds no byte for the flash an update programs"},
        {"a folder", 1, "Cannot open " + folder + ": Is a directory"},
        {"a file no longer there", 0, "Cannot open " + gone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes_.clear();
        SelectFile(c.row);
        Click(dialog_->programButton());
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_NE(boxes_[0].find(c.reported), std::string::npos) << boxes_[0];
        EXPECT_FALSE(dialog_->busy());
        EXPECT_EQ(dialog_->progressBar()->value(), 71) << "no block was sent";
        EXPECT_EQ(Status(), statusBefore);
        EXPECT_EQ(State(), kErased);
        EXPECT_TRUE(dialog_->loadedFiles().empty());
        EXPECT_EQ(dialog_->image(), FirmwareImage());
    }

    // Remove takes the selected path off the list and nothing else.
    SelectFile(0);
    Click(dialog_->removeButton());
    EXPECT_EQ(ListedFiles(), (std::vector<std::string>{folder, nothing, corrupt}));
    EXPECT_EQ(Status(), statusBefore);
    EXPECT_EQ(State(), kErased);

    // A reboot without its answer.
    test::Control(*sim_, "fault drop 1");
    Click(dialog_->rebootButton());
    test::Control(*sim_, "fault drop 0");
    EXPECT_EQ(Status(), "Reboot Failure! 0 of 12 answer bytes came.");
    EXPECT_EQ(State(), kNeedsErase);

    // The line dies (a device unplugged): the port is closed and only Connect is left.
    sim_.reset();
    Click(dialog_->rebootButton());
    EXPECT_EQ(Status(), "Reboot Failure! The port failed during the exchange.");
    EXPECT_EQ(State(), kDisconnected);
    EXPECT_EQ(LampColour(), Lamp::kRed);
    EXPECT_FALSE(SerialPort::IsOpen());
    EXPECT_EQ(PortOpen.load(), 0);
}

// Stopping a run would leave the converter half programmed in its boot loader, its failure
// shown in a window already gone: while a worker runs the window does not close.
TEST_F(FirmwareDialogTest, TheWindowDoesNotCloseWhileAWorkerRuns) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    const std::string path = WriteHex("fw.hex", Pattern(4), kRegion1Start, kFlashEnd);
    testing::BoxAnswers boxes = MessageBoxes();
    ASSERT_NO_FATAL_FAILURE(OpenDialog());
    Click(dialog_->connectButton());
    ChooseFile(path);
    RunStep(dialog_->eraseButton());
    SelectFile(0);
    Click(dialog_->programButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog_->progressBar()->value() >= 40; }, 60000));

    EXPECT_FALSE(dialog_->exitButton()->isEnabled());
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);  // stands for Exit
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_FALSE(dialog_->close());  // the window's close box
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_TRUE(dialog_->busy());
    EXPECT_TRUE(SerialPort::IsOpen());

    // The run goes on to its end (here a lost answer), shown in the window still open.
    test::Control(*sim_, "fault drop 20");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->busy(); }, 120000));
    test::Control(*sim_, "fault drop 0");
    EXPECT_NE(Status().find("Program Flash Failure! Block 0x"), std::string::npos) << Status();
    EXPECT_EQ(Status().find("Cancelled"), std::string::npos) << Status();
    EXPECT_EQ(State(), kNeedsErase);
    EXPECT_TRUE(dialog_->isVisible());

    EXPECT_TRUE(dialog_->close());
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_FALSE(SerialPort::IsOpen());
    EXPECT_EQ(PortOpen.load(), 0);
    EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace velmora
