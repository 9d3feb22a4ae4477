// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/prompt.h"

#include <atomic>
#include <cstdio>
#include <optional>

#include "program/app_state.h"
#include "program/language.h"
#include "program/message_catalogue.h"
#include "program/shared_flags.h"

namespace velmora {

namespace {

std::atomic<PromptSink*> g_sink{nullptr};

// Without a window the text goes to standard error: the language in use, or the built-in
// English text when that file lacks the key, so that a tool's user still reads the message.
std::string FallbackText(int number, const std::optional<MessageEntry>& entry) {
    if (!entry || !entry->key) {
        std::string shared = AppState::Get().SharedMessageText();
        if (!shared.empty()) return shared;
        return "message " + std::to_string(number);
    }
    return LanguageHasKey(entry->key) ? LoadText(entry->key) : BuiltinEnglishText(entry->key);
}

}  // namespace

void SetPromptSink(PromptSink* sink) {
    g_sink.store(sink);
}
PromptSink* CurrentPromptSink() {
    return g_sink.load();
}

void ShowMessage(int number) {
    MessageNumber = number;
    if (PromptSink* sink = g_sink.load()) {
        sink->Message(number);
        return;
    }
    std::fprintf(stderr, "%s\n", FallbackText(number, OkMessage(number)).c_str());
}

bool AskQuestion(int number) {
    MessageNumber = number;
    if (PromptSink* sink = g_sink.load()) return sink->Question(number);
    std::fprintf(stderr, "%s (no operator to answer: taken as No)\n",
                 FallbackText(number, YesNoMessage(number)).c_str());
    return false;
}

void ShowError(const std::string& text) {
    if (PromptSink* sink = g_sink.load()) {
        sink->Error(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

void ShowInfo(const std::string& text) {
    if (PromptSink* sink = g_sink.load()) {
        sink->Info(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace velmora
