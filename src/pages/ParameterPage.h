// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter list page of the station sheet (template 130): one tab per parameter group and
// per customer function group, the rows of the chosen tab, editing a value by double-click or
// Enter (on line with the converter, off line in the table only), the fault-record refresh and the
// customer function group buttons. Timer 4 reacts to the notification flags and keeps the
// buttons' enablement.
#pragma once

#include <QWidget>

#include <functional>
#include <map>

#include "pages/parameter_list.h"

class QGroupBox;
class QPushButton;
class QTabBar;
class QTableWidget;
class QTimer;

namespace velmora {

class ParameterPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 130;
    static constexpr int kListId = 1026;
    static constexpr int kTabsId = 1029;
    static constexpr int kFaultRecordId = 1097;
    static constexpr int kAddGroupId = 1092;
    static constexpr int kDeleteGroupId = 1093;
    static constexpr int kDownloadGroupId = 1094;
    static constexpr int kUploadGroupId = 1095;
    static constexpr int kGroupFrameId = 1118;
    static constexpr int kTimerPeriodMs = 10;

    explicit ParameterPage(QWidget* parent = nullptr);

    // Where the selected station comes from; by default the tree's selection with the program's
    // databases.
    void SetStationSource(std::function<StationContext()> source);

    // Build tabs / Load rows, as the notifications trigger them.
    void BuildTabs();
    void LoadRows();
    // Edits the parameter of the selected row (what a double-click or Enter does).
    void EditSelected();
    void RefreshFaultRecord();

    const ParameterList& model() const { return page_; }
    QTableWidget* list() const { return list_; }
    QTabBar* tabs() const { return tabs_; }
    QPushButton* button(int controlId) const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void LayOutForm();
    void OnTimer4();
    void AddGroup();
    void DeleteGroup();
    void TransferGroup(bool upload);
    void ShowRows();
    void ShowCurrentColumn();
    void SetColumnWidths();
    StationContext Station() const;

    ParameterList page_;
    std::function<StationContext()> stationSource_;
    QTableWidget* list_;
    QTabBar* tabs_;
    QPushButton* faultRecord_;
    QGroupBox* groupFrame_;
    QPushButton* addGroup_;
    QPushButton* deleteGroup_;
    QPushButton* downloadGroup_;
    QPushButton* uploadGroup_;
    QTimer* timer4_;

    // Child layout as recorded at initialisation, for resizing.
    QSize formSize_;
    std::map<QWidget*, QRect> layout_;
};

}  // namespace velmora
