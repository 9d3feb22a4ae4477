// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"

#include <QApplication>
#include <QMessageBox>

#include "app/MainWindow.h"
#include "program/app_state.h"
#include "program/databases.h"
#include "program/language.h"
#include "program/message_catalogue.h"
#include "program/prompt.h"
#include "stations/station_registry.h"
#include "widgets/GuiPromptSink.h"

namespace velmora {

// The sink is installed before Start runs, so prompts raised during start-up go through it.
Application::Application() {
    prompts_ = std::make_unique<GuiPromptSink>();
    SetPromptSink(prompts_.get());
}

Application::~Application() {
    // The global sink is cleared only while it is still this object's. A sink installed since then
    // stays in place.
    if (CurrentPromptSink() == prompts_.get()) SetPromptSink(nullptr);
    // The main window uses the station registry, and the registry the databases.
    mainWindow_.reset();
    registry_.reset();
    // The databases close last, after everything that uses them is gone.
    CloseDatabases();
}

// No parent window is given, because this can run before the main window exists.
void Application::Fail(const std::string& text) {
    QMessageBox::critical(nullptr, kAppTitle, QString::fromStdString(text));
}

void Application::NameLackingTexts(const std::string& file, const LackingTexts& lacking) {
    // The file in use may itself lack the text.
    const char* key = lacking.changedHere ? "ID_LACKING_TEXTS" : "ID_LACKING_TEXTS_DIFFERS";
    // If the language file lacks the key, the built-in English text is used instead.
    const std::string text = LanguageHasKey(key) ? LoadText(key) : BuiltinEnglishText(key);
    QMessageBox box(QMessageBox::Information, kAppTitle,
                    QString::fromStdString(file + "\n\n" + text), QMessageBox::Ok);
    QStringList names;
    for (const std::string& k : lacking.keys)
        names << QString::fromStdString(k);
    // The missing keys go into the expandable details, one per line, so the box itself stays
    // short.
    box.setDetailedText(names.join('\n'));
    box.exec();
}

// Each step depends on the one before it: paths come first, then the settings file, language, main
// window, instance lock, databases and registry. The first failure returns false, after a message
// for every failing step.
bool Application::Start() {
    // Every path comes from the program directory.
    Result<ProgramDirectory> dir = ChooseProgramDirectory(ExecutableDirectory());
    if (!dir) {
        Fail(dir.error());
        return false;
    }
    AppPaths paths = MakePaths(dir->path);
    AppState::Get().SetPaths(paths);

    if (Result<bool> wrote = EnsureSettingsFile(paths); !wrote) {
        Fail(wrote.error());
        return false;
    }
    // A language file that cannot be written is reported; the built-in texts stand in.
    if (Status language = SetLanguage(""); !language) Fail(language.error());
    for (const LackingTexts& file : dir->lacking)
        NameLackingTexts(paths.programDir + file.file, file);

    mainWindow_ = std::make_unique<MainWindow>();
    // From here on, the prompt sink is handed the main window.
    prompts_->SetMainWindow(mainWindow_.get());

    lock_ = std::make_unique<InstanceLock>(paths.lockFile);
    if (lock_->state() == InstanceLock::State::Failed) {
        Fail(lock_->error());
        return false;
    }
    // A second instance reports that the program is running and stops before opening any database.
    if (lock_->state() == InstanceLock::State::AlreadyRunning) {
        mainWindow_->hide();
        ShowMessage(kMsgProgramRunning);
        return false;
    }

    if (Status opened = OpenDatabases(paths); !opened) {
        Fail(opened.error());
        return false;
    }
    // The registry is built on both databases. The destructor frees it before it closes them.
    registry_ = std::make_unique<StationRegistry>(UserDb(), DefaultDb());
    mainWindow_->SetRegistry(registry_.get());

    // The window is shown only once every step has succeeded.
    mainWindow_->ShowAtStart();
    return true;
}

}  // namespace velmora
