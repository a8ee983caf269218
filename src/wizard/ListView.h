#pragma once
#include <QIcon>
#include <QTreeWidget>
#include <vector>

namespace tavora {

// A report-style list: columns, small icons, whole-row selection, fixed captions, and tick boxes
// that can be switched on and off for the whole list. Rows keep the order in which they were
// added. A row's tick is kept while the boxes are off and shown when they come back on.
class TListView : public QTreeWidget {
 public:
  explicit TListView(QWidget* parent = nullptr);

  void Clear();
  int RowCount() const { return topLevelItemCount(); }
  void AddRow(const QString& caption, const QString& second_column, const QIcon& icon, bool checked);
  bool Checkboxes() const { return checkboxes_; }
  void SetCheckboxes(bool on);
  bool RowChecked(int row) const;
  void SetRowChecked(int row, bool checked);
  QString RowText(int row, int column) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool checkboxes_ = false;
  std::vector<bool> pending_;  // ticks of the rows added while the boxes were off
};

}  // namespace tavora
