// SPDX-License-Identifier: GPL-3.0-or-later
// Operator messages of the core shown in the program's windows.
//
// The sink is created on the window thread. A message raised there is shown at once; a message
// raised on a worker thread (serial layer, transfer, search) is handed to the window thread
// with a blocking queued call, so the box is always a child of the window thread and the
// worker waits until the operator has closed it. The window thread must therefore never wait
// for a worker that may raise a message (joining it, or a blocking call into it) without
// processing events.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <thread>

#include "program/prompt.h"

namespace velmora {

class GuiPromptSink : public QObject, public PromptSink {
    Q_OBJECT
  public:
    // mainWindow: the window the boxes centre over (may be nullptr, e.g. before the main
    // window exists; may also be set later).
    explicit GuiPromptSink(QWidget* mainWindow = nullptr);
    ~GuiPromptSink() override;

    void SetMainWindow(QWidget* mainWindow);

    void Message(int number) override;             // MessageDialog
    bool Question(int number) override;            // QuestionDialog; true only for "Yes"
    void Error(const std::string& text) override;  // system box, error icon
    void Info(const std::string& text) override;   // system box, information icon

  private:
    QPointer<QWidget> mainWindow_;
};

// Joins a worker of the window thread without blocking the boxes it may raise: events are
// processed until `running`, which the worker's last queued call clears on this thread, is
// false. Does nothing when there is no worker.
void JoinWorker(std::thread& worker, const bool& running);

}  // namespace velmora
