// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/LanguageDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "program/app_state.h"
#include "program/language.h"
#include "program/prompt.h"
#include "widgets/WindowTexts.h"

namespace velmora {

LanguageDialog::LanguageDialog(QWidget* parent)
    : QDialog(parent), list_(new QListWidget(this)), ok_(nullptr) {
    setModal(true);
    setWindowTitle(WindowText("ID_LANGUAGE_TITLE"));
    // Drops the context-help button from the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    const QString inUse = QString::fromStdString(LanguageInUse());
    for (const std::string& name : AvailableLanguages(AppState::Get().Paths())) {
        auto* item = new QListWidgetItem(QString::fromStdString(name), list_);
        // The language in use is preselected by matching its name against the list text.
        if (item->text() == inUse) list_->setCurrentItem(item);
    }
    // When the language in use is not listed, the first entry is chosen, so chosen() is empty only
    // for an empty list.
    if (!list_->currentItem() && list_->count() > 0) list_->setCurrentRow(0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(WindowText("IDD103_1"));
    buttons->button(QDialogButtonBox::Cancel)->setText(WindowText("IDD103_2"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(WindowText("ID_LANGUAGE_LABEL"), this));
    layout->addWidget(list_);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double-click on a language acts as OK.
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

QString LanguageDialog::chosen() const {
    return list_->currentItem() ? list_->currentItem()->text() : QString();
}

void LanguageDialog::Choose(QWidget* parent) {
    QString name;
    {
        // The dialog lives in its own scope, so it is closed and destroyed before any error or
        // info box appears.
        LanguageDialog dialog(parent);
        if (dialog.exec() != QDialog::Accepted) return;
        name = dialog.chosen();
    }
    // Nothing is stored when no language was selected.
    if (name.isEmpty()) return;
    if (Status stored = StoreLanguageForNextStart(name.toStdString(), AppState::Get().Paths());
        !stored) {
        ShowError(stored.error());
        return;
    }
    // The stored name replaces "%s" in the notice.
    ShowInfo(WindowText("ID_LANGUAGE_NEXT_START").replace("%s", name).toStdString());
}

}  // namespace velmora
