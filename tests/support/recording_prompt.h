// SPDX-License-Identifier: GPL-3.0-or-later
// A prompt sink that records what the code would have shown the operator, and answers every
// question with `answer`.
#pragma once

#include <string>
#include <vector>

#include "program/prompt.h"

namespace velmora::test {

class RecordingPrompt : public PromptSink {
  public:
    void Message(int number) override { messages.push_back(number); }
    bool Question(int number) override {
        questions.push_back(number);
        return answer;
    }
    void Error(const std::string& text) override { errors.push_back(text); }
    void Info(const std::string& text) override { infos.push_back(text); }

    std::vector<int> messages, questions;
    std::vector<std::string> errors, infos;
    bool answer = true;
};

}  // namespace velmora::test
