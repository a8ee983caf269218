#pragma once
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <string>

#include "engine/DestinationEdit.h"

namespace tavora {

// A one-line folder edit with a browse button. The text is a Windows path; the folder dialog
// shows the host folders behind it and may create a new folder after asking (OnCreateFolder). Destination
// resolution reads and writes the text through DestinationEdit.
class TDirectoryEdit : public QWidget, public DestinationEdit {
 public:
  explicit TDirectoryEdit(QWidget* parent = nullptr);

  std::string Text() const override;
  void SetText(const std::string& text) override;

  // Runs after the folder dialog with the chosen folder (a Windows path) and whether the dialog
  // was confirmed; the handler may change both. The edit then takes the name when confirmed.
  std::function<void(std::string& name, bool& action)> OnAfterDialog;
  // The dialog named a folder that does not exist yet: asks whether to create it, and does.
  // True when the folder is there afterwards. Unset: such a folder is not taken.
  std::function<bool(const std::string& folder)> OnCreateFolder;

  QLineEdit* Edit() const { return edit_; }
  QToolButton* BrowseButton() const { return button_; }
  // Opens the folder dialog (the browse button does this).
  void Browse();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLineEdit* edit_;
  QToolButton* button_;
};

}  // namespace tavora
