// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-screenshots: the pictures of the manual, taken from the real windows. It starts as
// the program starts (the program directory from VELMORA_HOME), then walks through what the
// manual shows: the main window with the station list, a station's parameter page and its
// commissioning report, and Connect
// and Upload with its search and transfer dialogs, the File Comparer with the new station
// against its factory defaults, and the new station's status page while its motor runs. Each
// picture is the whole screen, which the maximised window fills. scripts/screenshot prepares the
// program directory, the stations and the simulated converter, and runs it on a virtual X screen.
//
// usage: velmora-screenshots OUTPUT_DIR STATION
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidgetItem>

#include <cstdio>
#include <functional>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/StationView.h"
#include "filetools/CompareDialog.h"
#include "program/commands.h"
#include "report/ReportDialog.h"
#include "stations/StationTree.h"
#include "status/StatusPage.h"
#include "workflows/LineSettingsDialog.h"
#include "workflows/SearchDialog.h"
#include "workflows/TransferDialog.h"

namespace {

using namespace velmora;

// A run that ends with an error when a step never comes (a dialog that does not open).
constexpr int kLongestRunMs = 120000;

class Walk {
  public:
    Walk(MainWindow* window, QString outDir, QString station)
        : window_(window), outDir_(std::move(outDir)), station_(std::move(station)) {}

    void Start() {
        After(1500, [this] { MainWindowShot(); });
        QTimer::singleShot(kLongestRunMs, [this] { Fail("the walk did not end in time"); });
    }
    int failures() const { return failures_; }

  private:
    static void After(int ms, std::function<void()> step) { QTimer::singleShot(ms, step); }

    // The whole screen, so that a dialog shows over the window it belongs to.
    void Save(const char* name) {
        const QString file = outDir_ + "/" + name;
        if (!window_->screen()->grabWindow(0).save(file)) {
            Fail(QString("cannot write ") + file);
            return;
        }
        std::printf("wrote %s\n", qPrintable(file));
    }
    void Fail(const QString& why) {
        std::fprintf(stderr, "velmora-screenshots: %s\n", qPrintable(why));
        ++failures_;
        QApplication::exit(1);
    }

    void MainWindowShot() {
        Save("main-window.png");
        for (QTreeWidgetItem* item : window_->stationTree()->stationItems())
            if (item->text(0) == station_) window_->stationTree()->setCurrentItem(item);
        After(1500, [this] { ParameterPageShot(); });
    }

    void ParameterPageShot() {
        if (window_->windowTitle() != "Velmora KVD7700 - " + station_) {
            Fail("the station " + station_ + " could not be selected");
            return;
        }
        Save("parameter-page.png");
        After(800, [this] { ReportShot(); });
    }

    // The station's commissioning report (scripts/screenshot uploaded it before and after a few
    // changes), its preview scrolled to the changes.
    void ReportShot() {
        auto* watch = new QTimer(window_);
        bool shot = false;
        QObject::connect(watch, &QTimer::timeout, [this, &shot] {
            auto* report = qobject_cast<ReportDialog*>(QApplication::activeModalWidget());
            if (!report || shot) return;
            shot = true;
            report->operatorEdit()->setText("A. Technician");
            report->companyEdit()->setText("Example Water Works");
            report->Update();
            // The preview starts at the changes (the third section).
            const auto& sections = report->document().sections;
            if (sections.size() > 2 &&
                report->preview()->find(QString::fromStdString(sections[2].title))) {
                QTextCursor at = report->preview()->textCursor();
                at.clearSelection();
                report->preview()->setTextCursor(at);
            }
            After(800, [this, report] {
                Save("commissioning-report.png");
                report->reject();
            });
        });
        watch->start(20);
        window_->RunCommand(kCmdReport);
        watch->stop();
        watch->deleteLater();
        if (!shot) {
            Fail("the Commissioning Report did not open");
            return;
        }
        window_->stationTree()->setCurrentItem(window_->stationTree()->root());
        After(800, [this] { ConnectAndUpload(); });
    }

    // The command runs its dialogs modally: a timer answers them from inside their loops.
    void ConnectAndUpload() {
        auto* watch = new QTimer(window_);
        AnswerDialogs(watch);
        watch->start(20);
        window_->RunCommand(kCmdConnectAndUpload);
        watch->stop();
        if (!transferShot_) {
            Fail("Connect and Upload showed no transfer");
            return;
        }
        After(1500, [this] { CompareShot(); });
    }

    // The new station, which the comparer starts at, against its factory defaults.
    void CompareShot() {
        auto* watch = new QTimer(window_);
        bool shot = false;
        QObject::connect(watch, &QTimer::timeout, [this, &shot] {
            auto* compare = qobject_cast<CompareDialog*>(QApplication::activeModalWidget());
            if (!compare || shot) return;
            shot = true;
            compare->secondList()->setCurrentIndex(0);
            After(800, [this, compare] {
                Save("comparer.png");
                compare->reject();
            });
        });
        watch->start(20);
        window_->RunCommand(kCmdCompare);
        watch->stop();
        watch->deleteLater();
        if (!shot) {
            Fail("the File Comparer did not open");
            return;
        }
        // The new station is online: its status page, and the motor run up.
        window_->stationView()->sheet()->setCurrentIndex(1);
        After(3000, [this] { RunMotor(); });
    }

    // The converter takes run commands over the line (scripts/screenshot set it up so).
    void RunMotor() {
        auto* page = window_->findChild<StatusPage*>();
        auto* run = page ? qobject_cast<QPushButton*>(page->control(StatusPage::kRunId)) : nullptr;
        if (!run || !run->isEnabled()) {
            Fail("the status page offers no Run");
            return;
        }
        run->click();
        After(10000, [this] {
            Save("status-page.png");
            QApplication::exit(failures_ == 0 ? 0 : 1);
        });
    }

    void AnswerDialogs(QTimer* watch) {
        QObject::connect(watch, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* settings = qobject_cast<LineSettingsDialog*>(modal)) {
                settings->okButton()->click();
            } else if (auto* search = qobject_cast<SearchDialog*>(modal)) {
                // A few attempts in, the dialog shows what it tries.
                if (!searchShot_ && search->progressBar()->value() >= 4) {
                    Save("search-dialog.png");
                    searchShot_ = true;
                }
            } else if (auto* transfer = qobject_cast<TransferDialog*>(modal)) {
                if (!transferShot_ && transfer->progressBar()->value() >= 40) {
                    Save("transfer-dialog.png");
                    transferShot_ = true;
                }
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                std::printf("closed the box \"%s\"\n", qPrintable(box->text()));
                box->accept();
            }
        });
    }

    MainWindow* window_;
    QString outDir_, station_;
    bool searchShot_ = false, transferShot_ = false;
    int failures_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    qt.setApplicationName(kAppTitle);
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora-screenshots OUTPUT_DIR STATION\n");
        return 2;
    }
    QDir().mkpath(argv[1]);
    Application app;
    if (!app.Start()) return 1;
    Walk walk(app.mainWindow(), argv[1], argv[2]);
    walk.Start();
    return qt.exec();
}
