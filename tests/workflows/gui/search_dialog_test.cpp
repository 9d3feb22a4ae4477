// SPDX-License-Identifier: GPL-3.0-or-later
// The device search dialog (113) against simulators on mapped ports: what it shows per attempt,
// what it stores when it finds a converter, the box of each failed search, and Cancel.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <map>
#include <sstream>

#include "comm/com_settings.h"
#include "support/line_fixture.h"
#include "workflows/SearchDialog.h"

namespace velmora {
namespace {

class SearchDialogTest : public test::LineFixture {
  protected:
    void Store(int port, int baudIndex, int format) {
        ASSERT_TRUE(WriteComOption(*user_, {port, baudIndex, format}).ok());
    }
    ComOption Stored() {
        Result<ComOption> o = ReadComOption(*user_);
        EXPECT_TRUE(o.ok()) << o.error();
        return o.ok() ? *o : ComOption{-1, -1, -1};
    }
    // Runs the dialog; `whileOpen` is called on every attempt shown, with the dialog.
    int Run(SearchDialog& dialog, std::function<void(SearchDialog&)> whileOpen = {}) {
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!dialog.isVisible()) return;
            labels_.push_back((dialog.portLabel()->text() + dialog.baudLabel()->text() +
                               dialog.formatLabel()->text())
                                  .toStdString());
            if (whileOpen) whileOpen(dialog);
        });
        watch.start(1);
        const int result = dialog.exec();
        EXPECT_FALSE(SerialPort::IsOpen()) << "every search ends with the port closed";
        EXPECT_EQ(PortOpen.load(), 0);
        return result;
    }
    std::vector<std::string> labels_;
};

TEST_F(SearchDialogTest, AConverterFoundIsShownStoredAndRecorded) {
    // Odd parity: a pseudo-terminal cannot tell even parity from none.
    auto sim = StartSim({"--baud", "19200", "--format", "2", "--model", "440"});
    ASSERT_TRUE(sim);
    MapPorts({{1, sim->slavePath()}, {2, "/nonexistent/tty"}});
    Store(1, 0, 0);

    SearchDialog dialog(*user_, {"COM1", "COM2"});
    EXPECT_EQ(dialog.windowTitle(), "Connecting...");
    QString foundWhileOpen;  // the find stays on show for a moment, not only after the close
    ASSERT_EQ(Run(dialog,
                  [&](SearchDialog& d) {
                      if (!d.foundLabel()->text().isEmpty())
                          foundWhileOpen = d.foundLabel()->text();
                  }),
              QDialog::Accepted);
    EXPECT_EQ(foundWhileOpen, dialog.foundLabel()->text());

    // The stored settings first, then 9600 with the four formats, then 19200 with 8N1, 8E1 and
    // 8O1: the eighth attempt of the 13 + 12 at each address of the two ports.
    EXPECT_EQ(dialog.progressBar()->maximum(), 247 * (13 + 12));
    EXPECT_EQ(dialog.progressBar()->value(), 8);
    EXPECT_EQ(dialog.progressBar()->text(), "Attempt 8 of 6175");
    EXPECT_EQ(dialog.addressLabel()->text(), "address 1");
    EXPECT_EQ(dialog.foundLabel()->text().toStdString(),
              "Found at COM1, 19200, Odd(O,8,1), address 1: " + *PowerOfModelCode(440) + ", " +
                  versions_.front());
    EXPECT_EQ(dialog.portLabel()->text(), "COM1:");
    EXPECT_EQ(dialog.baudLabel()->text(), "19200,");
    EXPECT_EQ(dialog.formatLabel()->text(), "Odd(O,8,1)");
    ASSERT_FALSE(labels_.empty());
    EXPECT_EQ(labels_.front(), "COM1:9600,None(N,8,1)");

    ComOption stored = Stored();
    EXPECT_EQ(stored.interfaceNumber, 1);
    EXPECT_EQ(stored.baudIndex, 1);
    EXPECT_EQ(stored.format, 2);
    EXPECT_EQ(PortNumber.load(), 1);
    EXPECT_EQ(BaudRate.load(), 19200);
    EXPECT_EQ(CharFormat.load(), 2);
    ConnectedConverter c = AppState::Get().Connected();
    EXPECT_EQ(c.foundAddress, 1);
    EXPECT_EQ(c.power, *PowerOfModelCode(440));
    EXPECT_EQ(c.version, versions_.front());
    EXPECT_TRUE(prompt_.errors().empty());
}

TEST_F(SearchDialogTest, AFailedSearchShowsItsBoxAndStoresNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> control;  // for the simulator; none: no port can be opened
        const char* box;
    };
    const Case cases[] = {
        {"no port to search", {}, "No device found."},
        {"an unknown model code", {"model 999"}, "Can't recognise the connected device."},
        {"a firmware version not in the list",
         {"set 0x0D11 999"},
         "The firmware version is not supported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<test::SimProcess> sim;
        if (c.control.empty()) {
            MapPorts({{1, "/nonexistent/tty"}});
        } else {
            sim = StartSim({});
            ASSERT_TRUE(sim);
            for (const std::string& line : c.control)
                Control(*sim, line);
            MapPorts({{1, sim->slavePath()}});
        }
        Store(1, 0, 0);
        AppState::Get().SetConnected({});
        const std::size_t boxesBefore = prompt_.errors().size();

        SearchDialog dialog(*user_, {"COM1"});
        EXPECT_EQ(Run(dialog), QDialog::Rejected);
        std::vector<std::string> errors = prompt_.errors();
        ASSERT_EQ(errors.size(), boxesBefore + 1);
        EXPECT_EQ(errors.back(), c.box);
        ComOption stored = Stored();
        EXPECT_EQ(stored.interfaceNumber, 1);
        EXPECT_EQ(stored.baudIndex, 0);
        EXPECT_EQ(stored.format, 0);
        EXPECT_EQ(AppState::Get().Connected().foundAddress, 0);
    }
}

TEST_F(SearchDialogTest, CancelClosesAtOnceAndTheWorkerStopsAfterItsAttempt) {
    auto sim = StartSim({"--address", "200"});
    ASSERT_TRUE(sim);
    MapPorts({{1, sim->slavePath()}});
    Store(1, 0, 0);

    // The echoes the simulator has heard, for it or another address: it counts them as they
    // come, where the window may lag behind the worker on a loaded machine.
    auto heard = [&sim] {
        std::istringstream stats(sim->Command("stats"));
        std::map<std::string, long> count;
        std::string word;
        long n = 0;
        stats >> word;  // "ok"
        while (stats >> word >> n)
            count[word] = n;
        return count["requests"] + count["other-station"];
    };
    SearchDialog dialog(*user_, {"COM1"});
    long heardAtCancel = -1;
    const int result = Run(dialog, [&](SearchDialog& d) {
        if (heardAtCancel < 0 && d.progressBar()->value() >= 3) {
            heardAtCancel = heard();
            QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
            EXPECT_FALSE(d.isVisible());
        }
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(dialog.outcome().result, SearchResult::Cancelled);
    // The worker finished the echo under way and sent no other.
    ASSERT_GE(heardAtCancel, 3);
    EXPECT_LE(heard(), heardAtCancel + 1);
    EXPECT_TRUE(prompt_.errors().empty());
    ComOption stored = Stored();
    EXPECT_EQ(stored.interfaceNumber, 1);
    EXPECT_EQ(stored.baudIndex, 0);
    EXPECT_EQ(stored.format, 0);
    EXPECT_EQ(AppState::Get().Connected().foundAddress, 0);
}

}  // namespace
}  // namespace velmora
