// SPDX-License-Identifier: GPL-3.0-or-later
// A main window on databases of the test's own: a temporary program directory with copies of
// the shipped databases and module file, opened as the program opens them, a registry on them
// and the frame showing it. Shared by the frame and the station view tests.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/StationView.h"
#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "program/app_state.h"
#include "program/databases.h"
#include "program/shared_flags.h"
#include "stations/StationTree.h"
#include "stations/station_registry.h"
#include "support/files.h"
#include "support/gui/box_answers.h"
#include "widgets/GuiPromptSink.h"

namespace velmora::testing {

namespace fs = std::filesystem;

inline void ResetSharedFlags() {
    NetworkConnected = false;
    StationOnline = false;
    StationConfirmed = false;
    ConverterRunning = false;
    StatusPageActive = false;
    StatusPageShown = false;
    ParameterPageShown = false;
    StationSelectionChanged = false;
    StatusPageMonitoring = false;
    TransferRunning = false;
}

// Presses the button of a box whose text is `caption` ("&Yes", "Yes", "OK" ...), or closes it.
inline void Press(QWidget* box, const QString& caption) {
    if (!PressButton(box, caption)) box->close();
}

class MainWindowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(home_.empty());
        test::CopyShippedProgramData(home_);
        paths_ = MakePaths(home_.string());
        AppState::Get().SetPaths(paths_);
        AppState::Get().SetLanguageFile("");  // the built-in English texts
        ResetSharedFlags();
        // The line an earlier test lost (its simulator gone first) is no news to this window.
        (void)SerialPort::TakeLineFailureNotice();
        Status opened = OpenDatabases(paths_);
        ASSERT_TRUE(opened.ok()) << opened.error();
    }
    void TearDown() override {
        SetPromptSink(nullptr);
        prompts_.reset();
        mainWindow_.reset();
        registry_.reset();
        CloseDatabases();
        ResetSharedFlags();
        AppState::Get().SetLanguageFile("");
    }

    // A station made the way Add Slave makes it, before the window opens.
    void AddStation(const std::string& name, const std::string& version, const std::string& address,
                    const std::string& comment = "",
                    const std::string& power = "three phase_4.0kW") {
        StationRegistry registry(UserDb(), DefaultDb());
        Status added =
            registry.AddStation({name, version, power, address, comment, {}, std::nullopt});
        ASSERT_TRUE(added.ok()) << added.error();
    }

    void OpenMainWindow() {
        registry_ = std::make_unique<StationRegistry>(UserDb(), DefaultDb());
        mainWindow_ = std::make_unique<MainWindow>();
        prompts_ = std::make_unique<GuiPromptSink>(mainWindow_.get());
        SetPromptSink(prompts_.get());
        mainWindow_->SetRegistry(registry_.get());
        mainWindow_->resize(1200, 800);
        mainWindow_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mainWindow_.get()));
        Settle();
    }

    // Used where something must not happen: waits until every periodic timer of the windows
    // (timer 5, 100 ms; timer 1, 10 ms) has ticked twice more, so that the window has processed
    // everything that came before, however late a loaded machine runs them.
    static void Settle() {
        std::vector<int> ticks;
        std::vector<QMetaObject::Connection> counting;
        for (QWidget* window : QApplication::topLevelWidgets())
            for (QTimer* timer : window->findChildren<QTimer*>())
                if (timer->isActive() && !timer->isSingleShot() && timer->interval() <= 100)
                    ticks.push_back(0);
        std::size_t next = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            for (QTimer* timer : window->findChildren<QTimer*>())
                if (timer->isActive() && !timer->isSingleShot() && timer->interval() <= 100) {
                    int* count = &ticks[next++];
                    counting.push_back(
                        QObject::connect(timer, &QTimer::timeout, [count] { ++*count; }));
                }
        QTest::qWait(250);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return std::all_of(ticks.begin(), ticks.end(), [](int n) { return n >= 2; }); },
            5000))
            << "the window's timers did not tick";
        for (const QMetaObject::Connection& c : counting)
            QObject::disconnect(c);
    }
    // Waits for something the timers bring about; a loaded machine may delay their ticks.
    static bool Eventually(const std::function<bool()>& done) {
        return QTest::qWaitFor(done, 5000);
    }

    StationTree* tree() const { return mainWindow_->stationTree(); }
    StationView* view() const { return mainWindow_->stationView(); }

    QTreeWidgetItem* StationItem(const QString& name) const {
        for (QTreeWidgetItem* item : tree()->stationItems())
            if (item->text(0) == name) return item;
        return nullptr;
    }
    // Selects an item and waits until the right-hand view has followed.
    void Select(QTreeWidgetItem* item) {
        ASSERT_NE(item, nullptr);
        tree()->setCurrentItem(item);
        const bool root = item == tree()->root();
        const QString title = root ? "Velmora KVD7700" : "Velmora KVD7700 - " + item->text(0);
        EXPECT_TRUE(Eventually([&] {
            return view()->stationList()->isHidden() != root && mainWindow_->windowTitle() == title;
        }));
    }

    // Right-clicks the tree at a point of its viewport and runs `inMenu` on the context menu if
    // one opens (the menu is closed afterwards). Returns whether a menu opened.
    bool RightClick(const QPoint& at, const std::function<void(QMenu*)>& inMenu = {}) {
        bool opened = false;
        QTimer::singleShot(50, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                opened = true;
                if (inMenu) inMenu(menu);
                if (menu->isVisible()) menu->close();
            }
        });
        // The window system follows a right click with a context menu request; QTest sends the
        // mouse events to the widget directly, so it is sent here the same way.
        QTest::mouseClick(tree()->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at,
                                  tree()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree()->viewport(), &request);
        QTest::qWait(100);
        return opened;
    }
    QPoint LabelPoint(QTreeWidgetItem* item) const {
        QRect r = tree()->visualItemRect(item);
        return QPoint(r.left() + 30, r.center().y());
    }

    test::ScratchDir scratch_{"velmora-frame"};
    const fs::path home_ = scratch_.path();
    AppPaths paths_;
    std::unique_ptr<StationRegistry> registry_;
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<GuiPromptSink> prompts_;
};

// A frame whose test opens the line.
class MainWindowOnLine : public MainWindowFixture {
  protected:
    void TearDown() override {
        mainWindow_.reset();  // the view's check ends before the line goes
        SerialPort().Close();
        PortOpen = 0;
        ResponseDelayMs = 0;
        MainWindowFixture::TearDown();
    }

    // ports.ini of the program directory: COM<number> = device.
    void MapPorts(const std::vector<std::pair<int, std::string>>& ports) {
        test::WritePortMap(paths_.portsFile, ports);
    }
};

}  // namespace velmora::testing
