// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: start-up of the program and the state it owns.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "program/startup.h"

namespace velmora {

class MainWindow;
class StationRegistry;
class GuiPromptSink;

// Lives inside the program's QApplication, which main() creates first.
class Application {
  public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Start-up in the order the program needs it; false ends the program at once.
    bool Start();
    MainWindow* mainWindow() const { return mainWindow_.get(); }
    StationRegistry* registry() const { return registry_.get(); }

  private:
    // A failure before the main window exists, in the system box with the error icon.
    static void Fail(const std::string& text);
    // A language file of the operator's lacks texts of this version: named once.
    static void NameLackingTexts(const std::string& file, const LackingTexts& lacking);

    std::unique_ptr<GuiPromptSink> prompts_;
    std::unique_ptr<InstanceLock> lock_;
    std::unique_ptr<StationRegistry>
        registry_;  // the station registry, once the databases are open
    std::unique_ptr<MainWindow> mainWindow_;
};

}  // namespace velmora
