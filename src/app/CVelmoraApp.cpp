/*
 * Starts the program as a QApplication. InitInstance finds the program directory, records the
 * paths, makes sure the settings file exists and takes the single-instance lock, then shows a
 * maximised CMainFrame. It stops at the first failure with a message box and returns false.
 */
#include "app/CVelmoraApp.h"

#include <QMessageBox>

#include "app/CMainFrame.h"
#include "app/app_state.h"

namespace velmora {

CVelmoraApp::CVelmoraApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("Velmora KVD7700");
}

CVelmoraApp::~CVelmoraApp() = default;

bool CVelmoraApp::InitInstance() {
    Result<std::string> dir = ChooseProgramDirectory(ExecutableDirectory());
    if (!dir) {
        QMessageBox::critical(nullptr, "Velmora KVD7700", QString::fromStdString(dir.error()));
        return false;
    }
    AppPaths paths = MakePaths(*dir);
    AppState::Get().SetPaths(paths);

    if (Result<bool> wrote = EnsureSettingsFile(paths); !wrote) {
        QMessageBox::critical(nullptr, "Velmora KVD7700", QString::fromStdString(wrote.error()));
        return false;
    }

    // The lock lives in a member so that it is held for the whole life of the application object.
    lock_ = std::make_unique<InstanceLock>(paths.lockFile);
    if (lock_->state() == InstanceLock::State::Failed) {
        QMessageBox::critical(nullptr, "Velmora KVD7700", QString::fromStdString(lock_->error()));
        return false;
    }
    // A second instance only informs the operator and ends, before any window is made.
    if (lock_->state() == InstanceLock::State::AlreadyRunning) {
        QMessageBox::information(nullptr, "Velmora KVD7700", "The programm has been running.");
        return false;
    }

    frame_ = std::make_unique<CMainFrame>();
    frame_->showMaximized();
    return true;
}

}  // namespace velmora
