#include <QApplication>

#include "app/CVelmoraApp.h"
#include "app/app_state.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    qt.setApplicationName(velmora::kAppTitle);
    velmora::CVelmoraApp app;
    if (!app.InitInstance()) return 1;
    return qt.exec();
}
