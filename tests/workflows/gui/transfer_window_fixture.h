// SPDX-License-Identifier: GPL-3.0-or-later
// The transfer fixture for the windows that run a transfer: the built-in English texts, and
// message boxes shown by the windows' own prompt sink, which a test answers.
#pragma once

#include "program/app_state.h"
#include "program/prompt.h"
#include "widgets/GuiPromptSink.h"
#include "workflows/transfer_fixture.h"

namespace velmora::test {

class TransferWindowFixture : public TransferFixture {
  protected:
    void SetUp() override {
        TransferFixture::SetUp();
        if (HasFatalFailure()) return;
        AppState::Get().SetLanguageFile("");
        SetPromptSink(&boxes_);
    }

    GuiPromptSink boxes_;
};

}  // namespace velmora::test
