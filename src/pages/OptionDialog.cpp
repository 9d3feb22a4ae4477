// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/OptionDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "pages/value_edit_rules.h"
#include "program/prompt.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

// A modal dialog with a drop-down list and OK/Cancel. On each non-spontaneous show, Initialise
// relabels and retitles it from caption, builds the option list, reading terminal values for
// terminal parameters or narrowing options from the station's factory data, fills the combo, and
// enables editing per attribute. accept records the chosen text and maps it to an index in the
// full list. The inputs must be set before showing.
constexpr DialogCaptions kCaptions{
    OptionDialog::kDialogNumber, false, {OptionDialog::kOkId, OptionDialog::kCancelId}};

}  // namespace

OptionDialog::OptionDialog(StationContext station, QWidget* parent)
    : QDialog(parent),
      station_(std::move(station)),
      combo_(new QComboBox(this)),
      ok_(new QPushButton("OK", this)),
      cancel_(new QPushButton("Cancel", this)) {
    setModal(true);
    SetControlId(ok_, kOkId);
    SetControlId(cancel_, kCancelId);
    ok_->setDefault(true);
    combo_->setEditable(false);  // only its own entries
    combo_->setMinimumWidth(220);
    combo_->setMaxVisibleItems(20);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(combo_);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, &OptionDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void OptionDialog::showEvent(QShowEvent* event) {
    // Spontaneous show events, such as restoring a minimised window, do not refill the list, so
    // the operator's current choice is kept.
    if (!event->spontaneous()) Initialise();
    QDialog::showEvent(event);
}

void OptionDialog::Initialise() {
    Relabel(this, kCaptions.dialog);
    setWindowTitle(QString::fromStdString(caption));
    FitTitle(this, windowTitle());  // the code and the parameter's name, whole

    const std::string code = Code();
    std::string offered = options;
    TerminalValues terminals{};
    // A failed read is shown to the operator, but the list is still built with zeroed terminal
    // values or the options as given.
    if (TerminalPosition(code) >= 0) {
        Result<TerminalValues> values = ReadTerminalValues(station_);
        if (values)
            terminals = *values;
        else
            ShowError(values.error());
    } else if (station_.factory) {
        Result<std::string> own =
            OptionsToOffer(*station_.factory, station_.versions, code, offered);
        if (own)
            offered = *own;
        else
            ShowError(own.error());
    }
    list_ = BuildOptionList(code, offered, currentValue, station_.versionPosition, terminals);

    combo_->clear();
    for (const std::string& entry : list_.offered)
        combo_->addItem(QString::fromStdString(entry));
    combo_->setCurrentIndex(list_.selected);

    const bool allowed = ValueChangeAllowed(attribute);
    combo_->setEnabled(allowed);
    ok_->setEnabled(allowed);
}

void OptionDialog::accept() {
    chosenText_ = combo_->currentIndex() < 0 ? std::string() : combo_->currentText().toStdString();
    // The index is looked up by text in list_.all, not in the offered entries, so options left out
    // of the combo keep their positions.
    chosenIndex_ = ChosenIndex(Code(), list_.all, chosenText_);
    QDialog::accept();
}

}  // namespace velmora
