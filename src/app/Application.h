// The application object: start-up of the program and the state it owns.
#pragma once

#include <memory>
#include <string>

#include "app/startup.h"

namespace velmora {

class CMainFrame;
class CVelmoraDoc;
class GuiPromptSink;

// Lives inside the program's QApplication, which main() creates first.
class CVelmoraApp {
  public:
    CVelmoraApp();
    ~CVelmoraApp();
    CVelmoraApp(const CVelmoraApp&) = delete;
    CVelmoraApp& operator=(const CVelmoraApp&) = delete;

    // Start-up in the order the program needs it; false ends the program at once.
    bool InitInstance();
    CMainFrame* mainFrame() const { return frame_.get(); }
    CVelmoraDoc* document() const { return doc_.get(); }

  private:
    // A failure before the main window exists, in the system box with the error icon.
    static void Fail(const std::string& text);

    std::unique_ptr<GuiPromptSink> prompts_;
    std::unique_ptr<InstanceLock> lock_;
    std::unique_ptr<CVelmoraDoc> doc_;  // the station registry, once the databases are open
    std::unique_ptr<CMainFrame> frame_;
};

}  // namespace velmora
