// SPDX-License-Identifier: GPL-3.0-or-later
// How core code asks the operator. The window library installs a sink that shows the box on
// the window thread; a worker that raises a message blocks until the operator has closed it.
// Without a sink (command-line tools, tests) messages go to standard error.
#pragma once

#include <string>

namespace velmora {

class PromptSink {
  public:
    virtual ~PromptSink() = default;
    // Numbered message in the program's own OK box.
    virtual void Message(int number) = 0;
    // Numbered question in the program's own Yes/No box; true only for "Yes".
    virtual bool Question(int number) = 0;
    // Fixed text in the system box with the error icon.
    virtual void Error(const std::string& text) = 0;
    // Fixed text in the system box with the information icon.
    virtual void Info(const std::string& text) = 0;
};

// Installs the sink (nullptr restores the standard-error fallback). Not owned.
void SetPromptSink(PromptSink* sink);
PromptSink* CurrentPromptSink();

// Sets the message number and shows the message; returns when the operator closed it.
void ShowMessage(int number);
bool AskQuestion(int number);
void ShowError(const std::string& text);
void ShowInfo(const std::string& text);

}  // namespace velmora
