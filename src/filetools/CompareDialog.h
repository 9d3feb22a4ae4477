// SPDX-License-Identifier: GPL-3.0-or-later
// File Comparer (dialog 108): lists the parameters in which two parameter files differ, or in
// which one file differs from its own factory defaults. Both lists hold "Factory default" and
// the parameter files of the User Database as they were when the dialog opened; choosing in
// either list compares at once. The dialog only reads.
//
// The first list starts at the selected station's file. The value columns are titled with the
// two files' names, and Save as CSV writes the differences shown.
//
// The list shows 18 rows; from the 19th on the vertical scroll bar appears and the name column
// gives it its width, so that no horizontal scroll bar is ever needed.
#pragma once

#include <QDialog>

#include <vector>

#include "data/store.h"
#include "filetools/file_compare.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace velmora {

class CompareDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogNumber = 108;
    static constexpr int kFirstListId = 1034;
    static constexpr int kSecondListId = 1035;
    static constexpr int kResultListId = 1229;
    static constexpr int kFirstLabelId = 1230;
    static constexpr int kSecondLabelId = 1231;
    static constexpr int kCountLabelId = 1232;
    static constexpr int kCountId = 1233;
    static constexpr int kCloseId = 2;

    // Result list columns: 0 is hidden.
    enum Column { kHiddenColumn, kCodeColumn, kNameColumn, kFirstColumn, kSecondColumn };
    static constexpr int kRowsShown = static_cast<int>(kCompareRowsBeforeScrolling) - 1;

    // Fills both lists from the User Database; nothing is selected.
    explicit CompareDialog(Database& user, QWidget* parent = nullptr);

    // Shows rows of differences, their count, and the name column's width for that many rows.
    void ShowDifferences(const std::vector<Difference>& rows);
    // Empties the list and the count.
    void ClearDifferences();

    // The side each entry of the lists stands for (entry 0: the factory defaults).
    const std::vector<CompareSide>& sides() const { return sides_; }
    bool nameColumnNarrowed() const { return narrowed_; }
    // The width of the name column with the list's client area as it is without a scroll bar.
    int FullNameColumnWidth() const;

    QComboBox* firstList() const { return first_; }
    QComboBox* secondList() const { return second_; }
    QTableWidget* resultList() const { return list_; }
    QLabel* countText() const { return count_; }
    QPushButton* closeButton() const { return close_; }
    QPushButton* saveButton() const { return save_; }

  protected:
    // For a dialog that fills the list from elsewhere: both lists hold one entry each, fixed.
    struct FixedSides {
        QString first;
        QString second;
    };
    CompareDialog(Database& user, const FixedSides& fixed, QWidget* parent);
    // Sets the texts of result columns 3 and 4.
    void SetValueHeadings(const QString& first, const QString& second);
    // The layout's place for more rows of controls under the list.
    void AddBelowList(QWidget* widget);

  private:
    void Build();
    void FillLists();
    void Compare();
    void SaveAs();

    Database& user_;
    std::vector<CompareSide> sides_;
    bool narrowed_ = false;
    QComboBox* first_;
    QComboBox* second_;
    QTableWidget* list_;
    QLabel* count_;
    QPushButton* close_;
    QPushButton* save_;
    std::vector<Difference> shown_;
    QVBoxLayout* layout_ = nullptr;
};

}  // namespace velmora
