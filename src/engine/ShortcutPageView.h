#pragma once
#include <string>

#include "state/FolderTokens.h"

namespace tavora {

// The program folder and shortcut page ("Page4") and the summary on the page after it, as the
// session builds them: the two folder check boxes, the rows of ListView1 and the text of Memo3.
class ShortcutPageView {
 public:
  virtual ~ShortcutPageView() = default;

  // "Add Folder to Start Menu" (CheckBox1) and "Add Folder to Desktop" (CheckBox2).
  virtual bool CheckBox1Checked() const = 0;
  virtual bool CheckBox2Checked() const = 0;
  // Ticks the two boxes, as answers given beforehand do; a front end without them ignores it.
  virtual void SetFolderCheckBoxes(bool start_menu, bool desktop) {
    (void)start_menu;
    (void)desktop;
  }

  virtual void ClearListView1() = 0;
  // The tick boxes in front of the rows.
  virtual void SetListView1Checkboxes(bool shown) = 0;
  // A row: caption, the "Where to Add" column, the file whose small icon it shows, its tick.
  virtual void AddListView1Row(const std::string& caption, const std::string& where,
                               const std::string& icon_file, bool ticked) = 0;
  // The summary Memo3 on the page "ReadyToInstall".
  virtual void SetMemo3Lines(const StringList& lines) = 0;

  virtual void ProcessMessages() = 0;
};

}  // namespace tavora
