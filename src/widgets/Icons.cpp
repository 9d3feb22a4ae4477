// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

#include "program/commands.h"

namespace velmora {

namespace {

// Every picture is drawn on a 32 x 32 grid and rendered at the sizes menus and bars ask for.
QIcon Painted(const std::function<void(QPainter&)>& draw) {
    // Each of the four sizes gets a pixmap of its own, so the icon holds sharp 16, 24, 32 and 48
    // pixel renderings rather than one scaled image.
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        // The transparent fill lets only the drawn shapes show over menus and bars.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps the 32-unit grid onto the pixmap. At 16 px the factor is 0.5, so the point (23, 23)
        // lands at (11.5, 11.5).
        p.scale(size / 32.0, size / 32.0);
        draw(p);
        // The painter must end before the pixmap is added, so that the icon takes the finished
        // picture.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Shared colours: outline, housing grey, the blue, green and red of arrows, badges and lamps, and
// the off-white of pages.
const QColor kOutline(60, 64, 72);
const QColor kBody(196, 202, 210);
const QColor kBlue(40, 110, 200);
const QColor kGreen(40, 160, 70);
const QColor kRed(200, 50, 45);
const QColor kPaper(250, 250, 246);

// A frequency converter seen from the front: housing, display and status lamp.
void Converter(QPainter& p, const QRectF& r, const QColor& lamp) {
    p.setPen(QPen(kOutline, 1.5));
    p.setBrush(kBody);
    p.drawRoundedRect(r, 2.5, 2.5);
    p.setBrush(QColor(30, 50, 40));
    // The display spans the middle 60 % of the width, from 15 % to 40 % of the height. In a
    // housing 16 wide at x 4 it runs from x 7.2, 9.6 wide.
    p.drawRect(QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.15, r.width() * 0.6,
                      r.height() * 0.25));
    p.setBrush(lamp);
    // The lamp sits at 68 % of the height with a radius of 12 % of the width; a housing 16 wide
    // gives a radius of 1.92.
    p.drawEllipse(QPointF(r.center().x(), r.top() + r.height() * 0.68), r.width() * 0.12,
                  r.width() * 0.12);
}

void Page(QPainter& p, const QRectF& r) {
    QPainterPath path;
    // The folded corner cuts 30 % of the width off the top right: a page 16 wide loses 4.8 along
    // the top and the same length down the right edge.
    const double fold = r.width() * 0.3;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.setPen(QPen(kOutline, 1.5));
    p.setBrush(kPaper);
    p.drawPath(path);
    p.setPen(QPen(QColor(150, 155, 165), 1.2));
    // Text lines start at 40 % of the height and repeat every 18 % while they stay more than 2
    // above the bottom. A page 22 high at y 3 gets lines at 11.8, 15.76 and 19.72; the next,
    // 23.68, is past 23 and is not drawn.
    for (double y = r.top() + r.height() * 0.4; y < r.bottom() - 2; y += r.height() * 0.18)
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

// A round badge in the lower right corner with a plus or a cross.
void Badge(QPainter& p, const QColor& color, bool cross) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The badge is fixed at (23, 23) with radius 8, in grid units, and covers what lies under it,
    // so it is drawn after the picture it marks.
    p.drawEllipse(QPointF(23, 23), 8, 8);
    p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
    if (cross) {
        // The two diagonals of the cross run 3.5 each way from the centre, like the plus below.
        p.drawLine(QPointF(19.5, 19.5), QPointF(26.5, 26.5));
        p.drawLine(QPointF(26.5, 19.5), QPointF(19.5, 26.5));
    } else {
        p.drawLine(QPointF(23, 18.5), QPointF(23, 27.5));
        p.drawLine(QPointF(18.5, 23), QPointF(27.5, 23));
    }
}

// A thick arrow from `from` to `to`.
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& color) {
    p.setPen(QPen(color, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    // The head starts at the tip: the line back toward `from`, shortened to 6.5 and turned 35
    // degrees each way, gives the two strokes.
    QLineF back(to, from);
    for (double turn : {35.0, -35.0}) {
        QLineF head = back;
        head.setLength(6.5);
        head.setAngle(back.angle() + turn);
        p.drawLine(head);
    }
}

// A plug with its cable; `gap` separates it from the socket.
void Plug(QPainter& p, double gap, const QColor& color) {
    p.setPen(QPen(kOutline, 1.5));
    p.setBrush(kBody);
    p.drawRoundedRect(QRectF(4, 11, 9, 10), 2, 2);         // socket
    // `gap` shifts the plug, its pins and its cable start to the right. Callers pass 0 to show it
    // in the socket and 4 to show it pulled out.
    p.drawRoundedRect(QRectF(15 + gap, 10, 8, 12), 2, 2);  // plug
    p.setPen(QPen(kOutline, 2));
    p.drawLine(QPointF(15 + gap, 13.5), QPointF(12 + gap, 13.5));
    p.drawLine(QPointF(15 + gap, 18.5), QPointF(12 + gap, 18.5));
    p.setPen(QPen(color, 2.5, Qt::SolidLine, Qt::RoundCap));
    // The cable always ends at x 30, so a wider gap gives a shorter cable.
    p.drawLine(QPointF(23 + gap, 16), QPointF(30, 16));
}

void Circle(QPainter& p, const QColor& color, const QString& sign) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(16, 16), 13, 13);
    QFont font = p.font();
    font.setBold(true);
    // The pixel size is in grid units, so the scaling in Painted shrinks the sign with the icon.
    font.setPixelSize(19);
    p.setFont(font);
    p.setPen(Qt::white);
    // The sign is centred on the whole grid, which is also the centre of the circle.
    p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, sign);
}

void Folder(QPainter& p) {
    p.setPen(QPen(kOutline, 1.5));
    p.setBrush(QColor(230, 190, 90));
    QPainterPath path;
    // The outline starts at the tab on the upper left, steps down at x 12 to 15, then runs around
    // the body.
    path.moveTo(3, 8);
    path.lineTo(12, 8);
    path.lineTo(15, 11);
    path.lineTo(29, 11);
    path.lineTo(29, 26);
    path.lineTo(3, 26);
    path.closeSubpath();
    p.drawPath(path);
}

void Chip(QPainter& p) {
    p.setPen(QPen(kOutline, 1.8));
    // Four pins at x 10, 14, 18 and 22 are drawn first; the body then covers their middle, so only
    // their ends show above and below.
    for (int i = 0; i < 4; ++i) {
        const double x = 10 + i * 4;
        p.drawLine(QPointF(x, 4), QPointF(x, 28));
    }
    p.setBrush(QColor(50, 55, 65));
    p.drawRoundedRect(QRectF(7, 8, 18, 16), 2, 2);
    // A light green arrow pointing up across the body.
    Arrow(p, QPointF(16, 21), QPointF(16, 11), QColor(120, 220, 130));
}

void RootImage(QPainter& p) {
    // The RS-485 line with three stations on it.
    p.setPen(QPen(kOutline, 2));
    p.drawLine(QPointF(3, 24), QPointF(29, 24));
    // Three stations on the line at y 24. Each has a drop line up to y 17, where its 8 by 12
    // housing, starting at y 5, ends.
    for (double x : {7.0, 16.0, 25.0}) {
        p.drawLine(QPointF(x, 24), QPointF(x, 17));
        Converter(p, QRectF(x - 4, 5, 8, 12), kGreen);
    }
}

}  // namespace

QIcon CommandIcon(int command) {
    // Commands without a picture get an empty QIcon.
    switch (command) {
        case kCmdAddSlave:
            return Painted([](QPainter& p) {
                Converter(p, QRectF(4, 3, 16, 24), kBody);
                Badge(p, kGreen, false);
            });
        case kCmdDeleteSlave:
            return Painted([](QPainter& p) {
                Converter(p, QRectF(4, 3, 16, 24), kBody);
                Badge(p, kRed, true);
            });
        case kCmdConnectAndUpload:
            return Painted([](QPainter& p) {
                Converter(p, QRectF(3, 8, 14, 21), kGreen);
                // The arrow beside the converter points up.
                Arrow(p, QPointF(24, 28), QPointF(24, 5), kBlue);
            });
        case kCmdConnection:
            return Painted([](QPainter& p) { Plug(p, 0, kGreen); });
        case kCmdDisconnection:
            return Painted([](QPainter& p) { Plug(p, 4, kRed); });
        case kCmdUpload:
            return Painted([](QPainter& p) {
                Page(p, QRectF(3, 3, 16, 22));
                // Upload points the arrow up beside the page and Download points it down; the two
                // pictures are otherwise the same.
                Arrow(p, QPointF(24, 29), QPointF(24, 9), kBlue);
            });
        case kCmdDownload:
            return Painted([](QPainter& p) {
                Page(p, QRectF(3, 3, 16, 22));
                Arrow(p, QPointF(24, 9), QPointF(24, 29), kBlue);
            });
        case kCmdFirmwareUpdate:
            return Painted(Chip);
        case kCmdManagement:
            return Painted(Folder);
        case kCmdCompare:
            return Painted([](QPainter& p) {
                Page(p, QRectF(2, 4, 15, 22));
                // The second page is drawn over the first and covers part of it.
                Page(p, QRectF(15, 6, 15, 22));
            });
        case kCmdImport:
            return Painted([](QPainter& p) {
                Page(p, QRectF(12, 3, 17, 25));
                // The arrow points from the left into the page; Export below mirrors this,
                // pointing out of the page to the right.
                Arrow(p, QPointF(2, 16), QPointF(15, 16), kGreen);
            });
        case kCmdExport:
            return Painted([](QPainter& p) {
                Page(p, QRectF(3, 3, 17, 25));
                Arrow(p, QPointF(15, 16), QPointF(30, 16), kGreen);
            });
        case kCmdLineTraffic:
            // Frames going both ways on the line.
            return Painted([](QPainter& p) {
                Arrow(p, QPointF(3, 10), QPointF(29, 10), kBlue);
                Arrow(p, QPointF(29, 22), QPointF(3, 22), kGreen);
            });
        case kCmdHelpContents:
            return Painted([](QPainter& p) { Circle(p, kBlue, "?"); });
        case kCmdAbout:
            return Painted([](QPainter& p) { Circle(p, QColor(70, 130, 180), "i"); });
        default:
            return {};
    }
}

QIcon TreeIcon(int image) {
    switch (image) {
        case kImageRoot:
            return Painted(RootImage);
        case kImageStation:
            return Painted([](QPainter& p) { Converter(p, QRectF(8, 3, 16, 26), kBody); });
        case kImageStationOnline:
            return Painted(
                [](QPainter& p) { Converter(p, QRectF(8, 3, 16, 26), QColor(60, 220, 90)); });
        default:
            // Unknown images get a blank icon painted at all four sizes, unlike CommandIcon, which
            // returns an empty QIcon.
            return Painted([](QPainter&) {});
    }
}

QIcon ApplicationIcon() {
    // A larger housing than the tree's, with the same bright green lamp as an online station.
    return Painted([](QPainter& p) { Converter(p, QRectF(5, 2, 22, 28), QColor(60, 220, 90)); });
}

}  // namespace velmora
