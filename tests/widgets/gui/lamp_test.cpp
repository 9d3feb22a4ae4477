// SPDX-License-Identifier: GPL-3.0-or-later
// The lamp: its strip, where the cell goes, the key colour, going dark on its own.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "widgets/Lamp.h"

namespace velmora {
namespace {

// ExpectCellAt expects this colour at every pixel the lamp leaves unpainted, whether outside the
// lamp, outside its cell, or under a key-coloured strip pixel.
const QColor kBackground(10, 200, 200);  // the parent's own colour, not one of the strip's
// The key colour: a strip pixel of exactly this value is not drawn, so the screen must show
// kBackground there, and no grab may contain it.
const QRgb kMagenta = qRgb(255, 0, 255);

// A lamp at (5, 5) of a parent that paints its own background, and what the screen shows.
class LampTest : public ::testing::Test {
  protected:
    // The parent fills its own background so that pixels the lamp skips show kBackground. The lamp
    // is a child of parent_, which deletes it. Moving it to (5, 5) makes ExpectCellAt subtract a
    // real offset, not zero.
    LampTest() {
        parent_.resize(40, 40);
        parent_.setAutoFillBackground(true);
        QPalette palette = parent_.palette();
        palette.setColor(QPalette::Window, kBackground);
        parent_.setPalette(palette);
        lamp_ = new Lamp(&parent_);
        lamp_->move(5, 5);
    }
    // grab() renders the parent together with the lamp. RGB32 makes pixel() return opaque values
    // that compare directly with qRgb and kBackground.rgb().
    QImage Screen() { return parent_.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The screen shows the cell at `origin` of the lamp, clipped to the lamp, the parent's
    // colour wherever the strip has the key colour, and the parent's colour outside the lamp.
    void ExpectCellAt(const QImage& screen, QPoint origin, int column, int row) {
        // The strip is indexed by column * 16 for x, while `row` is used directly as a y pixel
        // offset. So a colour plus a shape is a row offset in pixels, not a cell count.
        const QImage& strip = Lamp::Strip();
        const QRect lampRect = lamp_->geometry();
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                QRgb want = kBackground.rgb();
                // Example: lamp at (5, 5) with origin (2, 2) gives screen (7, 7) as inCell (0, 0),
                // the cell's top-left pixel.
                const QPoint inCell = QPoint(x, y) - lampRect.topLeft() - origin;
                // Both tests are needed. A lamp of 11x9 shows only that much of the 16x16 cell,
                // and a lamp of 20x20 leaves a 2-pixel margin around it.
                if (lampRect.contains(x, y) && QRect(0, 0, 16, 16).contains(inCell)) {
                    QRgb s = strip.pixel(column * 16 + inCell.x(), row + inCell.y());
                    if (s != kMagenta) want = s;
                }
                // ASSERT stops at the first wrong pixel instead of reporting every pixel of a
                // 40x40 grab.
                ASSERT_EQ(screen.pixel(x, y), want) << x << "," << y;
            }
        }
    }

    QWidget parent_;
    Lamp* lamp_ = nullptr;
};

// 48x128 is three 16-pixel columns by eight 16-pixel rows. Each cell must have the key at its
// top-left corner and a non-key colour at its centre. colorCount() is 0 for non-indexed images, so
// the bound only checks an indexed strip.
TEST_F(LampTest, StripOfSixteenColoursWithTheKeyAroundEveryLamp) {
    const QImage& strip = Lamp::Strip();
    EXPECT_EQ(strip.size(), QSize(48, 128));
    EXPECT_LE(strip.colorCount(), 16);
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 128; row += 16) {
            EXPECT_EQ(strip.pixel(column * 16, row), kMagenta) << column << "," << row;
            EXPECT_NE(strip.pixel(column * 16 + 8, row + 8), kMagenta) << column << "," << row;
        }
    }
}

// The cases fit an origin of ((w - 16) / 2, (h - 16) / 2) when both sides are at least 16, else
// (0, 0). For example, 20x20 gives (2, 2), and 33x17 gives (16 / 2, 1 / 2) = (8, 0). 15x30 stays
// at (0, 0) although its height has room.
TEST_F(LampTest, CentredWhenThereIsRoomElseTopLeftAndClipped) {
    struct Case {
        QSize size;
        QPoint origin;
    };
    const Case cases[] = {{{20, 20}, {2, 2}},
                          {{11, 9}, {0, 0}},
                          {{16, 16}, {0, 0}},
                          {{15, 30}, {0, 0}},
                          {{33, 17}, {8, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        lamp_->resize(c.size);
        EXPECT_EQ(Lamp::CellOrigin(c.size), c.origin);
        lamp_->SetLed(Lamp::kRed, Lamp::kLit, 0);
        ExpectCellAt(Screen(), c.origin, Lamp::kLit, Lamp::kRed);
    }
}

// Two shapes, four colours and three states make 24 cells. Each is checked pixel by pixel at
// origin (2, 2) of the 20x20 lamp, and for the absence of magenta anywhere on screen.
TEST_F(LampTest, EveryCellIsDrawnWithoutItsKeyColour) {
    lamp_->resize(20, 20);
    for (int shape : {0, Lamp::kSquare}) {
        for (int colour : {Lamp::kRed, Lamp::kGreen, Lamp::kYellow, Lamp::kBlue}) {
            for (int state : {Lamp::kLit, Lamp::kDark, Lamp::kGrey}) {
                SCOPED_TRACE(testing::Message() << colour << "/" << state << "/" << shape);
                lamp_->SetLed(colour, state, shape);
                const QImage screen = Screen();
                ExpectCellAt(screen, {2, 2}, state, colour + shape);
                for (int y = 0; y < screen.height(); ++y)
                    for (int x = 0; x < screen.width(); ++x)
                        ASSERT_NE(screen.pixel(x, y), kMagenta) << x << "," << y;
            }
        }
    }
}

TEST_F(LampTest, GreenSquareLitAndGreyCircle) {
    lamp_->resize(20, 20);
    // Lamp position plus the cell origin (2, 2) plus half of the 16-pixel cell.
    const QPoint centre = lamp_->geometry().topLeft() + QPoint(2 + 8, 2 + 8);

    // Literal arguments are used here; the checks judge only the colour that is drawn.
    lamp_->SetLed(16, 0, 64);
    QImage screen = Screen();
    const QColor green = screen.pixelColor(centre);
    EXPECT_GT(green.green(), 200);
    EXPECT_LT(green.red(), 100);
    EXPECT_LT(green.blue(), 100);
    // A square fills its corners, a circle does not.
    EXPECT_NE(screen.pixelColor(lamp_->geometry().topLeft() + QPoint(2 + 2, 2 + 2)), kBackground);

    // For this call the checks require equal channels at the centre, and background already at
    // cell pixel (1, 1).
    lamp_->SetLed(0, 2, 0);
    screen = Screen();
    const QColor grey = screen.pixelColor(centre);
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    EXPECT_EQ(screen.pixelColor(lamp_->geometry().topLeft() + QPoint(2 + 1, 2 + 1)), kBackground);
}

// The timer only fires while events are processed. The state is therefore still lit right after
// GoDarkAfter, and qWaitFor runs the event loop for up to 5 s. Going dark must keep the colour's
// row offset.
TEST_F(LampTest, GoesDarkAfterItsTimer) {
    lamp_->SetLed(Lamp::kGreen, Lamp::kLit, 0);
    lamp_->GoDarkAfter(10);
    EXPECT_EQ(lamp_->state(), Lamp::kLit);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lamp_->state() == Lamp::kDark; }, 5000));
    EXPECT_EQ(lamp_->rowOffset(), Lamp::kGreen);
}

}  // namespace
}  // namespace velmora
