/*
 * A main window titled with the product name around an empty label.
 */
#include "app/CMainFrame.h"

#include <QLabel>

namespace velmora {

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("Velmora KVD7700");
    setCentralWidget(new QLabel(this));
}

}  // namespace velmora
