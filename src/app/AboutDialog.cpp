// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AboutDialog.h"
#include "program/app_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "program/build_info.h"
#include "widgets/Icons.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

// Lists the ids of the title line, the info line and OK for dialog 100; the version and licence
// line ids are not in this list.
constexpr DialogCaptions kCaptions{
    AboutDialog::kDialogNumber,
    true,
    {AboutDialog::kTitleLineId, AboutDialog::kInfoLineId, AboutDialog::kOkId}};

}  // namespace

// Every widget is created with the dialog as parent, so Qt deletes them with it. The info line
// starts without text, while the version line gets the program version through the language file's
// "ID_ABOUT_VERSION" text.
AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent),
      titleLine_(new QLabel(kAppTitle, this)),
      versionLine_(new QLabel(WindowText("ID_ABOUT_VERSION").arg(ProgramVersion()), this)),
      infoLine_(new QLabel(this)),
      licenceLine_(new QLabel(WindowText("ID_ABOUT_LICENCE"), this)),
      ok_(new QPushButton("OK", this)) {
    setWindowTitle("About Velmora KVD7700");
    setModal(true);

    auto* picture = new QLabel(this);
    picture->setPixmap(ApplicationIcon().pixmap(48, 48));
    picture->setAlignment(Qt::AlignTop);

    // A copy of the label's own font with only the weight changed, so the title keeps the system
    // size and family.
    QFont bold = titleLine_->font();
    bold.setBold(true);
    titleLine_->setFont(bold);
    // Plain text, so that markup in a language file's texts is shown as written and never read as
    // rich text.
    titleLine_->setTextFormat(Qt::PlainText);
    infoLine_->setTextFormat(Qt::PlainText);
    infoLine_->setWordWrap(true);
    licenceLine_->setTextFormat(Qt::PlainText);
    licenceLine_->setWordWrap(true);

    // Each control carries the number the class declares for it; the title, info and OK numbers
    // are the same ones kCaptions lists.
    SetControlId(titleLine_, kTitleLineId);
    SetControlId(infoLine_, kInfoLineId);
    SetControlId(versionLine_, kVersionLineId);
    versionLine_->setTextFormat(Qt::PlainText);
    SetControlId(licenceLine_, kLicenceLineId);
    SetControlId(ok_, kOkId);
    // Enter presses OK, and OK accepts the dialog, which ends its exec().
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(titleLine_);
    texts->addWidget(versionLine_);
    texts->addWidget(infoLine_);
    texts->addWidget(licenceLine_);
    // The stretch holds the text lines at the top, level with the picture, which is also
    // top-aligned.
    texts->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    // Stretch factor 1 gives any extra width to the texts, not the picture.
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    // Runs after every SetControlId, so the controls already carry the ids it is given.
    Relabel(this, kCaptions.dialog);
    setMinimumWidth(380);
}

}  // namespace velmora
