// The application object: start-up of the program and the state it owns.
#pragma once

#include <QApplication>
#include <memory>

#include "app/startup.h"

namespace velmora {

class CMainFrame;

class CVelmoraApp : public QApplication {
    Q_OBJECT
  public:
    CVelmoraApp(int& argc, char** argv);
    ~CVelmoraApp() override;

    // Start-up in the order the program needs it; false ends the program at once.
    bool InitInstance();
    CMainFrame* mainFrame() const { return frame_.get(); }

  private:
    std::unique_ptr<InstanceLock> lock_;
    std::unique_ptr<CMainFrame> frame_;
};

}  // namespace velmora
