// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/FileChooser.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>

#include "program/app_state.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

// Empty until SetAnswer installs a function, so Ask shows the real dialog by default.
FileChooser::Answer& InstalledAnswer() {
    static FileChooser::Answer answer;
    return answer;
}

// Empty until the first answered question; held in memory for this run only.
QString& LastFolderUsed() {
    static QString folder;
    return folder;
}

// Before the operator has chosen a folder, the documents folder (or home), never the working
// directory: started from a menu that is the program directory, where files get lost.
QString StartingFolder() {
    if (!LastFolderUsed().isEmpty()) return LastFolderUsed();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

// How long a note stays in the status bar unless the operator moves on.
constexpr int kStatusNoteMs = 15000;

}  // namespace

QString FileChooser::Ask(QWidget* parent, const FileQuestion& asked) {
    // A copy, so the bare name can be resolved without changing the caller's question.
    FileQuestion question = asked;
    // A bare name such as "Pump.csv" goes into the starting folder; an absolute one is kept as it
    // is.
    if (!question.proposed.isEmpty() && QFileInfo(question.proposed).isRelative())
        question.proposed = QDir(StartingFolder()).filePath(question.proposed);

    QString path;
    // An installed answer replaces the dialog entirely, but its path still goes through the
    // suffix, folder and replace steps below.
    if (InstalledAnswer()) {
        path = InstalledAnswer()(question);
    } else {
        QFileDialog dialog(parent, question.title, StartingFolder(), question.filter);
        const bool save = question.kind == FileQuestion::Kind::Save;
        const bool folder = question.kind == FileQuestion::Kind::Folder;
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Save accepts any name, Folder a directory, and Open only an existing file.
        dialog.setFileMode(save     ? QFileDialog::AnyFile
                           : folder ? QFileDialog::Directory
                                    : QFileDialog::ExistingFile);
        if (folder) dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setDefaultSuffix(question.defaultSuffix);
        // The program asks before it replaces a file, in its own language.
        if (save) dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (!question.proposed.isEmpty()) dialog.selectFile(question.proposed);
        // Cancelling or closing the dialog leaves path empty.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    // A cancelled question returns empty and leaves the last folder unchanged.
    if (path.isEmpty()) return {};
    const QFileInfo chosen(path);
    if (question.kind == FileQuestion::Kind::Save && chosen.suffix().isEmpty() &&
        !question.defaultSuffix.isEmpty()) {
        // A name typed as "traffic1" still makes a file the filter finds again.
        if (!path.endsWith('.')) path += '.';
        path += question.defaultSuffix;
    }
    // A folder question remembers the folder itself, any other the chosen file's folder. This
    // happens before the replace question, so the folder is kept even when the operator then
    // answers No.
    LastFolderUsed() = question.kind == FileQuestion::Kind::Folder ? chosen.absoluteFilePath()
                                                                   : chosen.absolutePath();
    // The existing-file check uses the path with the suffix added, the name that would actually be
    // written.
    if (question.kind == FileQuestion::Kind::Save && !MayReplace(parent, path)) return {};
    return path;
}

bool FileChooser::MayReplace(QWidget* parent, const QString& target) {
    // A file that is not there needs no question.
    if (!QFileInfo::exists(target)) return true;
    QMessageBox box(QMessageBox::Warning, kAppTitle,
                    WindowText("ID_EXPORT_REPLACE").replace("%s", QDir::toNativeSeparators(target)),
                    QMessageBox::NoButton, parent);
    // The program's own Yes and No.
    QPushButton* yes = box.addButton(WindowText("IDD153_1"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(WindowText("IDD153_2"), QMessageBox::NoRole);
    // No is both the default and the escape button, so Enter or Esc never replaces a file.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    // Only a click on Yes agrees; every other way of closing the box counts as No.
    return box.clickedButton() == yes;
}

QString FileChooser::AskSave(QWidget* parent, const QString& title, const QString& filter,
                             const QString& suffix, const QString& stem) {
    FileQuestion question;
    question.kind = FileQuestion::Kind::Save;
    question.title = title;
    question.filter = filter;
    question.defaultSuffix = suffix;
    question.proposed = ProposedName(stem, suffix);
    return Ask(parent, question);
}

QString FileChooser::ProposedName(const QString& stem, const QString& suffix) {
    // A station named "Pump_" proposes "Pump_2026-12-13", not "Pump__2026-12-13".
    const QString separator = stem.endsWith('_') ? QString() : QStringLiteral("_");
    // Qt::ISODate writes the date as YYYY-MM-DD.
    return stem + separator + QDate::currentDate().toString(Qt::ISODate) + "." + suffix;
}

QString FileChooser::LastFolder() {
    return LastFolderUsed();
}

void FileChooser::ForgetLastFolder() {
    LastFolderUsed().clear();
}

void FileChooser::SetAnswer(Answer answer) {
    // An empty function tests false in Ask, which brings the dialog back.
    InstalledAnswer() = std::move(answer);
}

void ShowStatusNote(QWidget* near, const QString& text) {
    QMainWindow* main = nullptr;
    // Walks up from `near`, itself included, to the first ancestor that is a main window.
    for (QWidget* w = near; w && !main; w = w->parentWidget())
        main = qobject_cast<QMainWindow*>(w);
    // Failing that, takes the first top-level main window; with none at all the note is dropped.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (main) break;
        main = qobject_cast<QMainWindow*>(w);
    }
    // The note disappears after kStatusNoteMs (15 s), or sooner when another message replaces it.
    if (main) main->statusBar()->showMessage(text, kStatusNoteMs);
}

void ShowFileWritten(QWidget* near, const QString& path) {
    // The %s in ID_FILE_WRITTEN becomes the path, written with the platform's separators.
    ShowStatusNote(near,
                   WindowText("ID_FILE_WRITTEN").replace("%s", QDir::toNativeSeparators(path)));
}

}  // namespace velmora
