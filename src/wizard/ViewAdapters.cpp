// The view adapters: the page views of the session, each operation on the control it is named
// after.
#include "wizard/DesignPictures.h"
#include "wizard/DisplayScreen.h"
#include "wizard/QtConversions.h"

namespace tavora {

namespace {

// A status caption that may not run past right_edge of its page: long file names lose their
// middle rather than slide under the next control.
void SetFittedCaption(QLabel* label, const std::string& text, int right_edge) {
  // The room runs from the label's left edge to right_edge and is at least 8 px. For example, a
  // label at x 120 with a right edge at 437 gets 317 px.
  const int room = std::max(8, right_edge - label->x());
  const QString full = ToQString(text);
  const QString shown = label->fontMetrics().elidedText(full, Qt::ElideMiddle, room);
  label->setText(shown);
  // The tooltip holds the full text only when it was shortened. Otherwise it is cleared, so an
  // earlier tooltip does not linger.
  label->setToolTip(shown == full ? QString() : full);
  // adjustSize fits the label to the text actually shown, shortened or not.
  label->adjustSize();
}

}  // namespace

// ---------------------------------------------------------------- install page

void TDisplayScreen::SetDest1Caption(const std::string& text) {
  // Keeps the caption 4 px short of the parent's right edge.
  SetFittedCaption(Dest1, text, Dest1->parentWidget()->width() - 4);
}
void TDisplayScreen::SetLabel1Caption(const std::string& text) {
  SetFittedCaption(Label1, text, Label1->parentWidget()->width() - 4);
}
void TDisplayScreen::SetLabel2Caption(const std::string& text) {
  SetFittedCaption(Label2, text, Label2->parentWidget()->width() - 4);
}

void TDisplayScreen::SetShapeColor(int shape, TColor color) {
  TLamp* lamps[] = {Shape1, Shape2, Shape3, Shape4, Shape5, Shape6, Shape7};
  // Lamps are numbered 1 to 7, and any other number is ignored.
  if (shape >= 1 && shape <= 7) lamps[shape - 1]->SetBrushColor(color);
}

void TDisplayScreen::SetProgressBar1Max(int max) {
  ProgressBar1->setMaximum(max);
}
void TDisplayScreen::SetProgressBar1Position(int position) {
  ProgressBar1->setValue(position);
}
int TDisplayScreen::ProgressBar1Position() const {
  return ProgressBar1->value();
}
void TDisplayScreen::StepProgressBar1() {
  // Steps by one but stops at the maximum, so surplus steps leave the bar full.
  ProgressBar1->setValue(std::min(ProgressBar1->value() + 1, ProgressBar1->maximum()));
}
// ---------------------------------------------------------------- shortcut page

void TDisplayScreen::ClearListView1() {
  ListView1->Clear();
}
void TDisplayScreen::SetListView1Checkboxes(bool shown) {
  ListView1->SetCheckboxes(shown);
}
void TDisplayScreen::AddListView1Row(const std::string& caption, const std::string& where,
                                     const std::string& icon_file, bool ticked) {
  // Caption and location are converted from ANSI, and the icon is the small picture of the named
  // file.
  ListView1->AddRow(ToQString(caption), ToQString(where), SmallFileIcon(icon_file), ticked);
}
void TDisplayScreen::SetMemo3Lines(const StringList& lines) {
  QStringList text;
  for (const std::string& line : lines) text << ToQString(line);
  // Each entry in the list becomes one line of the memo.
  Memo3->setPlainText(text.join('\n'));
}
bool TDisplayScreen::CheckBox1Checked() const {
  return CheckBox1->isChecked();
}
bool TDisplayScreen::CheckBox2Checked() const {
  return CheckBox2->isChecked();
}
void TDisplayScreen::SetFolderCheckBoxes(bool start_menu, bool desktop) {
  CheckBox1->setChecked(start_menu);
  CheckBox2->setChecked(desktop);
}
void TDisplayScreen::SelectFinishedChoice(FinishedChoice choice) {
  // Each choice ticks only its own button, and a value matching none of the three changes nothing.
  if (choice == FinishedChoice::Reboot) reboot->setChecked(true);
  if (choice == FinishedChoice::LaunchItOption) LaunchItOption->setChecked(true);
  if (choice == FinishedChoice::ReturnToWindows) ReturnToWIndows->setChecked(true);
}
int TDisplayScreen::ListView1RowCount() const {
  return ListView1->RowCount();
}
bool TDisplayScreen::ListView1RowChecked(int row) const {
  return ListView1->RowChecked(row);
}
std::string TDisplayScreen::TextInfo1Caption() const {
  return TextInfo1->Caption();
}
void TDisplayScreen::SetRxLabel2Caption(const std::string& text) {
  RxLabel2->SetCaption(text);
}
void TDisplayScreen::SetRxLabel3Caption(const std::string& text) {
  RxLabel3->SetCaption(text);
}
bool TDisplayScreen::RebootChecked() const {
  return reboot->isChecked();
}
bool TDisplayScreen::LaunchItOptionChecked() const {
  return LaunchItOption->isChecked();
}
bool TDisplayScreen::ReturnToWindowsChecked() const {
  return ReturnToWIndows->isChecked();
}
std::string TDisplayScreen::LaunchItCaption() const {
  // Returns the full caption kept on set, not the label's text, which may have been shortened.
  return launch_it_caption_;
}

void TDisplayScreen::SetLaunchItCaption(const std::string& caption) {
  // The finish actions open what the caption names, so the full text is kept; a long path is
  // shown shortened in the middle.
  launch_it_caption_ = caption;
  // The limit here is Notebook1's width, not the width of the label's parent.
  SetFittedCaption(LaunchIt, caption, Notebook1->width() - 4);
}

void TDisplayScreen::SetStartBold(int step, bool bold) {
  QLabel* steps[] = {Start1, Start2, Start3, Start4};
  // Only steps 1 to 4 exist, and any other number is ignored.
  if (step < 1 || step > 4) return;
  QFont font = steps[step - 1]->font();
  font.setBold(bold);
  steps[step - 1]->setFont(font);
  // Bold text is wider, so the label is resized to its new text.
  steps[step - 1]->adjustSize();
}

void TDisplayScreen::SetStatusCaption(const std::string& text) {
  // The status text stops 6 px left of the Remove button, so it never runs under it.
  SetFittedCaption(Status1, text, Remove->x() - 6);
}
void TDisplayScreen::SetProgressBar2Range(int min, int max) {
  ProgressBar2->setRange(min, max);
}
void TDisplayScreen::StepProgressBar2() {
  // Like StepProgressBar1, this is clamped at the maximum.
  ProgressBar2->setValue(std::min(ProgressBar2->value() + 1, ProgressBar2->maximum()));
}
std::string TDisplayScreen::RemoveCaption() const {
  // Reads the button's displayed text back, converted to ANSI.
  return FromQString(Remove->text());
}
void TDisplayScreen::SetRemoveCaption(const std::string& text) {
  Remove->setText(ToQString(text));
}
void TDisplayScreen::SetRemoveEnabled(bool enabled) {
  Remove->setEnabled(enabled);
}
void TDisplayScreen::SetRemoveHint(const std::string& text) {
  Remove->setToolTip(ToQString(text));
}
void TDisplayScreen::SetTextInfo2Caption(const std::string& text) {
  TextInfo2->SetCaption(text);
}

}  // namespace tavora
