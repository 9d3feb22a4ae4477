// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/GuiPromptSink.h"
#include "program/app_state.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include "comm/serial_port.h"
#include "program/message_catalogue.h"
#include "widgets/MessageDialog.h"
#include "widgets/QuestionDialog.h"

namespace velmora {

namespace {

constexpr const char* kTitle = kAppTitle;

// Runs f on the thread of `context` and waits for its result.
template <class F>
auto OnThreadOf(QObject* context, F f) -> decltype(f()) {
    using R = decltype(f());
    if (QThread::currentThread() == context->thread()) return f();
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(context, f, Qt::BlockingQueuedConnection);
    } else {
        R result{};
        QMetaObject::invokeMethod(context, f, Qt::BlockingQueuedConnection, &result);
        return result;
    }
}

void SystemBox(QWidget* parent, QMessageBox::Icon icon, const std::string& text) {
    QMessageBox box(icon, kTitle, QString::fromStdString(text), QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace

GuiPromptSink::GuiPromptSink(QWidget* mainWindow) : mainWindow_(mainWindow) {}

GuiPromptSink::~GuiPromptSink() {
    if (CurrentPromptSink() == this) SetPromptSink(nullptr);
}

void GuiPromptSink::SetMainWindow(QWidget* mainWindow) {
    OnThreadOf(this, [this, mainWindow] { mainWindow_ = mainWindow; });
}

// Each message gets a box of its own: a worker's message can arrive while another box is
// open, and a shared box would be reconfigured under the operator's eyes.
void GuiPromptSink::Message(int number) {
    // A transmission error on a line whose device went away says why, on a second line; the
    // program's own box has room for one message only. Said here, it is not said again.
    if (number == kMsgTransmissionError) {
        std::string why = SerialPort::TakeLineFailureNotice();
        if (why.empty() && SerialPort::IsOpen()) why = SerialPort::LineFailureReason();
        if (!why.empty()) {
            const std::string text = OkMessageText(number) + "\n" + why;
            OnThreadOf(this, [this, text] { SystemBox(mainWindow_, QMessageBox::Critical, text); });
            return;
        }
    }
    OnThreadOf(this, [this, number] {
        MessageDialog box(mainWindow_);
        box.Run(number);
    });
}

bool GuiPromptSink::Question(int number) {
    return OnThreadOf(this, [this, number] {
        QuestionDialog box(mainWindow_);
        return box.Ask(number);
    });
}

void GuiPromptSink::Error(const std::string& text) {
    OnThreadOf(this, [this, text] { SystemBox(mainWindow_, QMessageBox::Critical, text); });
}

void GuiPromptSink::Info(const std::string& text) {
    OnThreadOf(this, [this, text] { SystemBox(mainWindow_, QMessageBox::Information, text); });
}

void JoinWorker(std::thread& worker, const bool& running) {
    if (!worker.joinable()) return;
    while (running)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                        QEventLoop::ExcludeUserInputEvents);
    worker.join();
}

}  // namespace velmora
