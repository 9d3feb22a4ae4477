#include <QApplication>

#include "app/CVelmoraApp.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    qt.setApplicationName("Velmora KVD7700");
    velmora::CVelmoraApp app;
    if (!app.InitInstance()) return 1;
    return qt.exec();
}
