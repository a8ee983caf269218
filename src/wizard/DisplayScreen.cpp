/*
 * The main setup window builds every wizard page once and registers itself with SetupSession as
 * the screen, shortcuts, install, finished and uninstaller views. Main_Dir serves as the
 * destination edit, and a Prompts object asks the questions. ApplyScreenSettings pushes captions,
 * colours and option states into the widgets, then reloads the logo and reruns the placement
 * steps. A resize reruns the same steps, so the title lines, logo and background effect follow the
 * window size.
 */
#include "wizard/DisplayScreen.h"

#include <QApplication>
#include <QResizeEvent>

#include "platform/Environment.h"
#include "platform/WinPath.h"
#include "wizard/Appearance.h"
#include "wizard/QtConversions.h"
#include "wizard/QtPrompts.h"

namespace tavora {

TDisplayScreen::TDisplayScreen(SetupSession& session, QWidget* parent)
    : QWidget(parent),
      session_(session),
      own_prompts_(std::make_unique<QtPrompts>(this)),
      prompts_(own_prompts_.get()) {
  BuildFrame();
  BuildWelcomePage();
  BuildLicencePage();
  BuildDestinationPage();
  BuildShortcutsPage();
  BuildReadyToInstallPage();
  BuildInstallPage();
  BuildFinishedPage();
  BuildUninstallerPage();
  ConnectButtons();
  LayoutWizard();
  FormCreate();
  // The session is attached last, only after every page and Main_Dir exist, and with the screen's
  // own prompts.
  SetPrompts(nullptr);
}

TDisplayScreen::~TDisplayScreen() {
  // The session may outlive the screen; from now on it has nothing to show on.
  session_.ScreenClosing();
  session_.Attach({});
}

void TDisplayScreen::SetPrompts(Prompts* prompts) {
  // Null falls back to the screen's own QtPrompts. The whole set is attached again because Attach
  // takes every view together.
  prompts_ = prompts != nullptr ? prompts : own_prompts_.get();
  session_.Attach({.Screen = this,
                   .Destination = Main_Dir,
                   .Shortcuts = this,
                   .Install = this,
                   .Finished = this,
                   .Uninstaller = this,
                   .Questions = prompts_});
}

void TDisplayScreen::PaintNow() {
  // repaint paints at once rather than queueing an update like update() does.
  repaint();
}

void TDisplayScreen::ProcessMessages() {
  // Runs pending events so the window stays responsive during long session work.
  QCoreApplication::processEvents();
}

void TDisplayScreen::CloseScreen() {
  close();
}

void TDisplayScreen::CloseAfterDelay() {
  Timer1->start();
}

void TDisplayScreen::StartLogoAnimation() {
  LogoImage->Start();
}

void TDisplayScreen::Relayout() {
  FormResize();
}

void TDisplayScreen::FormShow() {
  session_.Show();
}

// ---------------------------------------------------------------- title lines and licence

std::string TDisplayScreen::TitleCaption(int line) const {
  const TShadowLabel* lines[] = {TextInfo1, TextInfo2, TextInfo3, TextInfo4};
  // Lines are numbered 1 to 4; any other number reads as an empty string, and SetTitleCaption
  // ignores it.
  return line >= 1 && line <= 4 ? lines[line - 1]->Caption() : std::string();
}

void TDisplayScreen::SetTitleCaption(int line, const std::string& text) {
  TShadowLabel* lines[] = {TextInfo1, TextInfo2, TextInfo3, TextInfo4};
  if (line >= 1 && line <= 4) lines[line - 1]->SetCaption(text);
}

void TDisplayScreen::SetLicenceLines(const StringList& lines) {
  QStringList text;
  for (const std::string& line : lines) text << ToQString(line);
  // Replaces the whole memo text, with lines joined by newlines.
  LicenceMemo->setPlainText(text.join('\n'));
}

// ---------------------------------------------------------------- configuration and appearance

ScreenSettings TDisplayScreen::CurrentScreenSettings() const {
  ScreenSettings settings;
  const TShadowLabel* lines[] = {TextInfo1, TextInfo2, TextInfo3, TextInfo4};
  for (size_t i = 0; i < settings.TitleLines.size(); ++i) {
    settings.TitleLines[i].Caption = lines[i]->Caption();
    settings.TitleLines[i].Font = lines[i]->Font();
    settings.TitleLines[i].ShadowColor = lines[i]->ShadowColor();
  }
  settings.FromColor = SetupScreen->StartColor();
  settings.ToColor = SetupScreen->EndColor();
  settings.ImageBorderColor = ImageHolder1->Color();
  settings.MainDir = Main_Dir->Text();
  settings.CreateFolderCaption = CreateFolder->Caption();
  settings.RebootVisible = !reboot->isHidden();
  settings.LaunchItOptionVisible = !LaunchItOption->isHidden();
  settings.LaunchItVisible = !LaunchIt->isHidden();
  settings.LaunchItCaption = LaunchItCaption();
  settings.ReturnToWindowsVisible = !ReturnToWIndows->isHidden();
  // The first checked option wins, in the order reboot, LaunchItOption, ReturnToWIndows; with none
  // checked the choice is None.
  settings.Selected = reboot->isChecked()            ? FinishedChoice::Reboot
                      : LaunchItOption->isChecked()  ? FinishedChoice::LaunchItOption
                      : ReturnToWIndows->isChecked() ? FinishedChoice::ReturnToWindows
                                                     : FinishedChoice::None;
  return settings;
}

void TDisplayScreen::ApplyScreenSettings(const ScreenSettings& settings) {
  TShadowLabel* lines[] = {TextInfo1, TextInfo2, TextInfo3, TextInfo4};
  // The loop indexes lines[i], so it holds only while TitleLines has no more than the four entries
  // of lines.
  for (size_t i = 0; i < settings.TitleLines.size(); ++i) {
    lines[i]->SetCaption(settings.TitleLines[i].Caption);
    lines[i]->SetFont(settings.TitleLines[i].Font);
    lines[i]->SetShadowColor(settings.TitleLines[i].ShadowColor);
  }
  SetupScreen->SetStartColor(settings.FromColor);
  SetupScreen->SetEndColor(settings.ToColor);
  ImageHolder1->SetColor(settings.ImageBorderColor);

  reboot->setVisible(settings.RebootVisible);
  LaunchItOption->setVisible(settings.LaunchItOptionVisible);
  LaunchIt->setVisible(settings.LaunchItVisible);
  SetLaunchItCaption(settings.LaunchItCaption);
  ReturnToWIndows->setVisible(settings.ReturnToWindowsVisible);
  // None leaves the current check states as they are.
  switch (settings.Selected) {
    case FinishedChoice::Reboot: reboot->setChecked(true); break;
    case FinishedChoice::LaunchItOption: LaunchItOption->setChecked(true); break;
    case FinishedChoice::ReturnToWindows: ReturnToWIndows->setChecked(true); break;
    case FinishedChoice::None: break;
  }
  CreateFolder->SetCaption(settings.CreateFolderCaption);
  Main_Dir->SetText(settings.MainDir);

  ImageHolder1->hide();
  LoadLogo1Click();
  if (!settings.BitMapPath.empty()) {
    // A background bitmap that cannot be read leaves the current one.
    SetupScreen->LoadBitmap(
        QString::fromStdString(Environment::Current().HostPath(settings.BitMapPath).string()));
  }
  // The fonts are adjusted first so the third title line's bottom is final before the logo is
  // placed below it.
  AdjustFonts1Click();
  LogoPosChanges1Click();
  DisplayStyleChanges1Click();
}

void TDisplayScreen::AdjustFonts1Click() {
  TextInfo2->move(TextInfo2->x(), TextInfo1->y() + TextInfo1->height() + 2);
  TextInfo3->move(TextInfo3->x(), TextInfo2->y() + TextInfo2->height() + 2);
}

void TDisplayScreen::LoadLogo1Click() {
  // The frame is set large and hidden first; with no logo file it stays hidden at that size.
  ImageHolder1->resize(1000, 1000);
  ImageHolder1->hide();
  LogoImage2->hide();
  const SetupState& state = session_.State();
  if (!state.LogoFile.empty()) {
    const QString path =
        QString::fromStdString(Environment::Current().HostPath(state.WorkDir + state.LogoFile).string());
    // Any upper-cased name containing ".BMP" is treated as a still picture, and everything else as
    // an animation.
    if (winpath::ToUpper(state.LogoFile).find(".BMP") != std::string::npos) {
      // A still picture, shown transparent straight on the background; the frame only lends its
      // size to the placing.
      if (LogoImage2->LoadFromFile(path)) {
        LogoImage2->SetTransparent(true);
        PaintNow();
        ImageHolder1->resize(LogoImage2->size());
        LogoImage2->show();
      } else {
        LogoImage2->Clear();
        ImageHolder1->hide();
      }
    } else if (LogoImage->LoadFromFile(path)) {
      // An animated logo in its frame; the animation starts once the wizard is ready.
      ImageHolder1->resize(LogoImage->FrameSize() + QSize(8, 8));
      LogoImage->setGeometry(ImageHolder1->ClientArea());
      ImageHolder1->show();
    } else {
      LogoImage->Clear();
      ImageHolder1->hide();
    }
  }
  LogoPosChanges1Click();
}

void TDisplayScreen::LogoPosChanges1Click() {
  // QRect's bottom is inclusive, so adding 1 gives the first row below. With y 10 and height 20,
  // bottom() is 29 and the value is 30.
  const QPoint place = LogoPlace(session_.State().LogoPos, SetupScreen->size(), ImageHolder1->size(),
                                 TextInfo3->geometry().bottom() + 1, TextInfo4->y(), ImageHolder1->pos());
  ImageHolder1->move(place);
  // The still logo and the frame always share one place.
  LogoImage2->move(place);
}

void TDisplayScreen::DisplayStyleChanges1Click() {
  GradientEffect effect;
  // An unknown style keeps the current effect, and the local effect is then never read.
  if (DisplayStyleEffect(session_.State().DisplayStyle, effect)) SetupScreen->SetEffect(effect);
}

// ---------------------------------------------------------------- life cycle

void TDisplayScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The session is shown only on the first show event.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TDisplayScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The background fills the whole window before the placements are worked out again.
  SetupScreen->setGeometry(rect());
  FormResize();
}

void TDisplayScreen::FormResize() {
  // Pins the bottom title line across the full width at the foot of the background.
  TextInfo4->setGeometry(0, SetupScreen->height() - TextInfo4->height(), SetupScreen->width(),
                         TextInfo4->height());
  CentreWizard();
  AdjustFonts1Click();
  LogoPosChanges1Click();
  DisplayStyleChanges1Click();
}

}  // namespace tavora
