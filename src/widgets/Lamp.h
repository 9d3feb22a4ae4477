// SPDX-License-Identifier: GPL-3.0-or-later
// A small lamp: one 16 x 16 picture of the lamp strip, drawn over whatever its parent painted
// (the control erases no background). Its owner says which picture: colour row, state, shape.
//
// The strip is 48 x 128 pixels in 16 colours, drawn by this class: three columns of state (lit,
// dark, grey) and eight rows of 16 pixels (red, green, yellow, blue circles, then the same four
// as squares). Magenta (255, 0, 255) is the key colour: where the strip is magenta, the parent
// shows through.
#pragma once

#include <QImage>
#include <QWidget>

class QTimer;

namespace velmora {

class Lamp : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kCell = 16;
    // Row offsets of the colours, and the shape offset of the square lamps.
    static constexpr int kRed = 0;
    static constexpr int kGreen = 16;
    static constexpr int kYellow = 32;
    static constexpr int kBlue = 48;
    static constexpr int kSquare = 64;
    // States: columns of the strip.
    static constexpr int kLit = 0;
    static constexpr int kDark = 1;
    static constexpr int kGrey = 2;

    explicit Lamp(QWidget* parent = nullptr);

    // Shows the cell at (state x 16, rowOffset + shapeOffset) of the strip at once.
    void SetLed(int rowOffset, int state, int shapeOffset);
    int rowOffset() const { return rowOffset_; }
    int state() const { return state_; }
    int shapeOffset() const { return shapeOffset_; }

    // The lamp goes dark after `ms` milliseconds, once.
    void GoDarkAfter(int ms);

    // The strip, with the key colour where no lamp is.
    static const QImage& Strip();
    // Where the cell goes in a client area of this size: centred when it is wider and higher
    // than 15 pixels, else at the top-left corner (and clipped).
    static QPoint CellOrigin(QSize clientSize);

    QSize sizeHint() const override { return {kCell, kCell}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int rowOffset_ = 0;
    int state_ = kDark;
    int shapeOffset_ = 0;
    QTimer* darkTimer_ = nullptr;
};

}  // namespace velmora
