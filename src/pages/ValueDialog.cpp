// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/ValueDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <limits>

#include "base/text.h"
#include "data/param_value.h"
#include "data/parameter_record.h"
#include "pages/ValueEdit.h"
#include "program/prompt.h"
#include "widgets/WindowTexts.h"

namespace velmora {

namespace {

// The dialog number used by Relabel, with the OK and Cancel ids.
constexpr DialogCaptions kCaptions{
    ValueDialog::kDialogNumber, false, {ValueDialog::kOkId, ValueDialog::kCancelId}};

}  // namespace

ValueDialog::ValueDialog(StationContext station, QWidget* parent)
    : QDialog(parent),
      station_(std::move(station)),
      edit_(new ValueEdit(this)),
      unit_(new QLabel(this)),
      limits_(new QLabel(this)),
      ok_(new QPushButton("OK", this)),
      cancel_(new QPushButton("Cancel", this)) {
    setModal(true);
    SetControlId(edit_, kEditId);
    SetControlId(unit_, kUnitId);
    SetControlId(limits_, kLimitsId);
    limits_->setTextFormat(Qt::PlainText);
    SetControlId(ok_, kOkId);
    SetControlId(cancel_, kCancelId);
    // OK is the default button; Enter inside the edit is handled by ValueEdit itself.
    ok_->setDefault(true);
    unit_->setMinimumWidth(40);
    edit_->setMinimumWidth(140);

    auto* value = new QHBoxLayout;
    value->addWidget(edit_, 1);
    value->addWidget(unit_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(value);
    layout->addWidget(limits_);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, &ValueDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void ValueDialog::showEvent(QShowEvent* event) {
    // Initialise runs only on a non-spontaneous show, such as exec(), so the inputs set after
    // construction are read then, and a show from the window system does not reset the edit.
    if (!event->spontaneous()) Initialise();
    QDialog::showEvent(event);
}

void ValueDialog::Initialise() {
    Relabel(this, kCaptions.dialog);
    setWindowTitle(QString::fromStdString(caption));
    unit_->setText(QString::fromStdString(unit));
    // Normal mode is set so the limits passed to SetLimits are the ones that clamp.
    edit_->SetFrequencyMode(false);
    edit_->setText(QString::fromStdString(initialValue));

    // When the attribute forbids changing the value, both the edit and OK are disabled.
    const bool allowed = ValueChangeAllowed(attribute);
    edit_->setEnabled(allowed);
    ok_->setEnabled(allowed);

    // lowest() and max() stand for "no limit"; LimitsText shows a limit still at these values as
    // its given text.
    minimum_ = std::numeric_limits<double>::lowest();
    maximum_ = std::numeric_limits<double>::max();
    if (station_.valid()) {
        Result<EditLimits> limits =
            ResolveLimits(*station_.user, station_.table, minText, maxText, attribute);
        if (limits) {
            minimum_ = limits->minimum;
            maximum_ = limits->maximum;
        } else {
            ShowError(limits.error());  // the value is then taken unclamped
        }
    } else {
        // Without a station table a limit given as a code cannot be known: it does not bind.
        if (!(attribute & kAttrMinIsCode)) minimum_ = LeadingDouble(minText);
        if (!(attribute & kAttrMaxIsCode)) maximum_ = LeadingDouble(maxText);
    }
    edit_->SetLimits(minimum_, maximum_, coefficient);
    limits_->setText(QString::fromStdString(LimitsText()));
    FitTitle(this, windowTitle());

    edit_->setFocus(Qt::OtherFocusReason);
    edit_->selectAll();
}

std::string ValueDialog::LimitsText() const {
    // A limit that could not be resolved is shown as it was given.
    auto shown = [&](double value, const std::string& given) {
        // A limit still at lowest() or max() is shown as its trimmed given text; the unit is added
        // only when it is not blank.
        const bool known = value != std::numeric_limits<double>::lowest() &&
                           value != std::numeric_limits<double>::max();
        return known ? FormatWithDecimals(value, coefficient) : Trim(given);
    };
    std::string text = shown(minimum_, minText) + " \u2026 " + shown(maximum_, maxText);
    if (!Trim(unit).empty()) text += " " + Trim(unit);
    return text;
}

void ValueDialog::accept() {
    // The value OK takes is the clamped one, however the dialog is confirmed.
    if (edit_->isEnabled()) edit_->ClampNow();
    // With the edit disabled, nothing is clamped and the result is the edit's text unchanged,
    // normally the initial value.
    result_ = edit_->text().toStdString();
    QDialog::accept();
}

}  // namespace velmora
