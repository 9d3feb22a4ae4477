// SPDX-License-Identifier: GPL-3.0-or-later
// The report lists of the program (stations, parameters): whole rows selected one at a time,
// read-only cells, a grid, no row numbers. The owner sets its widths from the viewport's
// resize events, so it is installed as the viewport's event filter.
#pragma once

class QObject;
class QTableWidget;

namespace velmora {

void SetUpReportList(QTableWidget* list, QObject* widthKeeper);

}  // namespace velmora
