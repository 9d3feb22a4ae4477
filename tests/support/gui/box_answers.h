// SPDX-License-Identifier: GPL-3.0-or-later
// Answers the modal windows a test provokes. BoxAnswers: each window once. `answer` is offered
// every new active modal window and presses one of its buttons, or leaves it alone when the
// window ends by itself (a search or transfer dialog); either way the window is not offered
// again. The text of every window offered is kept, in order. WhenModal: the next one alone.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace velmora::testing {

// A window's title and the texts of its labels, joined by "|".
inline std::string WindowText(QWidget* window) {
    std::string text = window->windowTitle().toStdString();
    for (QLabel* label : window->findChildren<QLabel*>())
        if (!label->text().isEmpty()) text += "|" + label->text().toStdString();
    return text;
}

// Clicks the button whose text, without its '&', is `caption`; false when there is none.
inline bool PressButton(QWidget* window, const QString& caption) {
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        QString text = button->text();
        text.remove('&');
        if (text == caption && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}

// Runs `act` on the window thread once, as soon as a modal window of type T is active (also
// inside the window's own event loop).
template <class T = QWidget>
void WhenModal(std::type_identity_t<std::function<void(T*)>> act) {
    // Owned by the application: a window that never comes must not leave the timer behind.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start(5);
}

class BoxAnswers {
  public:
    explicit BoxAnswers(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(5);
    }

    const std::vector<std::string>& seen() const { return seen_; }
    // How many windows showed a text containing `part`.
    int Count(const std::string& part) const {
        return static_cast<int>(std::count_if(seen_.begin(), seen_.end(), [&](const auto& t) {
            return t.find(part) != std::string::npos;
        }));
    }

  private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || busy_) return;
        for (const QPointer<QWidget>& w : offered_)
            if (w == modal) return;
        offered_.emplace_back(modal);
        seen_.push_back(WindowText(modal));
        busy_ = true;
        answer_(modal);
        busy_ = false;
    }

    std::function<void(QWidget*)> answer_;
    QTimer timer_;
    bool busy_ = false;
    std::vector<QPointer<QWidget>> offered_;
    std::vector<std::string> seen_;
};

}  // namespace velmora::testing
