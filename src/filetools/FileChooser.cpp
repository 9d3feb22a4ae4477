// SPDX-License-Identifier: GPL-3.0-or-later
#include "filetools/FileChooser.h"

#include <QFileDialog>

namespace velmora {

namespace {

// Asks for a file to open or save with a QFileDialog, unless SetAnswer has installed an answer
// function; Ask then returns that function's reply and shows nothing. The answer lives in one
// function-local static shared by every call.
FileChooser::Answer& InstalledAnswer() {
    static FileChooser::Answer answer;
    return answer;
}

}  // namespace

QString FileChooser::Ask(QWidget* parent, const FileQuestion& question) {
    if (InstalledAnswer()) return InstalledAnswer()(question);
    QFileDialog dialog(parent, question.title, QString(), question.filter);
    const bool save = question.kind == FileQuestion::Kind::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(question.defaultSuffix);
    // The program asks before it replaces a file, in its own language.
    if (save) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!question.proposed.isEmpty()) dialog.selectFile(question.proposed);
    // Cancelling, or ending with no file selected, gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

void FileChooser::SetAnswer(Answer answer) {
    InstalledAnswer() = std::move(answer);
}

}  // namespace velmora
