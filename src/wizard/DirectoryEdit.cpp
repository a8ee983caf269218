/*
 * Combines a line edit and a square browse button into a folder picker. Browse opens the dialog at
 * the nearest existing folder above the typed Windows path and maps between Windows and host paths
 * through Environment. OnCreateFolder and OnAfterDialog can then veto or alter the choice before
 * the text is set.
 */
#include "wizard/DirectoryEdit.h"

#include <QFileDialog>

#include "platform/Environment.h"
#include "platform/Files.h"
#include "wizard/DesignPictures.h"
#include "wizard/QtConversions.h"

namespace tavora {

TDirectoryEdit::TDirectoryEdit(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this)) {
  button_->setIcon(FolderGlyph());
  button_->setToolTip("Browse for Directory");
  // NoFocus keeps keyboard focus and the tab order on the edit.
  button_->setFocusPolicy(Qt::NoFocus);
  QObject::connect(button_, &QToolButton::clicked, this, [this] { Browse(); });
}

std::string TDirectoryEdit::Text() const {
  return FromQString(edit_->text());
}

void TDirectoryEdit::SetText(const std::string& text) {
  edit_->setText(ToQString(text));
}

void TDirectoryEdit::resizeEvent(QResizeEvent*) {
  // The button is a square as tall as the widget; the edit takes the rest of the width.
  const int side = height();
  edit_->setGeometry(0, 0, width() - side, height());
  button_->setGeometry(width() - side, 0, side, side);
}

void TDirectoryEdit::Browse() {
  const Environment& env = Environment::Current();
  std::string start = Text();
  // Each pass cuts back to the previous backslash, skipping a trailing one. For example "C:\A\B\"
  // becomes "C:\A\" and then "C:\". "C:\" has no backslash at index 1 or before, so it becomes
  // empty.
  while (!start.empty() && !DirectoryExists(start)) {
    const size_t cut = start.find_last_of('\\', start.size() > 1 ? start.size() - 2 : 0);
    start = cut == std::string::npos ? std::string() : start.substr(0, cut + 1);
  }
  const QString start_host =
      QString::fromStdString((start.empty() ? env.HostPath("C:\\") : env.HostPath(start)).string());
  const QString chosen = QFileDialog::getExistingDirectory(
      this, "Browse for Directory", start_host, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  bool action = !chosen.isEmpty();
  // On cancel, action is false and name stays the current text.
  std::string name = action ? env.WinPathOfHost(chosen.toStdString()) : Text();
  // The dialog may name a folder that is not there yet: it is created once the user agrees.
  if (action && !DirectoryExists(name)) action = OnCreateFolder && OnCreateFolder(name);
  // The handler sees both values before the edit changes and may change them.
  if (OnAfterDialog) OnAfterDialog(name, action);
  if (action) SetText(name);
}

}  // namespace tavora
