// SPDX-License-Identifier: GPL-3.0-or-later
// The Flash Update dialog driven as the operator drives it, against the simulator's boot loader
// (answers without wire pacing): a whole update from two files confirmed by the converter
// coming back, files checked when they are opened, the progress shown, the question on leaving
// a converter in its boot loader, the address asked when no station is selected, the buttons a
// running worker takes away, answers that do not come, a line that dies, and closing the
// window under a running worker.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QInputDialog>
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
#include <regex>
#include <set>

#include "base/text.h"
#include "comm/modbus.h"
#include "comm/pty_pair.h"
#include "comm/serial_port.h"
#include "comm/usb_adapter.h"
#include "data/param_value.h"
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
constexpr Buttons kConnectedWithoutImage{false, true, false, false, true};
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
        SelectStation("1");
        SetPromptSink(&prompts_);
        PortNumber = 1;
        BaudRate = 9600;
        CharFormat = 0;
        PortOpen = 0;
    }
    void TearDown() override {
        dialog_.reset();
        SerialPort().Close();
        PortOpen = 0;
        BaudRate = 9600;
        ResponseDelayMs = 0;
        AppState::Get().SetSelected({});
        SetPromptSink(nullptr);
    }

    // The station selected in the tree when the dialog opens; no address: the tree's root.
    static void SelectStation(const std::string& address) {
        SelectedStation station;
        if (!address.empty()) {
            station.node = "Pump";
            station.table = "Pump";
            station.address = address;
        } else {
            station.table = "Slave";
        }
        AppState::Get().SetSelected(station);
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
        dialog_->SetRegion2AnswerWait(kLongWait);
        dialog_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
        // Whenever a worker runs, the buttons that use or close the line and the file buttons
        // are off; the status texts it shows are kept.
        QObject::connect(&watch_, &QTimer::timeout, [this] {
            if (!dialog_ || !dialog_->busy()) return;
            ++busySamples_;
            busyTexts_.insert(Status());
            const bool lineButtonsOff = State() == Buttons{} && !dialog_->exitButton()->isEnabled();
            const bool fileButtonsOff =
                !dialog_->openFileButton()->isEnabled() && !dialog_->removeButton()->isEnabled();
            if (!lineButtonsOff || !fileButtonsOff) ++busyViolations_;
        });
        watch_.start(2);
    }

    Buttons State() const {
        return {dialog_->connectButton()->isEnabled(), dialog_->disconnectButton()->isEnabled(),
                dialog_->eraseButton()->isEnabled(), dialog_->programButton()->isEnabled(),
                dialog_->rebootButton()->isEnabled()};
    }
    std::string Status() const { return dialog_->statusLine()->text().toStdString(); }
    // The status line at the dialog's size shows its whole text: wrapped, and tall enough for
    // all of its lines.
    void ExpectStatusReadable() const {
        QLabel* status = dialog_->statusLine();
        EXPECT_TRUE(status->wordWrap());
        const QRect room = status->contentsRect();
        const QRect wrapped = status->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000),
                                                                 Qt::TextWordWrap, status->text());
        EXPECT_LE(wrapped.width(), room.width()) << Status();
        EXPECT_LE(wrapped.height(), room.height()) << room.width() << " wide: " << Status();
        EXPECT_LE(status->heightForWidth(status->width()), status->height()) << Status();
    }
    // Row offset of the lit lamp: Lamp::kGreen when connected, Lamp::kRed otherwise.
    int LampColour() const {
        EXPECT_EQ(dialog_->lamp()->state(), Lamp::kLit);
        EXPECT_EQ(dialog_->lamp()->shapeOffset(), 0);
        return dialog_->lamp()->rowOffset();
    }
    int Bar() const { return dialog_->progressBar()->value(); }
    int BarEnd() const { return dialog_->progressBar()->maximum(); }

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
        WaitForWorker();
    }
    void WaitForWorker() {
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
    // How often the simulator's boot loader checked a CRC at a reboot.
    int Reboots() {
        sim_->Command("stats");  // the simulator has taken every frame sent so far
        const std::string log = test::ReadBytes(log_);
        int n = 0;
        for (std::size_t at = log.find("velmora-sim: crc "); at != std::string::npos;
             at = log.find("velmora-sim: crc ", at + 1))
            ++n;
        return n;
    }
    std::string ConverterVersion() {
        return VersionText(std::to_string(test::SimRegister(*sim_, "0x0D11")));
    }

    // Presses OK in every message box and keeps its text; answers the question on leaving a
    // converter in its boot loader with `heldAnswer_` (Escape when it is empty, Return for
    // "\n").
    testing::BoxAnswers Boxes() {
        return testing::BoxAnswers([this](QWidget* window) {
            auto* question = qobject_cast<QMessageBox*>(window);
            if (question && question->text().startsWith(FirmwareDialog::kHeldText)) {
                questions_.push_back(testing::WindowText(window));
                if (heldAnswer_.isEmpty())
                    QTest::keyClick(question, Qt::Key_Escape);
                else if (heldAnswer_ == "\n")
                    QTest::keyClick(question, Qt::Key_Return);
                else
                    EXPECT_TRUE(testing::PressButton(question, heldAnswer_))
                        << heldAnswer_.toStdString();
                return;
            }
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
    std::vector<std::string> questions_;
    QString heldAnswer_;
    QTimer watch_;
    int busySamples_ = 0;
    int busyViolations_ = 0;
    std::set<std::string> busyTexts_;
};

TEST_F(FirmwareDialogTest, AnUpdateFromTwoFilesIsConfirmedByTheConverterComingBack) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    // Two files that overlap in bank 0xC1: the one opened later wins there. a.hex carries the
    // sector at 0xC0F000, which is never programmed, and b.hex the CRC block, which every run
    // fills afresh: their 4096 and 128 bytes are ignored.
    const FirmwareImage a = Pattern(1);
    const FirmwareImage b = Pattern(2);
    const std::string pathA = WriteHex("a.hex", a, kRegion1Start, 0xC20000);
    const std::string pathB = WriteHex("b.hex", b, 0xC1F000, kFlashEnd);
    testing::BoxAnswers boxes = Boxes();
    ASSERT_NO_FATAL_FAILURE(OpenDialog());

    EXPECT_EQ(dialog_->windowTitle(), "Flash Update");
    EXPECT_EQ(State(), kDisconnected);
    EXPECT_TRUE(dialog_->exitButton()->isEnabled());
    EXPECT_EQ(LampColour(), Lamp::kRed);
    EXPECT_EQ(Bar(), 0);
    EXPECT_EQ(dialog_->station().address, 1);

    Click(dialog_->connectButton());
    EXPECT_EQ(State(), kConnectedWithoutImage);
    EXPECT_EQ(LampColour(), Lamp::kGreen);

    const std::string opening = Status();
    ChooseFile("");  // cancelled: nothing changes
    EXPECT_TRUE(ListedFiles().empty());
    EXPECT_EQ(Status(), opening);
    ChooseFile(pathA);
    EXPECT_EQ(Status(),
              "Open File Successfull! Image of a.hex: 4096 bytes outside the flash an update "
              "programs are ignored.");
    EXPECT_EQ(State(), kConnected);
    ChooseFile(pathB);
    EXPECT_EQ(ListedFiles(), (std::vector<std::string>{pathB, pathA}));  // the newest on top
    EXPECT_EQ(Status(),
              "Open File Successfull! Image of a.hex, b.hex: 4224 bytes outside the flash an "
              "update programs are ignored.");
    EXPECT_EQ(dialog_->loadedFiles(), (std::vector<std::string>{"a.hex", "b.hex"}));

    RunStep(dialog_->eraseButton());
    EXPECT_EQ(Status(), "Erase Flash Successfully!");
    EXPECT_EQ(State(), kErased);
    EXPECT_EQ(BarEnd(), 71);
    EXPECT_EQ(Bar(), 71);
    EXPECT_TRUE(dialog_->converterHeld());

    // A lost answer in region 1 ends the run with the block named.
    test::Control(*sim_, "fault drop 100");
    Click(dialog_->programButton());
    EXPECT_EQ(Status(), "Programing Flash...");
    EXPECT_EQ(Bar(), 0);
    EXPECT_EQ(BarEnd(), 2272);
    WaitForWorker();
    test::Control(*sim_, "fault drop 0");
    EXPECT_EQ(Status(), "Program Flash Failure! Block 0xC0B180: 0 of 12 answer bytes came.");
    EXPECT_EQ(Bar(), 99);
    EXPECT_EQ(State(), kNeedsErase);

    // Nothing of the failed run is left when the next step starts.
    Click(dialog_->eraseButton());
    EXPECT_EQ(Status(), "Erasing Flash...");
    EXPECT_EQ(Bar(), 0);
    EXPECT_EQ(BarEnd(), 71);
    WaitForWorker();
    EXPECT_EQ(State(), kErased);

    // A lost answer in region 2 (block 2000 of the run) is counted and the run goes on.
    test::Control(*sim_, "fault drop 2000");
    Click(dialog_->programButton());
    EXPECT_EQ(Status(), "Programing Flash...");
    EXPECT_EQ(Bar(), 0);
    WaitForWorker();
    test::Control(*sim_, "fault drop 0");
    EXPECT_EQ(Status(),
              "Program Flash done, but 1 of 2048 blocks of region 2 went unanswered: the "
              "converter coming back after Reboot tells whether the update took.");
    ExpectStatusReadable();
    EXPECT_EQ(Bar(), 2272);
    EXPECT_EQ(State(), kProgrammed);

    // The bar moved in both steps, and the status line told how far.
    const std::regex erasing("Erasing sector ([0-9]+) of 71");
    const std::regex programming(
        "Programming block ([0-9]+) of 2272 \\(([0-9]+) %\\), about [0-9]+ s left");
    int erasingSeen = 0, programmingSeen = 0;
    for (const std::string& text : busyTexts_) {
        std::smatch m;
        if (std::regex_match(text, m, erasing)) ++erasingSeen;
        if (std::regex_match(text, m, programming)) {
            ++programmingSeen;
            EXPECT_EQ(std::stoi(m[2]), std::stoi(m[1]) * 100 / 2272) << text;
        }
    }
    EXPECT_GT(erasingSeen, 1);
    EXPECT_GT(programmingSeen, 10);

    // Reboot: the converter is looked for at the station's address and line settings.
    Click(dialog_->rebootButton());
    EXPECT_EQ(Status(), "Rebooted; looking for the converter at address 1, 9600 bit/s, N,8,1...");
    EXPECT_TRUE(dialog_->converterHeld());  // until it answers
    WaitForWorker();
    EXPECT_FALSE(dialog_->converterHeld());
    EXPECT_EQ(Status(), "The converter answers again with firmware " + ConverterVersion() + ".");
    EXPECT_EQ(LampColour(), Lamp::kGreen);
    EXPECT_EQ(State(), kDisconnected);
    const std::string log = test::ReadBytes(log_);
    EXPECT_NE(log.find("crc ok"), std::string::npos) << log;
    EXPECT_EQ(log.find("while the boot loader has the line"), std::string::npos) << log;
    // The look closed the port.
    EXPECT_FALSE(SerialPort::IsOpen());
    EXPECT_EQ(PortOpen.load(), 0);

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

    // The simulator started anew (an adapter replugged): Connect opens the new line.
    sim_.reset();
    ASSERT_NO_FATAL_FAILURE(StartSim());
    Click(dialog_->connectButton());
    EXPECT_EQ(State(), kConnected) << Status();
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
    Click(dialog_->disconnectButton());
    EXPECT_EQ(State(), kDisconnected);
    EXPECT_EQ(LampColour(), Lamp::kRed);
    EXPECT_FALSE(SerialPort::IsOpen());

    // Rebooted, the converter is not held: Exit asks nothing.
    Click(dialog_->exitButton());
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_TRUE(questions_.empty());
    EXPECT_FALSE(SerialPort::IsOpen());
    EXPECT_EQ(PortOpen.load(), 0);
}

// Nothing is erased before the image is known to be good: each file is checked when it is
// opened, and Erase and Program wait for an image of both regions.
TEST_F(FirmwareDialogTest, FilesAreCheckedWhenOpenedAndTheImageNeedsBothRegions) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    testing::BoxAnswers boxes = Boxes();
    ASSERT_NO_FATAL_FAILURE(OpenDialog());
    Click(dialog_->connectButton());
    ASSERT_EQ(State(), kConnectedWithoutImage);

    const FirmwareImage source = Pattern(3);
    std::string text = test::HexTextOf(source, {{kRegion1Start, kRegion1Start + 64}});
    const std::size_t line3 = text.find('\n', text.find('\n') + 1) + 1;
    text[line3 + 9] = text[line3 + 9] == '0' ? '1' : '0';  // a data digit: the checksum is wrong
    const std::string corrupt = (dir_.path() / "corrupt.hex").string();
    test::WriteBytes(corrupt, text);
    const std::string nothing = (dir_.path() / "nothing.hex").string();
    test::WriteBytes(nothing, ":020000040000FA\n");
    const std::string folder = (dir_.path() / "folder.hex").string();
    std::filesystem::create_directory(folder);
    const std::string gone = (dir_.path() / "gone.hex").string();
    const std::string huge = (dir_.path() / "huge.hex").string();
    test::WriteBytes(huge, "");
    std::filesystem::resize_file(huge, kMaxHexFileBytes + 1);
    const std::string statusBefore = Status();

    struct Refused {
        const char* what;
        std::string path;
        std::string reported;
    };
    const Refused refused[] = {
        {"a record with a wrong checksum", corrupt, "corrupt.hex, line 3: the checksum"},
        {"a file with no byte for the flash", nothing,
         nothing + " holds no byte for the flash an update programs"},
        {"a folder", folder, "Cannot open " + folder + ": Is a directory"},
        {"a file no longer there", gone, "Cannot open " + gone},
        {"a file over 16 MiB", huge, huge + " is 16777217 bytes long"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        boxes_.clear();
        // The open-file dialog offers neither folders nor files that are gone.
        dialog_->AddFile(QString::fromStdString(c.path));
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_NE(boxes_[0].find(c.reported), std::string::npos) << boxes_[0];
        EXPECT_TRUE(ListedFiles().empty());
        EXPECT_EQ(Status(), statusBefore);
        EXPECT_EQ(State(), kConnectedWithoutImage);
    }

    // Region 1 alone is not enough; region 2 with four bytes beyond the flash makes it whole.
    const std::string r1 = WriteHex("r1.hex", source, kRegion1Start, kRegion1End);
    const std::string r2 = (dir_.path() / "r2.hex").string();
    test::WriteBytes(r2, test::HexTextOf(source, {{kRegion2Start, 0xC10100}}) +
                             test::BankRecord(0xC7) + "\n" +
                             test::HexRecord(test::kHexData, 0, {1, 2, 3, 4}) + "\n");
    ChooseFile(r1);
    EXPECT_EQ(Status(),
              "Open File Successfull! Image of r1.hex: 0 bytes outside the flash an update "
              "programs are ignored. The image holds no byte for region 2 (0xC10000 to "
              "0xC4FF7F): programmed, that region would be filled with zeros. Erase and Program "
              "wait for a file that brings it.");
    ExpectStatusReadable();
    EXPECT_FALSE(dialog_->imageReady());
    EXPECT_EQ(State(), kConnectedWithoutImage);
    ChooseFile(r2);
    EXPECT_EQ(Status(),
              "Open File Successfull! Image of r1.hex, r2.hex: 4 bytes outside the flash an "
              "update programs are ignored.");
    EXPECT_TRUE(dialog_->imageReady());
    EXPECT_EQ(State(), kConnected);

    // Remove loads the image again from the files left.
    SelectFile(1);  // r1.hex
    Click(dialog_->removeButton());
    EXPECT_EQ(ListedFiles(), (std::vector<std::string>{r2}));
    EXPECT_EQ(dialog_->loadedFiles(), (std::vector<std::string>{"r2.hex"}));
    EXPECT_EQ(dialog_->image().At(kRegion1Start), 0);
    EXPECT_EQ(dialog_->image().At(kRegion2Start), source.At(kRegion2Start));
    EXPECT_NE(Status().find("The image holds no byte for region 1"), std::string::npos) << Status();
    EXPECT_EQ(State(), kConnectedWithoutImage);

    // A listed file that went away since it was opened: the image is not ready.
    ChooseFile(r1);
    EXPECT_EQ(State(), kConnected);
    const std::string r3 = WriteHex("r3.hex", source, kRegion2Start, kRegion2Start + 16);
    ChooseFile(r3);
    std::filesystem::remove(r2);
    SelectFile(0);  // r3.hex
    Click(dialog_->removeButton());
    EXPECT_EQ(Status().rfind("Cannot open " + r2, 0), 0u) << Status();
    EXPECT_FALSE(dialog_->imageReady());
    EXPECT_EQ(State(), kConnectedWithoutImage);

    SelectFile(0);
    Click(dialog_->removeButton());
    SelectFile(0);
    Click(dialog_->removeButton());
    EXPECT_TRUE(ListedFiles().empty());
    EXPECT_EQ(Status(), "No file listed: Erase and Program wait for the HEX files.");
    EXPECT_EQ(dialog_->image(), FirmwareImage());
    EXPECT_EQ(Reboots(), 0);
}

// Leaving by Exit, Escape or the close box while the converter is held by its boot loader asks
// first; Cancel is the default and keeps the dialog. Reboot now closes it only when the
// converter answers again: after an Erase without a Program it stays in its boot loader, the
// question says so, and the dialog stays open with the reason and asks again.
TEST_F(FirmwareDialogTest, LeavingAConverterInItsBootLoaderAsksFirst) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    const std::string path = WriteHex("fw.hex", Pattern(5), kRegion1Start, kFlashEnd);
    testing::BoxAnswers boxes = Boxes();
    struct Case {
        const char* how;
        bool programmed;  // Program finished after the Erase
        QString answer;   // empty: Escape; "\n": Return, the default
        bool closes;
        int reboots;  // reboot frames sent by the answer
    };
    const Case cases[] = {
        {"exit", false, "", false, 0},
        {"exit", false, "\n", false, 0},
        {"exit", false, "Cancel", false, 0},
        {"escape", false, "Exit anyway", true, 0},
        {"close box", false, "Reboot now", false, 1},
        {"exit", true, "Reboot now", true, 1},
    };
    const std::string held =
        std::string(kAppTitle) +
        "|The converter stays in its boot loader and will not run until it is rebooted.";
    const std::string notProgrammed =
        "\nNo Program has finished since the last Erase: a reboot will not start the converter, "
        "its boot loader keeps it.";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + ", " + c.answer.toStdString() +
                     (c.programmed ? ", programmed" : ""));
        ASSERT_NO_FATAL_FAILURE(OpenDialog());
        // A programmed converter comes back at once; an erased one is not waited for long.
        if (!c.programmed) dialog_->SetConfirmLimit(std::chrono::seconds(1));
        Click(dialog_->connectButton());
        ChooseFile(path);
        EXPECT_FALSE(dialog_->converterHeld());
        RunStep(dialog_->eraseButton());
        EXPECT_TRUE(dialog_->converterHeld());
        if (c.programmed) RunStep(dialog_->programButton());
        const int rebootsBefore = Reboots();

        questions_.clear();
        heldAnswer_ = c.answer;
        if (std::string(c.how) == "exit")
            Click(dialog_->exitButton());
        else if (std::string(c.how) == "escape")
            QTest::keyClick(dialog_.get(), Qt::Key_Escape);
        else
            dialog_->close();
        ASSERT_EQ(questions_.size(), 1u);
        EXPECT_EQ(questions_[0], held + (c.programmed ? "" : notProgrammed));
        WaitForWorker();  // the look for the converter after Reboot now
        EXPECT_EQ(dialog_->isVisible(), !c.closes);
        EXPECT_EQ(Reboots() - rebootsBefore, c.reboots);
        if (c.closes) {
            EXPECT_EQ(dialog_->converterHeld(), c.reboots == 0);
            EXPECT_FALSE(SerialPort::IsOpen());
        } else if (c.reboots == 0) {
            EXPECT_TRUE(dialog_->converterHeld());
            EXPECT_EQ(State(), kErased);
            EXPECT_TRUE(SerialPort::IsOpen());
        } else {
            // Not found: still held, the reason shown, and leaving asks again.
            EXPECT_TRUE(dialog_->converterHeld());
            EXPECT_NE(Status().find("The converter did not answer within 1 s"), std::string::npos)
                << Status();
            EXPECT_EQ(State(), kDisconnected);
            EXPECT_FALSE(SerialPort::IsOpen());
            heldAnswer_ = "Exit anyway";
            Click(dialog_->exitButton());
            EXPECT_EQ(questions_.size(), 2u);
            EXPECT_FALSE(dialog_->isVisible());
        }
        dialog_.reset();
        SerialPort().Close();
        PortOpen = 0;
    }
    EXPECT_TRUE(boxes_.empty());
}

// The converter is looked for after its reboot at the station selected when the dialog opened;
// with none selected the address is asked before the reboot frame goes out.
TEST_F(FirmwareDialogTest, TheConverterIsLookedForAtTheSelectedStation) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    testing::BoxAnswers boxes = Boxes();
    const std::string path = WriteHex("fw.hex", Pattern(6), kRegion1Start, kFlashEnd);

    // A station at an address the converter does not have: not confirmed, the lamp red.
    SelectStation("9");
    ASSERT_NO_FATAL_FAILURE(OpenDialog());
    dialog_->SetConfirmLimit(std::chrono::seconds(1));
    Click(dialog_->connectButton());
    RunStep(dialog_->rebootButton());
    EXPECT_EQ(Status(),
              "The converter did not answer within 1 s at address 9, 9600 bit/s, N,8,1. Check "
              "that these are the converter's address and line settings, and the cable. A "
              "converter that stays silent may still be in its boot loader: Connect, Erase, "
              "Program and Reboot again.");
    ExpectStatusReadable();
    EXPECT_EQ(LampColour(), Lamp::kRed);
    EXPECT_EQ(Reboots(), 1);
    dialog_.reset();

    // No station selected: the address is asked; cancelling it sends nothing.
    SelectStation("");
    ASSERT_NO_FATAL_FAILURE(OpenDialog());
    EXPECT_EQ(dialog_->station().address, 0);
    Click(dialog_->connectButton());
    ChooseFile(path);
    RunStep(dialog_->eraseButton());
    RunStep(dialog_->programButton());
    const std::string programmed = Status();
    QString asked;
    WhenModal<QInputDialog>([&](QInputDialog* input) {
        asked = input->labelText();
        input->reject();
    });
    Click(dialog_->rebootButton());
    EXPECT_EQ(asked.toStdString(),
              "No station is selected. Address of the converter to look for after the reboot:");
    EXPECT_EQ(Status(), programmed);
    EXPECT_EQ(State(), kProgrammed);
    EXPECT_EQ(Reboots(), 1);

    WhenModal<QInputDialog>([&](QInputDialog* input) {
        input->setIntValue(1);
        input->accept();
    });
    Click(dialog_->rebootButton());
    WaitForWorker();
    EXPECT_EQ(Reboots(), 2);
    EXPECT_EQ(Status(), "The converter answers again with firmware " + ConverterVersion() + ".");
    EXPECT_EQ(LampColour(), Lamp::kGreen);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(FirmwareDialogTest, WhatFailsIsShownAndLeavesTheButtonsOfItsRow) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    testing::BoxAnswers boxes = Boxes();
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
    dialog_->SetAnswerWait(std::chrono::milliseconds(50));
    Click(dialog_->connectButton());
    dialog_->SetAnswerWait(kLongWait);
    EXPECT_EQ(State(), kDisconnected);
    EXPECT_EQ(LampColour(), Lamp::kRed);
    EXPECT_TRUE(SerialPort::IsOpen());
    EXPECT_EQ(PortOpen.load(), 1);
    EXPECT_NE(Status().find("(3 tries): 0 of 30 answer bytes came"), std::string::npos) << Status();
    test::Control(*sim_, "silent off");
    Click(dialog_->connectButton());
    EXPECT_EQ(State(), kConnectedWithoutImage);
    ChooseFile(WriteHex("fw.hex", Pattern(7), kRegion1Start, kFlashEnd));
    EXPECT_EQ(State(), kConnected);

    // An erase that loses an answer can be started again.
    test::Control(*sim_, "fault drop 10");
    RunStep(dialog_->eraseButton());
    test::Control(*sim_, "fault drop 0");
    EXPECT_EQ(Status(), "Erase Flash Failure! Sector 0xC12000: 0 of 12 answer bytes came.");
    EXPECT_EQ(State(), kNeedsErase);
    RunStep(dialog_->eraseButton());
    EXPECT_EQ(State(), kErased);

    // A reboot without its answer.
    test::Control(*sim_, "fault drop 1");
    Click(dialog_->rebootButton());
    test::Control(*sim_, "fault drop 0");
    EXPECT_EQ(Status(), "Reboot Failure! 0 of 12 answer bytes came.");
    EXPECT_EQ(State(), kNeedsErase);
    EXPECT_FALSE(dialog_->busy());
    EXPECT_TRUE(dialog_->converterHeld());

    // The line dies (a device unplugged): the port is closed and only Connect is left.
    const std::string device = sim_->slavePath();
    sim_.reset();
    Click(dialog_->rebootButton());
    EXPECT_EQ(Status(), "Reboot Failure! The serial adapter COM1 (" + device + ") was removed.");
    EXPECT_EQ(SerialPort::TakeLineFailureNotice(), "") << "the status line told it";
    EXPECT_EQ(State(), kDisconnected);
    EXPECT_EQ(LampColour(), Lamp::kRed);
    EXPECT_FALSE(SerialPort::IsOpen());
    EXPECT_EQ(PortOpen.load(), 0);
    // The converter is still held; asked, the operator leaves it.
    heldAnswer_ = "Exit anyway";
    Click(dialog_->exitButton());
    EXPECT_EQ(questions_.size(), 1u);
    EXPECT_FALSE(dialog_->isVisible());
}

// Stopping a run would leave the converter half programmed in its boot loader, its failure
// shown in a window already gone: while a worker runs the window does not close.
TEST_F(FirmwareDialogTest, TheWindowDoesNotCloseWhileAWorkerRuns) {
    ASSERT_NO_FATAL_FAILURE(StartSim());
    const std::string path = WriteHex("fw.hex", Pattern(4), kRegion1Start, kFlashEnd);
    testing::BoxAnswers boxes = Boxes();
    ASSERT_NO_FATAL_FAILURE(OpenDialog());
    Click(dialog_->connectButton());
    ChooseFile(path);
    RunStep(dialog_->eraseButton());
    // The run ends on a lost answer in region 1 (block 200 of 224), armed before it starts.
    test::Control(*sim_, "fault drop 200");
    Click(dialog_->programButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar() >= 20; }, 60000));

    EXPECT_FALSE(dialog_->exitButton()->isEnabled());
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);  // stands for Exit
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_FALSE(dialog_->close());  // the window's close box
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_TRUE(dialog_->busy());
    EXPECT_TRUE(SerialPort::IsOpen());
    EXPECT_TRUE(questions_.empty());

    // The run goes on to its end, shown in the window still open.
    WaitForWorker();
    test::Control(*sim_, "fault drop 0");
    EXPECT_NE(Status().find("Program Flash Failure! Block 0xC0"), std::string::npos) << Status();
    EXPECT_EQ(Status().find("Cancelled"), std::string::npos) << Status();
    EXPECT_EQ(State(), kNeedsErase);
    EXPECT_TRUE(dialog_->isVisible());

    heldAnswer_ = "Exit anyway";
    EXPECT_TRUE(dialog_->close());
    EXPECT_EQ(questions_.size(), 1u);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_FALSE(SerialPort::IsOpen());
    EXPECT_EQ(PortOpen.load(), 0);
    EXPECT_TRUE(boxes_.empty());
}

// The dialog names the port it will use as the line settings dialog lists it: a USB adapter by
// its device and its stable name.
TEST_F(FirmwareDialogTest, ThePortIsShownByItsDeviceAndItsStableName) {
    test::PtyPair adapter;
    ASSERT_TRUE(adapter.ok());
    const AdapterPaths saved = CurrentAdapterPaths();
    const std::filesystem::path byId = dir_.path() / "by-id";
    std::filesystem::create_directories(byId);
    std::filesystem::create_symlink(adapter.slavePath(), byId / "usb-Maker_RS485-if00-port0");
    SetAdapterPaths({saved.sysRoot, byId.string()});
    test::WritePortMap(paths_.portsFile,
                       {{1, "/dev/velmora-no-such-tty"}, {3, adapter.slavePath()}});
    PortNumber = 3;
    FirmwareDialog dialog;
    EXPECT_EQ(dialog.portLabel()->text().toStdString(),
              "COM3  (" + adapter.slavePath() + ", usb-Maker_RS485-if00-port0)");
    SetAdapterPaths(saved);
}

}  // namespace
}  // namespace velmora
