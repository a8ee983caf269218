#pragma once
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "engine/FinishedPageView.h"
#include "engine/InstallPageView.h"
#include "engine/ScreenView.h"
#include "engine/SetupSession.h"
#include "engine/ShortcutPageView.h"
#include "engine/UninstallerPageView.h"
#include "platform/Prompts.h"
#include "wizard/BevelPanel.h"
#include "wizard/DirectoryEdit.h"
#include "wizard/GradientPanel.h"
#include "wizard/Lamp.h"
#include "wizard/ListView.h"
#include "wizard/Notebook.h"
#include "wizard/Picture.h"
#include "wizard/ShadowLabel.h"

namespace tavora {

// The wizard screen: the program's main window in both run modes. A full-screen background with
// the four title lines and the logo, and on it the framed panel Wizard with its button bar and a
// notebook of eight pages (WizardPage). Controls and handlers keep their design names.
//
// The screen decides nothing but what to draw: the setup session runs the sequence, and the
// screen is its views (ScreenView and the page views, Main_Dir as the DestinationEdit) and
// forwards every button press to it. The code is split along those jobs: PageBuilders.cpp makes
// the controls (one builder per page), Navigation.cpp forwards the buttons and lays the pages
// out, ViewAdapters.cpp implements the views, DisplayScreen.cpp the life cycle and appearance.
class TDisplayScreen : public QWidget,
                       public ScreenView,
                       public ShortcutPageView,
                       public InstallPageView,
                       public FinishedPageView,
                       public UninstallerPageView {
 public:
  // Attaches the screen to session as its views; the session outlives the screen.
  explicit TDisplayScreen(SetupSession& session, QWidget* parent = nullptr);
  ~TDisplayScreen() override;

  SetupSession& Session() const { return session_; }

  // The message boxes the screen and the session show; the screen's own toolkit dialogs by
  // default. The caller keeps ownership of a replacement.
  Prompts& prompts() { return *prompts_; }
  void SetPrompts(Prompts* prompts);

  // --- Appearance, from the setup state and the values the session applies.
  void AdjustFonts1Click();
  void LoadLogo1Click();
  void LogoPosChanges1Click();
  void DisplayStyleChanges1Click();

  // --- Handlers: each forwards to the session.
  void FormShow();
  void FormResize();
  void Cancel1Click();
  void declineClick();
  void acceptClick();
  void Back1Click();
  void Next1Click();
  void Main_DirAfterDialog(std::string& name, bool& action);
  void Timer1Timer();
  void Finished1Click();
  void removeClick();

  // --- ScreenView.
  void ShowPage(WizardPage page) override;
  void SetButtons(const ButtonBar& buttons) override;
  ScreenSettings CurrentScreenSettings() const override;
  void ApplyScreenSettings(const ScreenSettings& settings) override;
  std::string TitleCaption(int line) const override;
  void SetTitleCaption(int line, const std::string& text) override;
  void SetLicenceLines(const StringList& lines) override;
  void Relayout() override;
  void StartLogoAnimation() override;
  void CloseAfterDelay() override;
  void PaintNow() override;
  void ProcessMessages() override;
  void CloseScreen() override;

  // --- ShortcutPageView.
  bool CheckBox1Checked() const override;
  bool CheckBox2Checked() const override;
  void ClearListView1() override;
  void SetListView1Checkboxes(bool shown) override;
  void AddListView1Row(const std::string& caption, const std::string& where, const std::string& icon_file,
                       bool ticked) override;
  void SetMemo3Lines(const StringList& lines) override;

  // --- InstallPageView.
  void SetDest1Caption(const std::string& text) override;
  void SetLabel1Caption(const std::string& text) override;
  void SetLabel2Caption(const std::string& text) override;
  void SetShapeColor(int shape, TColor color) override;
  void SetProgressBar1Max(int max) override;
  void SetProgressBar1Position(int position) override;
  int ProgressBar1Position() const override;
  void StepProgressBar1() override;
  int ListView1RowCount() const override;
  bool ListView1RowChecked(int row) const override;
  std::string TextInfo1Caption() const;

  // --- FinishedPageView.
  void SetRxLabel2Caption(const std::string& text) override;
  void SetRxLabel3Caption(const std::string& text) override;
  void SetLaunchItCaption(const std::string& text) override;
  bool RebootChecked() const override;
  bool LaunchItOptionChecked() const override;
  bool ReturnToWindowsChecked() const override;
  std::string LaunchItCaption() const override;

  // --- UninstallerPageView.
  void SetStartBold(int step, bool bold) override;
  void SetStatusCaption(const std::string& text) override;
  void SetProgressBar2Range(int min, int max) override;
  void StepProgressBar2() override;
  std::string RemoveCaption() const;
  void SetFolderCheckBoxes(bool start_menu, bool desktop) override;
  void SelectFinishedChoice(FinishedChoice choice) override;
  void SetRemoveCaption(const std::string& text) override;
  void SetRemoveEnabled(bool enabled) override;
  void SetRemoveHint(const std::string& text) override;
  void SetTextInfo2Caption(const std::string& text) override;

  // --- Controls, by their design names.
  TGradientPanel* SetupScreen;
  TShadowLabel *TextInfo1, *TextInfo2, *TextInfo3, *TextInfo4;
  TImage* LogoImage2;
  TBevelPanel* ImageHolder1;
  TAnimatedGif* LogoImage;
  TBevelPanel* Wizard;
  QWidget* Panel1;
  TBevelLine* Bevel1;
  QPushButton *Cancel1, *decline, *Accept, *Back1, *Next1;
  TNotebook* Notebook1;
  QTimer* Timer1;
  // Page 0: welcome.
  QLabel *GradPan5, *Label14, *Label15, *Label16;
  // Page 1: licence.
  QLabel* Label3;
  QPlainTextEdit* LicenceMemo = nullptr;
  QWidget* Panel2;
  QLabel* Label4;
  // Page 2: destination.
  QLabel *GradPan6, *Label6;
  QGroupBox* GroupBox2;
  TDirectoryEdit* Main_Dir;
  // Page 3: program folder and shortcuts.
  QLabel* GradPan3;
  TShadowLabel* CreateFolder;
  QCheckBox *CheckBox1, *CheckBox2;
  TListView* ListView1;
  // Page 4: ready to install.
  QLabel* GradPan1;
  TShadowLabel* RxLabel5;
  QPlainTextEdit* Memo3;
  // Page 5: install.
  QLabel *source, *Dest1, *Label1, *Label2;
  TLamp *Shape1, *Shape2, *Shape3;
  QProgressBar* ProgressBar1;
  // Page 6: finished.
  QLabel* GradPan4;
  TShadowLabel *RxLabel2, *RxLabel3;
  QRadioButton *reboot, *LaunchItOption, *ReturnToWIndows;
  QLabel* LaunchIt;
  QPushButton* Finished1;
  // Page 7: uninstaller.
  QLabel *Start1, *Start2, *Start3, *Start4, *Label5, *Status1;
  TLamp *Shape4, *Shape5, *Shape6, *Shape7;
  QProgressBar* ProgressBar2;
  QPushButton* Remove;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // PageBuilders.cpp: the background and the wizard frame, then one builder per page.
  void BuildFrame();
  void BuildWelcomePage();
  void BuildLicencePage();
  void BuildDestinationPage();
  void BuildShortcutsPage();
  void BuildReadyToInstallPage();
  void BuildInstallPage();
  void BuildFinishedPage();
  void BuildUninstallerPage();
  void ConnectButtons();
  void FormCreate();
  // Navigation.cpp.
  void FormCloseQuery();
  // Places the button bar and the notebook inside Wizard after a change of its size.
  void LayoutWizard();
  void SetWizardSize(int width, int height);
  void CentreWizard();

  SetupSession& session_;
  std::unique_ptr<Prompts> own_prompts_;
  Prompts* prompts_;
  std::string launch_it_caption_;
  bool shown_ = false;
};

// Shows the screen over the whole display: its geometry is set to the screen's as well as asked
// for full screen, since without a window manager nobody else would size it.
void ShowOnWholeScreen(QWidget& window);

}  // namespace tavora
