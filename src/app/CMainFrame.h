// The main window.
#pragma once

#include <QMainWindow>

namespace velmora {

class CMainFrame : public QMainWindow {
    Q_OBJECT
  public:
    explicit CMainFrame(QWidget* parent = nullptr);
};

}  // namespace velmora
