// SPDX-License-Identifier: GPL-3.0-or-later
// The customer function group list shared by the dialogs that delete, download and upload one
// group: a label, the station's groups as centred "<name> Group" items, an action button that is
// enabled exactly while an item is selected, and a button that closes without acting.
#pragma once

#include <QAbstractItemView>
#include <QDialog>

#include <optional>
#include <string>

#include "stations/station_context.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace velmora {

class GroupListDialog : public QDialog {
    Q_OBJECT
  public:
    QListWidget* list() const { return list_; }

  protected:
    // What tells the dialogs apart: captions before the language texts apply, control ids and
    // how many items may be selected.
    struct Controls {
        const char* title;
        const char* action;   // caption of the action button
        const char* dismiss;  // caption of the button that closes without acting
        int listId;
        int labelId;
        int actionId;
        int dismissId;
        QAbstractItemView::SelectionMode selection;
    };

    // The action button runs accept(), the other one reject(). The list stays empty until
    // LoadGroups, which the dialog calls once its captions are set.
    GroupListDialog(StationContext station, const Controls& controls, QWidget* parent);

    // Lists the station's groups; when they cannot be read the reason is shown and the list
    // stays empty.
    void LoadGroups();
    // The group of the first selected item in list order; none while nothing is selected.
    std::optional<std::string> ChosenGroup() const;
    // Moves the chosen group's parameters through the transfer dialog, then closes; does
    // nothing without a chosen group or without the station's databases.
    void TransferChosenGroup(bool upload);

    StationContext station_;
    QLabel* label_;
    QListWidget* list_;
    QPushButton* action_;
    QPushButton* dismiss_;
};

}  // namespace velmora
