#include "app/CVelmoraApp.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include "app/CMainFrame.h"
#include "app/GuiPromptSink.h"
#include "app/app_state.h"
#include "app/databases.h"
#include "app/language.h"
#include "app/message_catalogue.h"
#include "app/prompt.h"
#include "stations/velmora_doc.h"

namespace velmora {

CVelmoraApp::CVelmoraApp() {
    prompts_ = std::make_unique<GuiPromptSink>();
    SetPromptSink(prompts_.get());
}

CVelmoraApp::~CVelmoraApp() {
    if (CurrentPromptSink() == prompts_.get()) SetPromptSink(nullptr);
    // The frame uses the document, and the document the databases.
    frame_.reset();
    doc_.reset();
    CloseDatabases();
}

void CVelmoraApp::Fail(const std::string& text) {
    QMessageBox::critical(nullptr, kAppTitle, QString::fromStdString(text));
}

bool CVelmoraApp::InitInstance() {
    // Every path comes from the program directory.
    Result<std::string> dir = ChooseProgramDirectory(ExecutableDirectory());
    if (!dir) {
        Fail(dir.error());
        return false;
    }
    AppPaths paths = MakePaths(*dir);
    AppState::Get().SetPaths(paths);

    if (Result<bool> wrote = EnsureSettingsFile(paths); !wrote) {
        Fail(wrote.error());
        return false;
    }
    // A language file that cannot be written is reported; the built-in texts stand in.
    if (Status language = SetLanguage(""); !language) Fail(language.error());

    frame_ = std::make_unique<CMainFrame>();
    prompts_->SetMainWindow(frame_.get());

    lock_ = std::make_unique<InstanceLock>(paths.lockFile);
    if (lock_->state() == InstanceLock::State::Failed) {
        Fail(lock_->error());
        return false;
    }
    if (lock_->state() == InstanceLock::State::AlreadyRunning) {
        frame_->hide();
        ShowMessage(kMsgProgramRunning);
        return false;
    }

    if (Status opened = OpenDatabases(paths); !opened) {
        Fail(opened.error());
        return false;
    }
    doc_ = std::make_unique<CVelmoraDoc>(UserDb(), DefaultDb());
    frame_->SetDocument(doc_.get());

    // Without a window manager (a bare X or VNC screen) nothing maximises the window: give it
    // the whole screen first.
    if (QScreen* screen = frame_->screen()) frame_->setGeometry(screen->availableGeometry());
    frame_->showMaximized();
    return true;
}

}  // namespace velmora
