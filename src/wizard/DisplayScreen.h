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
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/FinishedPageView.h"
#include "engine/InstallPageView.h"
#include "engine/ScreenSettings.h"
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
// notebook of eight pages:
//   0 welcome, 1 licence, 2 destination, 3 program folder and shortcuts, 4 ready to install,
//   5 install progress, 6 finished, 7 uninstaller.
// Controls and handlers keep their design names; the engine sees the screen only through the
// page views it implements, Main_Dir (a DestinationEdit) and Prompts.
class TDisplayScreen : public QWidget,
                       public InstallPageView,
                       public FinishedPageView,
                       public UninstallerPageView {
 public:
  // arguments: the program's command-line arguments (they name the installation to remove).
  explicit TDisplayScreen(std::vector<std::string> arguments = {}, QWidget* parent = nullptr);
  ~TDisplayScreen() override;

  // --- Stages that live elsewhere, plugged in by the program. Each one unset means the screen
  // goes on without it, as described.
  // Reads install.cfg and finstall.cfg of a folder (ending in a backslash) into the setup state
  // and into the screen values it is handed. Unset: a load changes nothing and the screen keeps
  // its design values.
  std::function<void(const std::string& dir, ScreenSettings& settings)> ConfigurationLoader;
  // Unpacks the distribution into WorkDir (and loads its configuration), setting
  // Global.ExpandFailed. Unset: the install-mode show goes on at once with what WorkDir holds.
  std::function<void()> ExpandDistribution;
  // The installation run, started when the install page opens; it ends by moving on to the
  // Finished page. Unset: the install page is shown and nothing runs.
  std::function<void()> RunInstallation;
  // The finish actions behind Finished1; they end by closing the screen. Unset: Finished1 only
  // closes the screen.
  std::function<void()> FinishActions;
  // The uninstall run behind Remove. Unset: Remove only works as the "EXIT" button.
  std::function<void()> UninstallRun;

  // The message boxes the screen and its stages show; the screen's own toolkit dialogs by
  // default. The caller keeps ownership of a replacement.
  Prompts& prompts() { return *prompts_; }
  void SetPrompts(Prompts* prompts);

  // --- Configuration and appearance.
  void LoadConfiguration(const std::string& dir);
  ScreenSettings CurrentScreenSettings() const;
  void ApplyScreenSettings(const ScreenSettings& settings);
  void AdjustFonts1Click();
  void LoadLogo1Click();
  void LogoPosChanges1Click();
  void DisplayStyleChanges1Click();

  // --- Handlers.
  void FormShow();
  void FormResize();
  void Cancel1Click();
  void declineClick();
  void acceptClick();
  void Back1Click();
  void Next1Click();
  void Notebook1PageChanged();
  void Main_DirAfterDialog(std::string& name, bool& action);
  void Timer1Timer();
  void Finished1Click();
  void removeClick();

  // --- Page views for the engine.
  void SetDest1Caption(const std::string& text) override;
  void SetLabel1Caption(const std::string& text) override;
  void SetLabel2Caption(const std::string& text) override;
  void SetShapeColor(int shape, TColor color) override;
  void SetProgressBar1Max(int max) override;
  void SetProgressBar1Position(int position) override;
  int ProgressBar1Position() const override;
  void StepProgressBar1() override;
  bool CheckBox1Checked() const override;
  bool CheckBox2Checked() const override;
  int ListView1RowCount() const override;
  bool ListView1RowChecked(int row) const override;
  std::string TextInfo1Caption() const override;
  void ProcessMessages() override;
  void NextPage() override;
  void SetRxLabel2Caption(const std::string& text) override;
  bool RebootChecked() const override;
  bool LaunchItOptionChecked() const override;
  bool ReturnToWindowsChecked() const override;
  std::string LaunchItCaption() const override;
  void CloseScreen() override;
  void SetStartBold(int step, bool bold) override;
  void SetStatusCaption(const std::string& text) override;
  void SetProgressBar2Range(int min, int max) override;
  void StepProgressBar2() override;
  std::string RemoveCaption() const override;
  void SetRemoveCaption(const std::string& text) override;
  void SetRemoveEnabled(bool enabled) override;
  void SetTextInfo2Caption(const std::string& text) override;
  std::string GetUninstallDir() const override { return UninstallDir; }
  std::string GetUninstallTitle() const override { return UninstallTitle; }

  // --- Fields.
  int FirstPage = 0;
  bool NoLicence = true;
  std::string UninstallDir;    // folder of the installation to remove, where its log is read
  std::string UninstallTitle;  // product title of that installation; names its registration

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
  void FormCreate();
  void FormCloseQuery();
  void BuildPage3();
  // Places the button bar and the notebook inside Wizard after a change of its size.
  void LayoutWizard();
  void SetWizardSize(int width, int height);
  void CentreWizard();
  void PaintNow();
  void ReadLicence();
  void SetLaunchItCaption(const std::string& caption);

  std::vector<std::string> arguments_;
  std::unique_ptr<Prompts> own_prompts_;
  Prompts* prompts_;
  std::string launch_it_caption_;
  bool shown_ = false;
  bool closing_ = false;
};

}  // namespace tavora
