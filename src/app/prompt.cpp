/*
 * Routes operator messages, questions, errors and notes through one process-wide sink set by
 * SetPromptSink, kept in an atomic pointer so that any thread reads the current one. Without a
 * sink, each call writes a line to stderr instead, and a question is then answered No. Message and
 * question numbers are stored in MessageNumber first, with or without a sink.
 */
#include "app/prompt.h"

#include <atomic>
#include <cstdio>

#include "app/shared_flags.h"

namespace velmora {

namespace {
std::atomic<PromptSink*> g_sink{nullptr};
}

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
    std::fprintf(stderr, "message %d\n", number);
}

bool AskQuestion(int number) {
    MessageNumber = number;
    if (PromptSink* sink = g_sink.load()) return sink->Question(number);
    std::fprintf(stderr, "question %d: no operator to answer, taken as No\n", number);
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
