// SPDX-License-Identifier: GPL-3.0-or-later
// The file dialogs of the file tools: which file to import, where to export to. Tests (and
// scripts driving the window program) install an answer that stands in for the dialog, so that
// the command runs on without a window of the platform in the way.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace velmora {

struct FileQuestion {
    enum class Kind {
        Open,  // an existing file
        Save,  // a new file or one to replace; the caller asks before replacing it
    };
    Kind kind = Kind::Open;
    QString title;
    QString filter;         // "Name(*.ext)"
    QString defaultSuffix;  // given to a typed name without an extension
    QString proposed;       // the file name the dialog starts with
};

class FileChooser {
  public:
    // The chosen path; empty when the operator cancelled.
    using Answer = std::function<QString(const FileQuestion&)>;

    static QString Ask(QWidget* parent, const FileQuestion& question);

    // Answers every question from now on instead of the dialog; an empty function brings the
    // dialog back.
    static void SetAnswer(Answer answer);
};

}  // namespace velmora
