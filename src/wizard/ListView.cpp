/*
 * Makes a tree widget behave as a flat report list, with single whole-row selection and no
 * editing. It keeps a tick per row in pending_ alongside each item's own check state. While the
 * boxes are on, the item holds the live state. While they are off, pending_ does, and
 * SetCheckboxes copies between the two when switching. pending_ is indexed by row in insertion
 * order, so Clear and AddRow update it together with the items.
 */
#include "wizard/ListView.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace tavora {

TListView::TListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize({16, 16});
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
}

void TListView::Clear() {
  clear();
  pending_.clear();
}

void TListView::AddRow(const QString& caption, const QString& second_column, const QIcon& icon,
                       bool checked) {
  // Giving the list as parent appends a top-level row, so its index matches its entry pushed onto
  // pending_ below.
  auto* item = new QTreeWidgetItem(this, {caption, second_column});
  item->setIcon(0, icon);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  pending_.push_back(checked);
  if (checkboxes_) {
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  }
}

void TListView::SetCheckboxes(bool on) {
  if (on == checkboxes_) return;
  for (int row = 0; row < RowCount(); ++row) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (on) {
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(0, pending_[row] ? Qt::Checked : Qt::Unchecked);
    } else {
      // Switching boxes off first saves the user's current tick, so it reappears when they are
      // switched on again.
      pending_[row] = item->checkState(0) == Qt::Checked;
      item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
      // Clearing the check-state data, not only the flag, is what removes the drawn box.
      item->setData(0, Qt::CheckStateRole, QVariant());
    }
  }
  checkboxes_ = on;
}

bool TListView::RowChecked(int row) const {
  if (row < 0 || row >= RowCount()) return false;
  // With boxes off the item carries no check state, so the saved tick answers.
  if (!checkboxes_) return pending_[row];
  return topLevelItem(row)->checkState(0) == Qt::Checked;
}

void TListView::SetRowChecked(int row, bool checked) {
  if (row < 0 || row >= RowCount()) return;
  // pending_ is kept in step even while boxes are on; SetCheckboxes(false) overwrites it from the
  // item in any case.
  pending_[row] = checked;
  if (checkboxes_) topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

QString TListView::RowText(int row, int column) const {
  return row >= 0 && row < RowCount() ? topLevelItem(row)->text(column) : QString();
}

void TListView::keyPressEvent(QKeyEvent* event) {
  // The space bar ticks and unticks the current row, for users without a mouse.
  if (event->key() == Qt::Key_Space && checkboxes_ && currentItem() != nullptr) {
    const int row = indexOfTopLevelItem(currentItem());
    SetRowChecked(row, !RowChecked(row));
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

}  // namespace tavora
