// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include <cstdio>
#include <string_view>

#include "app/Application.h"
#include "program/app_state.h"
#include "program/build_info.h"

// With exactly the argument --version, prints the version and licence notice and exits before any
// QApplication exists. Otherwise sets the Qt application name and version, returns 1 if
// Application::Start fails, and runs the event loop.
int main(int argc, char** argv) {
    // Answered before anything needs a screen.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("velmora %s\n%s", velmora::ProgramVersion(), velmora::kLicenceNotice);
        return 0;
    }
    QApplication qt(argc, argv);
    qt.setApplicationName(velmora::kAppTitle);
    qt.setApplicationVersion(QString::fromUtf8(velmora::ProgramVersion()));
    velmora::Application app;
    if (!app.Start()) return 1;
    return qt.exec();
}
