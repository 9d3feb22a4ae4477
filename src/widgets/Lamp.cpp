// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/Lamp.h"

#include <QPainter>
#include <QTimer>

#include <array>
#include <cmath>

namespace velmora {

namespace {

// The strip is three 16-pixel state columns wide (48) and eight 16-pixel rows high (128): four
// circle rows, then four square rows.
constexpr int kStripWidth = 3 * Lamp::kCell;
constexpr int kStripHeight = 8 * Lamp::kCell;

// The sixteen colours of the strip, by index.
enum Colour : int {
    kKey,
    kRimDark,
    kRimLight,
    kGreyBody,
    kGreyShine,
    kRedLit,
    kRedDim,
    kGreenLit,
    kGreenDim,
    kYellowLit,
    kYellowDim,
    kBlueLit,
    kBlueDim,
    kShine,
    kBlack,
    kSpare,
};
// Entries follow the order of Colour, so an enum value is also the pixel index in the indexed
// strip; the kKey entry is the colour KeyedStrip makes transparent.
constexpr std::array<QRgb, 16> kPalette = {
    qRgb(255, 0, 255),   qRgb(64, 64, 64),    qRgb(168, 168, 168), qRgb(128, 128, 128),
    qRgb(200, 200, 200), qRgb(255, 40, 40),   qRgb(110, 20, 20),   qRgb(40, 230, 40),
    qRgb(20, 95, 20),    qRgb(255, 220, 0),   qRgb(110, 95, 0),    qRgb(60, 120, 255),
    qRgb(20, 45, 110),   qRgb(255, 255, 255), qRgb(0, 0, 0),       qRgb(192, 192, 192),
};

// Body colour of a lamp colour (0 red .. 3 blue) in a state; the shine of a lit or grey lamp.
int Body(int colour, int state) {
    if (state == Lamp::kGrey) return kGreyBody;
    // Each lamp colour has a lit and a dim entry, side by side from kRedLit, so colour c starts at
    // kRedLit + 2c and the dark state takes the next one: yellow (2), dark gives kRedLit + 4 + 1,
    // which is kYellowDim.
    return kRedLit + 2 * colour + (state == Lamp::kDark ? 1 : 0);
}
int Shine(int colour, int state) {
    if (state == Lamp::kLit) return kShine;
    if (state == Lamp::kGrey) return kGreyShine;
    // A dark lamp has no highlight: its shine spot takes the body colour.
    return Body(colour, state);
}

// One pixel of a cell at (x, y) inside it: the rim, lit from the top left, around the body,
// with a spot of shine up left.
int CellPixel(int x, int y, bool square, int colour, int state) {
    // The pixel's centre relative to the cell's centre, from -7.5 (x = 0) to 7.5 (x = 15) in a
    // 16-pixel cell.
    const double cx = x + 0.5 - Lamp::kCell / 2.0;
    const double cy = y + 0.5 - Lamp::kCell / 2.0;
    // The half above the diagonal from bottom left to top right gets the light rim.
    const int rim = cx + cy < 0 ? kRimLight : kRimDark;
    if (square) {
        // The outermost ring of the square stays key, the next ring is rim, and a 2 x 2 shine spot
        // sits at (4..5, 4..5).
        if (x < 1 || y < 1 || x > 14 || y > 14) return kKey;
        if (x == 1 || y == 1 || x == 14 || y == 14) return rim;
        if ((x == 4 || x == 5) && (y == 4 || y == 5)) return Shine(colour, state);
        return Body(colour, state);
    }
    // Circle: key beyond radius 7.5, a 1.5-pixel rim ring beyond 6.0, and a shine disc of radius
    // 1.6 centred 2.5 pixels up and left of the centre.
    const double d = std::sqrt(cx * cx + cy * cy);
    if (d > 7.5) return kKey;
    if (d > 6.0) return rim;
    if (std::hypot(cx + 2.5, cy + 2.5) < 1.6) return Shine(colour, state);
    return Body(colour, state);
}

QImage DrawStrip() {
    QImage strip(kStripWidth, kStripHeight, QImage::Format_Indexed8);
    strip.setColorTable(QList<QRgb>(kPalette.begin(), kPalette.end()));
    // Rows 4 to 7 are squares of the same colour order (row % 4), so kSquare (64) adds four rows:
    // kBlue + kSquare = 112, row 7.
    for (int row = 0; row < 8; ++row)
        for (int state = 0; state < 3; ++state)
            for (int y = 0; y < Lamp::kCell; ++y)
                for (int x = 0; x < Lamp::kCell; ++x)
                    strip.setPixel(state * Lamp::kCell + x, row * Lamp::kCell + y,
                                   static_cast<uint>(CellPixel(x, y, row >= 4, row % 4, state)));
    return strip;
}

// The strip with the key colour made transparent, as it is drawn.
const QImage& KeyedStrip() {
    // Built once, on first use, from the indexed strip converted to 32-bit colour.
    static const QImage keyed = [] {
        QImage image = Lamp::Strip().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qRgb(qRed(line[x]), qGreen(line[x]), qBlue(line[x])) == kPalette[kKey])
                    line[x] = qRgba(0, 0, 0, 0);
        }
        return image;
    }();
    return keyed;
}

}  // namespace

Lamp::Lamp(QWidget* parent) : QWidget(parent), darkTimer_(new QTimer(this)) {
    darkTimer_->setSingleShot(true);
    // The timer keeps colour and shape and only switches the state to dark.
    connect(darkTimer_, &QTimer::timeout, this,
            [this] { SetLed(rowOffset_, kDark, shapeOffset_); });
}

const QImage& Lamp::Strip() {
    static const QImage strip = DrawStrip();
    return strip;
}

QPoint Lamp::CellOrigin(QSize clientSize) {
    // Centred only when the client area can hold the whole 16-pixel cell.
    if (clientSize.width() > 15 && clientSize.height() > 15)
        return {(clientSize.width() - kCell) / 2, (clientSize.height() - kCell) / 2};
    return {0, 0};
}

void Lamp::SetLed(int rowOffset, int state, int shapeOffset) {
    rowOffset_ = rowOffset;
    state_ = state;
    shapeOffset_ = shapeOffset;
    // Paints at once, without waiting for the event loop.
    repaint();
}

void Lamp::GoDarkAfter(int ms) {
    // Starting the running single-shot timer again restarts it, so only the last call's delay
    // counts.
    darkTimer_->start(ms);
}

void Lamp::paintEvent(QPaintEvent*) {
    // The state picks the column and the row and shape offsets together pick the row, in pixels.
    const QRect source(state_ * kCell, rowOffset_ + shapeOffset_, kCell, kCell);
    QPainter painter(this);
    painter.drawImage(CellOrigin(size()), KeyedStrip(), source);
}

}  // namespace velmora
