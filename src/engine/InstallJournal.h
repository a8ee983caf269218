#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/InstallPageView.h"

namespace tavora {

// The journal's name, beside the uninstall log in the installation folder.
inline constexpr const char* kInstallJournalName = "install.log";

struct InstallProblem;

// The install page as the run talks to it, with a journal: every status text set on Dest1,
// Label1 and Label2 is kept with the time it was set, and everything is passed on to the page.
// The run writes the journal and its problems to install.log at its end, so a user (or support)
// can see afterwards what happened and what was passed over. The lines wait in a small buffer
// and beyond it in an anonymous temporary file, so a run of any number of files holds a fixed
// amount of them in memory.
class InstallJournal : public InstallPageView {
 public:
  explicit InstallJournal(InstallPageView& page) : page_(page) {}

  int Advances() const { return advances_; }
  // One line: the local time ("YYYY-MM-DD HH:MM:SS.mmm"), the label ("Dest1", "Label1",
  // "Label2" or "Error") and the text.
  void Note(const std::string& label, const std::string& text);

  // Writes install.log at path (a Windows path): the status texts with their times, then the
  // count of problems and one line each. CR LF lines, Windows-1252 like every text of ours.
  // Throws PlatformError when the file cannot be written.
  void Write(const std::string& path, const std::vector<InstallProblem>& problems) const;

  void SetDest1Caption(const std::string& text) override;
  void SetLabel1Caption(const std::string& text) override;
  void SetLabel2Caption(const std::string& text) override;
  void SetShapeColor(int shape, TColor color) override { page_.SetShapeColor(shape, color); }
  void SetProgressBar1Max(int max) override { page_.SetProgressBar1Max(max); }
  void SetProgressBar1Position(int position) override { page_.SetProgressBar1Position(position); }
  int ProgressBar1Position() const override { return page_.ProgressBar1Position(); }
  void StepProgressBar1() override {
    ++advances_;
    page_.StepProgressBar1();
  }
  bool CheckBox1Checked() const override { return page_.CheckBox1Checked(); }
  bool CheckBox2Checked() const override { return page_.CheckBox2Checked(); }
  int ListView1RowCount() const override { return page_.ListView1RowCount(); }
  bool ListView1RowChecked(int row) const override { return page_.ListView1RowChecked(row); }
  void ProcessMessages() override { page_.ProcessMessages(); }

 private:
  struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  InstallPageView& page_;
  std::string pending_;                          // the latest lines, as written
  std::unique_ptr<std::FILE, CloseFile> spill_;  // the lines before them; none while they fit
  int advances_ = 0;
};

}  // namespace tavora
