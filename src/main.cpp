#include <QApplication>

#include "app/Application.h"
#include "program/app_state.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    qt.setApplicationName(velmora::kAppTitle);
    velmora::Application app;
    if (!app.Start()) return 1;
    return qt.exec();
}
