// SPDX-License-Identifier: GPL-3.0-or-later
// The program's file dialogs: which file to open, where to save to. Tests (and scripts driving
// the window program) install an answer that stands in for the dialog, so that the command runs
// on without a window of the platform in the way.
//
// A save proposes a name such as "Pump_2026-12-13.csv" in the folder used last by any file
// dialog of this run (kept in memory; the first dialog starts in the working folder), and a
// name chosen without the suffix gets it.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace velmora {

struct FileQuestion {
    enum class Kind {
        Open,    // an existing file
        Save,    // a new file or one to replace; the caller asks before replacing it
        Folder,  // an existing folder (or one made in the dialog); filter and suffix unused
    };
    Kind kind = Kind::Open;
    QString title;
    QString filter;         // "Name(*.ext)"
    QString defaultSuffix;  // given to a chosen name without an extension
    // The file name the dialog starts with; Ask puts a bare name into the folder used last.
    QString proposed;
};

class FileChooser {
  public:
    // The chosen path; empty when the operator cancelled.
    using Answer = std::function<QString(const FileQuestion&)>;

    // Asks; a saved path without an extension gets defaultSuffix. The chosen file's folder
    // becomes the folder used last. A file to save that exists already is replaced only when
    // the operator agrees (MayReplace); No counts as cancelled.
    static QString Ask(QWidget* parent, const FileQuestion& question);

    // True when `target` does not exist, or the operator agreed to replace it: the program's
    // own question, in its language, with No the default.
    static bool MayReplace(QWidget* parent, const QString& target);

    // Asks where to save a file of `suffix` ("csv"), proposing ProposedName(stem, suffix).
    static QString AskSave(QWidget* parent, const QString& title, const QString& filter,
                           const QString& suffix, const QString& stem);

    // "<stem>_<today as YYYY-MM-DD>.<suffix>", the name a save proposes for a station (or
    // another subject) and a kind of file.
    static QString ProposedName(const QString& stem, const QString& suffix);

    // The folder used last (empty before the first answer) and a way to forget it.
    static QString LastFolder();
    static void ForgetLastFolder();

    // Answers every question from now on instead of the dialog; an empty function brings the
    // dialog back.
    static void SetAnswer(Answer answer);
};

// Tells the operator in the main window's status bar what a command has written, e.g. the file
// saved; `near` is any window of the program.
void ShowStatusNote(QWidget* near, const QString& text);
// The status-bar note that names the file a command has written.
void ShowFileWritten(QWidget* near, const QString& path);

}  // namespace velmora
