// SPDX-License-Identifier: GPL-3.0-or-later
// The edit for a station name. Station names become table names, so the characters a table
// name cannot hold (".", "!", "`", "[", "]" and control characters) never get in: typed keys
// are ignored, and pasted, dropped or programmatically set text loses them.
#pragma once

#include <QLineEdit>

namespace velmora {

class StationNameEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit StationNameEdit(QWidget* parent = nullptr);

    // The text without the characters a station name cannot hold.
    static QString Filtered(const QString& text);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void DropRefusedCharacters(const QString& text);
};

}  // namespace velmora
