// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ReportList.h"

#include <QHeaderView>
#include <QTableWidget>

namespace velmora {

void SetUpReportList(QTableWidget* list, QObject* widthKeeper) {
    // Rows have no numbers; whole rows are selected, one at a time, and cells cannot be edited.
    list->verticalHeader()->hide();
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setWordWrap(false);
    // The filter is installed on the viewport rather than the table, so widthKeeper receives the
    // viewport's resize events.
    list->viewport()->installEventFilter(widthKeeper);
}

}  // namespace velmora
