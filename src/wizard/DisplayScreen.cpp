#include "wizard/DisplayScreen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QResizeEvent>
#include <iostream>

#include "engine/Destinations.h"
#include "engine/RunMode.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/ProfileFile.h"
#include "platform/Stream.h"
#include "state/Global.h"
#include "state/Routines.h"
#include "wizard/Appearance.h"
#include "wizard/DesignPictures.h"
#include "wizard/QtConversions.h"
#include "wizard/QtPrompts.h"

namespace tavora {

namespace {

constexpr int kDesignWidth = 597;
constexpr int kDesignHeight = 435;
constexpr int kWizardWidth = 441;
constexpr int kWizardHeight = 273;
constexpr int kButtonBarHeight = 41;
constexpr int kLastPage = 7;

const char* const kWelcomeText =
    "It is strongly recommended that you exit all windows programs before running this Setup program. "
    "Click Cancel to quit Setup and then close any programs you have running ( Re-Boot if Necessary ). "
    "Click Next continue with Setup Program.";

QLabel* MakeLabel(QWidget* parent, const QString& text, QRect geometry, bool word_wrap = false) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(word_wrap);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if (geometry.size().isEmpty()) {
    label->move(geometry.topLeft());
    label->adjustSize();
  } else {
    label->setGeometry(geometry);
  }
  return label;
}

// A status caption that may not run past right_edge of its page: long file names lose their
// middle rather than slide under the next control.
void SetFittedCaption(QLabel* label, const std::string& text, int right_edge) {
  const int room = std::max(8, right_edge - label->x());
  const QString full = ToQString(text);
  const QString shown = label->fontMetrics().elidedText(full, Qt::ElideMiddle, room);
  label->setText(shown);
  label->setToolTip(shown == full ? QString() : full);
  label->adjustSize();
}

QPushButton* MakeButton(QWidget* parent, const QString& text, QRect geometry) {
  auto* button = new QPushButton(text, parent);
  button->setGeometry(geometry);
  button->setAutoDefault(false);
  return button;
}

QLabel* MakeSidePicture(QWidget* page, SideMotif motif) {
  auto* panel = new QLabel(page);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setLineWidth(1);
  panel->setGeometry(4, 3, 89, 215);
  panel->setScaledContents(true);
  panel->setPixmap(SidePicture(motif, panel->contentsRect().size()));
  return panel;
}

TShadowLabel* MakeHeading(QWidget* parent, const std::string& caption, QPoint place, int height,
                          TFontStyles style) {
  auto* label = new TShadowLabel(parent);
  FontSettings font;
  font.Name = "Times New Roman";
  font.Height = height;
  font.Color = clBlack;
  font.Style = style;
  label->SetFont(font);
  label->SetShadowColor(clWhite);
  label->SetCaption(caption);
  label->move(place);
  return label;
}

TLamp* MakeLamp(QWidget* parent, QRect geometry, TColor color) {
  auto* lamp = new TLamp(parent);
  lamp->setGeometry(geometry);
  lamp->SetBrushColor(color);
  return lamp;
}

QProgressBar* MakeProgressBar(QWidget* parent, QRect geometry) {
  auto* bar = new QProgressBar(parent);
  bar->setGeometry(geometry);
  bar->setTextVisible(false);
  bar->setRange(0, 100);
  bar->setValue(0);
  return bar;
}

TShadowLabel* MakeTitleLine(QWidget* parent, const std::string& caption, QPoint place, int height) {
  auto* label = new TShadowLabel(parent);
  FontSettings font;
  font.Name = "Times New Roman";
  font.Height = height;
  font.Color = clWhite;
  label->SetFont(font);
  label->SetShadowColor(clBlack);
  label->SetCaption(caption);
  label->move(place);
  return label;
}

}  // namespace

TDisplayScreen::TDisplayScreen(std::vector<std::string> arguments, QWidget* parent)
    : QWidget(parent),
      arguments_(std::move(arguments)),
      own_prompts_(std::make_unique<QtPrompts>(this)),
      prompts_(own_prompts_.get()) {
  InstallFontSubstitutes();
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setWindowTitle("Tavora (www.vellmark.example)");
  setWindowIcon(WindowIcon(Global.UninstallMode));
  setFont(DesignFont("MS Sans Serif", -11));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ToQColor(clBtnFace));
  palette.setColor(QPalette::Button, ToQColor(clBtnFace));
  palette.setColor(QPalette::WindowText, Qt::black);
  palette.setColor(QPalette::ButtonText, Qt::black);
  palette.setColor(QPalette::Text, Qt::black);
  palette.setColor(QPalette::Base, Qt::white);
  setPalette(palette);
  resize(kDesignWidth, kDesignHeight);

  // The background and what sits on it.
  SetupScreen = new TGradientPanel(this);
  SetupScreen->SetStartColor(clBlue);
  SetupScreen->SetEndColor(clBlack);
  SetupScreen->SetEffect(GradientEffect::HorizontalIn);
  SetupScreen->SetBitmap(BackgroundBitmap());
  TextInfo1 = MakeTitleLine(SetupScreen, "Tavora", {8, 8}, -32);
  TextInfo2 = MakeTitleLine(SetupScreen, "Vellmark", {8, 40}, -16);
  TextInfo3 = MakeTitleLine(SetupScreen, "www.vellmark.example", {8, 56}, -16);
  TextInfo4 = MakeTitleLine(SetupScreen, "Copyright (C) Vellmark. All rights reserved.", {0, 0}, -13);
  TextInfo4->SetCentred(true);

  LogoImage2 = new TImage(SetupScreen);
  LogoImage2->setGeometry(392, 8, 105, 65);
  LogoImage2->hide();
  ImageHolder1 = new TBevelPanel(SetupScreen);
  ImageHolder1->SetBevels(Bevel::Raised, Bevel::Lowered, 2);
  ImageHolder1->SetColor(clBtnFace);
  ImageHolder1->setGeometry(408, 8, 161, 73);
  ImageHolder1->hide();
  LogoImage = new TAnimatedGif(ImageHolder1);
  LogoImage->setGeometry(4, 4, 153, 65);

  // The wizard panel with its button bar and notebook.
  Wizard = new TBevelPanel(SetupScreen);
  Wizard->SetBevels(Bevel::Raised, Bevel::Lowered, 3);
  Wizard->SetColor(clBtnFace);
  Wizard->setAutoFillBackground(false);
  Wizard->resize(kWizardWidth, kWizardHeight);
  Panel1 = new QWidget(Wizard);
  Bevel1 = new TBevelLine(Panel1);
  Cancel1 = MakeButton(Panel1, "&Cancel", {8, 8, 75, 25});
  decline = MakeButton(Panel1, "&Decline", {120, 8, 75, 25});
  Accept = MakeButton(Panel1, "&Accept", {208, 8, 75, 25});
  Back1 = MakeButton(Panel1, "<< &Back", {296, 8, 60, 25});
  Next1 = MakeButton(Panel1, "&Next >>", {360, 8, 60, 25});
  Next1->setDefault(true);
  Notebook1 = new TNotebook(Wizard);

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);

  // Page 0: welcome.
  QWidget* page = Notebook1->AddPage("page1");
  GradPan5 = MakeSidePicture(page, SideMotif::Welcome);
  Label14 = MakeLabel(page, "", {96, 8, 329, 81}, true);
  Label15 = MakeLabel(page, "", {96, 112, 329, 33}, true);
  Label16 = MakeLabel(page, "", {96, 160, 329, 49}, true);

  // Page 1: licence.
  page = Notebook1->AddPage("Page2");
  Label3 = MakeLabel(
      page, "Click on Accept to continue with install process. pgdn/pgup to view License information.",
      {8, 8, 0, 0});
  Panel2 = new QWidget(page);
  Label4 =
      MakeLabel(Panel2,
                "You must select Accept or Decline to Continue with installation. if you accept License then "
                "click Accept!",
                {}, true);
  Label4->setAlignment(Qt::AlignCenter);

  // Page 2: destination.
  page = Notebook1->AddPage("Page3");
  GradPan6 = MakeSidePicture(page, SideMotif::Destination);
  Label6 =
      MakeLabel(page, "To change directory click on button on right hand side of  Destination  Directory.",
                {104, 32, 313, 41}, true);
  Label6->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label6->setFont(DesignFont("MS Sans Serif", -13, fsBold));
  GroupBox2 = new QGroupBox(" Destination  Directory ", page);
  GroupBox2->setGeometry(96, 168, 329, 41);
  GroupBox2->setFlat(false);
  Main_Dir = new TDirectoryEdit(GroupBox2);
  Main_Dir->setGeometry(8, 15, 313, 21);
  Main_Dir->SetText("C:\\Program Files\\");
  Main_Dir->OnAfterDialog = [this](std::string& name, bool& action) { Main_DirAfterDialog(name, action); };

  // Page 3: program folder and shortcuts.
  page = Notebook1->AddPage("Page4");
  GradPan3 = MakeSidePicture(page, SideMotif::Shortcuts);
  CreateFolder = MakeHeading(page, "Applications", {100, 4}, -19, 0);
  CheckBox1 = new QCheckBox("Add Folder to Start Menu", page);
  CheckBox1->move(108, 30);
  CheckBox1->adjustSize();
  CheckBox2 = new QCheckBox("Add Folder to Desktop", page);
  CheckBox2->move(284, 30);
  CheckBox2->adjustSize();
  ListView1 = new TListView(page);
  ListView1->setGeometry(96, 56, 329, 161);
  ListView1->setHeaderLabels({"Program to Add", "Where to Add"});
  ListView1->setColumnWidth(0, 205);
  ListView1->setColumnWidth(1, 110);
  ListView1->setFont(DesignFont("Arial", -11));
  ListView1->setToolTip("if No Mouse the Use the SPACE Bar to Select/Unselect items.");

  // Page 4: ready to install.
  page = Notebook1->AddPage("ReadyToInstall");
  GradPan1 = MakeSidePicture(page, SideMotif::Ready);
  RxLabel5 = MakeHeading(page, "Ready to Install Application:", {96, 8}, -21, 0);
  Memo3 = new QPlainTextEdit("Memo3", page);
  Memo3->setGeometry(96, 40, 329, 177);
  Memo3->setReadOnly(true);

  // Page 5: install progress.
  page = Notebook1->AddPage("install");
  source = MakeLabel(page, "Installing Files", {32, 8, 0, 0});
  Dest1 = MakeLabel(page, "FileName:", {104, 8, 0, 0});
  Label1 = MakeLabel(page, "Create Icons and Folders", {32, 28, 0, 0});
  Label2 = MakeLabel(page, "Process Registry Entires", {32, 48, 0, 0});
  Shape1 = MakeLamp(page, {8, 8, 15, 17}, clLime);
  Shape2 = MakeLamp(page, {8, 28, 15, 17}, clRed);
  Shape3 = MakeLamp(page, {8, 48, 15, 17}, clRed);
  ProgressBar1 = MakeProgressBar(page, {32, 68, 217, 13});

  // Page 6: finished.
  page = Notebook1->AddPage("Finished");
  GradPan4 = MakeSidePicture(page, SideMotif::Finished);
  RxLabel2 = MakeHeading(page, "Installation Completed:", {96, 8}, -21, 0);
  RxLabel3 = MakeHeading(page, "Installation Completed", {120, 32}, -16, fsBold);
  reboot = new QRadioButton("ReStart Windows", page);
  reboot->move(113, 70);
  reboot->adjustSize();
  LaunchItOption = new QRadioButton("Launch Program", page);
  LaunchItOption->move(113, 104);
  LaunchItOption->adjustSize();
  ReturnToWIndows = new QRadioButton("Return to Windows ", page);
  ReturnToWIndows->move(113, 156);
  ReturnToWIndows->adjustSize();
  ReturnToWIndows->setChecked(true);
  LaunchIt = MakeLabel(page, "Program to Launch", {144, 128, 0, 0});
  launch_it_caption_ = "Program to Launch";
  // Until a configuration says otherwise the page offers what its defaults offer: no restart
  // and no program to launch.
  reboot->hide();
  LaunchItOption->hide();
  LaunchIt->hide();
  Finished1 = MakeButton(page, "&Finished", {200, 184, 107, 25});

  // Page 7: uninstaller.
  page = Notebook1->AddPage("Uninstaller");
  Start1 = MakeLabel(page, "Remove Installed Files.", {40, 8, 0, 0});
  Start2 = MakeLabel(page, "Remove Extra Directories Created.", {40, 32, 0, 0});
  Start3 = MakeLabel(page, "Remove Folders.", {40, 56, 0, 0});
  Start4 = MakeLabel(page, "Remove Register Information.", {40, 80, 0, 0});
  Label5 = MakeLabel(page, "Status:", {8, 129, 0, 0});
  Label5->setFont(DesignFont("MS Sans Serif", -11, fsBold));
  Label5->adjustSize();
  Status1 = MakeLabel(page, "", {Label5->geometry().right() + 6, 129, 0, 0});
  Shape4 = MakeLamp(page, {8, 8, 17, 17}, clLime);
  Shape5 = MakeLamp(page, {8, 32, 17, 17}, clRed);
  Shape6 = MakeLamp(page, {8, 56, 17, 17}, clRed);
  Shape7 = MakeLamp(page, {8, 80, 17, 17}, clRed);
  ProgressBar2 = MakeProgressBar(page, {8, 142, 321, 16});
  Remove = MakeButton(page, "Start &Uninstall", {208, 96, 121, 41});
  Remove->setIcon(QIcon(RemoveGlyph()));
  Remove->setIconSize({24, 24});

  QObject::connect(Cancel1, &QPushButton::clicked, this, [this] { Cancel1Click(); });
  QObject::connect(decline, &QPushButton::clicked, this, [this] { declineClick(); });
  QObject::connect(Accept, &QPushButton::clicked, this, [this] { acceptClick(); });
  QObject::connect(Back1, &QPushButton::clicked, this, [this] { Back1Click(); });
  QObject::connect(Next1, &QPushButton::clicked, this, [this] { Next1Click(); });
  QObject::connect(Finished1, &QPushButton::clicked, this, [this] { Finished1Click(); });
  QObject::connect(Remove, &QPushButton::clicked, this, [this] { removeClick(); });
  QObject::connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Notebook1->OnPageChanged = [this] { Notebook1PageChanged(); };

  LayoutWizard();
  FormCreate();
}

TDisplayScreen::~TDisplayScreen() {
  // FormDestroy: the lists of the setup state go with the screen.
  try {
    FreeSetupLists();
  } catch (...) {
  }
}

void TDisplayScreen::SetPrompts(Prompts* prompts) {
  prompts_ = prompts != nullptr ? prompts : own_prompts_.get();
}

void TDisplayScreen::FormCreate() {
  LicenceMemo = new QPlainTextEdit(Notebook1->Page(1));
  LicenceMemo->clear();
  LicenceMemo->setGeometry(8, 24, 415, 161);
  LicenceMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  LicenceMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  LicenceMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  LicenceMemo->setReadOnly(true);
  // Without scroll bars the keyboard is the way through the text (PgDn, PgUp).
  LicenceMemo->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);

  Label14->setText(kWelcomeText);
  Label15->setText("");
  Label16->setText("");

  SetupScreen->setGeometry(rect());
  FormResize();

  UninstallDir = GetCurrentDir();
  InitSetupState();
  Next1->setFocus();
}

void TDisplayScreen::LayoutWizard() {
  const QRect client = Wizard->ClientArea();
  int notebook_bottom = client.bottom();
  if (!Panel1->isHidden()) {
    Panel1->setGeometry(client.left(), client.bottom() + 1 - kButtonBarHeight, client.width(),
                        kButtonBarHeight);
    Bevel1->setGeometry(0, 0, client.width(), 2);
    notebook_bottom -= kButtonBarHeight;
  }
  Notebook1->setGeometry(client.left(), client.top(), client.width(), notebook_bottom - client.top() + 1);
  // The licence page's bottom panel and box follow the notebook.
  Panel2->setGeometry(0, Notebook1->height() - 40, Notebook1->width(), 40);
  Label4->setGeometry(8, 4, Panel2->width() - 16, 34);
}

void TDisplayScreen::SetWizardSize(int width, int height) {
  Wizard->resize(width, height);
  LayoutWizard();
}

void TDisplayScreen::CentreWizard() {
  Wizard->move(SetupScreen->width() / 2 - Wizard->width() / 2,
               SetupScreen->height() / 2 - Wizard->height() / 2);
}

void TDisplayScreen::PaintNow() {
  repaint();
}

void TDisplayScreen::ProcessMessages() {
  QCoreApplication::processEvents();
}

// ---------------------------------------------------------------- configuration and appearance

void TDisplayScreen::LoadConfiguration(const std::string& dir) {
  if (!ConfigurationLoader) return;
  ScreenSettings settings = CurrentScreenSettings();
  ConfigurationLoader(dir, settings);
  ApplyScreenSettings(settings);
}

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
  settings.DisplayStyle = Global.DisplayStyle;
  settings.LogoPos = Global.LogoPos;
  settings.LogoFile = Global.LogoFile;
  settings.BitMapFile = Global.BitMapFile;
  settings.MainDir = Main_Dir->Text();
  settings.CreateFolderCaption = CreateFolder->Caption();
  settings.RebootVisible = !reboot->isHidden();
  settings.LaunchItOptionVisible = !LaunchItOption->isHidden();
  settings.LaunchItVisible = !LaunchIt->isHidden();
  settings.LaunchItCaption = LaunchItCaption();
  settings.ReturnToWindowsVisible = !ReturnToWIndows->isHidden();
  settings.Selected = reboot->isChecked()            ? FinishedChoice::Reboot
                      : LaunchItOption->isChecked()  ? FinishedChoice::LaunchItOption
                      : ReturnToWIndows->isChecked() ? FinishedChoice::ReturnToWindows
                                                     : FinishedChoice::None;
  return settings;
}

void TDisplayScreen::ApplyScreenSettings(const ScreenSettings& settings) {
  TShadowLabel* lines[] = {TextInfo1, TextInfo2, TextInfo3, TextInfo4};
  for (size_t i = 0; i < settings.TitleLines.size(); ++i) {
    lines[i]->SetCaption(settings.TitleLines[i].Caption);
    lines[i]->SetFont(settings.TitleLines[i].Font);
    lines[i]->SetShadowColor(settings.TitleLines[i].ShadowColor);
  }
  SetupScreen->SetStartColor(settings.FromColor);
  SetupScreen->SetEndColor(settings.ToColor);
  ImageHolder1->SetColor(settings.ImageBorderColor);
  Global.DisplayStyle = settings.DisplayStyle;
  Global.LogoPos = settings.LogoPos;
  Global.LogoFile = settings.LogoFile;
  Global.BitMapFile = settings.BitMapFile;

  reboot->setVisible(settings.RebootVisible);
  LaunchItOption->setVisible(settings.LaunchItOptionVisible);
  LaunchIt->setVisible(settings.LaunchItVisible);
  SetLaunchItCaption(settings.LaunchItCaption);
  ReturnToWIndows->setVisible(settings.ReturnToWindowsVisible);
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
  AdjustFonts1Click();
  LogoPosChanges1Click();
  DisplayStyleChanges1Click();
}

void TDisplayScreen::AdjustFonts1Click() {
  TextInfo2->move(TextInfo2->x(), TextInfo1->y() + TextInfo1->height() + 2);
  TextInfo3->move(TextInfo3->x(), TextInfo2->y() + TextInfo2->height() + 2);
}

void TDisplayScreen::LoadLogo1Click() {
  ImageHolder1->resize(1000, 1000);
  ImageHolder1->hide();
  LogoImage2->hide();
  if (!Global.LogoFile.empty()) {
    const QString path =
        QString::fromStdString(Environment::Current().HostPath(Global.WorkDir + Global.LogoFile).string());
    if (winpath::ToUpper(Global.LogoFile).find(".BMP") != std::string::npos) {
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
  const QPoint place = LogoPlace(Global.LogoPos, SetupScreen->size(), ImageHolder1->size(),
                                 TextInfo3->geometry().bottom() + 1, TextInfo4->y(), ImageHolder1->pos());
  ImageHolder1->move(place);
  LogoImage2->move(place);
}

void TDisplayScreen::DisplayStyleChanges1Click() {
  GradientEffect effect;
  if (DisplayStyleEffect(Global.DisplayStyle, effect)) SetupScreen->SetEffect(effect);
}

// ---------------------------------------------------------------- life cycle

void TDisplayScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TDisplayScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  SetupScreen->setGeometry(rect());
  FormResize();
}

void TDisplayScreen::FormResize() {
  TextInfo4->setGeometry(0, SetupScreen->height() - TextInfo4->height(), SetupScreen->width(),
                         TextInfo4->height());
  CentreWizard();
  AdjustFonts1Click();
  LogoPosChanges1Click();
  DisplayStyleChanges1Click();
}

void TDisplayScreen::FormShow() {
  // An error that escapes a step is reported in a message box, and the show ends there.
  try {
    if (Global.UninstallMode) {
      LoadConfiguration(Global.SourceDir);
      Notebook1->SetPageIndex(7);
      Notebook1PageChanged();
      std::string title = JoinArguments(arguments_);
      UninstallDir = RegisteredUninstallFolder(title);
      if (title.empty()) {
        UninstallDir = GetCurrentDir();
        if (UninstallDir.empty() || UninstallDir.back() != '\\') UninstallDir += '\\';
        title = ReadProfileString(UninstallDir + "uninstaller.cfg", "Name", "Title", "");
      }
      UninstallTitle = title;
      TextInfo1->SetCaption(title);
      TextInfo4->SetCaption("Tavora Uninstaller | Vellmark.");
      if (!TextInfo1->Caption().empty()) {
        LoadConfiguration(UninstallDir);
      } else {
        TextInfo1->SetCaption("No Uninstall Information Found!!");
        Remove->setText("EXIT");
        Remove->setToolTip("No Uninstall Info. Click here to Exit.");
        ProcessMessages();
      }
      FormResize();
      return;
    }

    if (ExpandDistribution) ExpandDistribution();
    if (Global.ExpandFailed) {
      Timer1->start();
      return;
    }
    FormResize();
    LogoImage->Start();
    ReadLicence();
    FirstPage = Global.ReStartOption ? 0 : 1;
    Notebook1->SetPageIndex(FirstPage);
    Notebook1PageChanged();
  } catch (const std::exception& error) {
    std::cerr << "setup: " << DescribeError(error) << "\n";  // the host's reason, for the log
    prompts_->Message("wizard.error", error.what());
  }
}

void TDisplayScreen::ReadLicence() {
  LicenceMemo->clear();
  NoLicence = true;
  const std::string path = Global.WorkDir + "license.txt";
  if (!FileExists(path)) return;
  TFileStream file(path, fmOpenRead);  // a licence that cannot be read stops the show
  std::string text(static_cast<size_t>(file.Size()), '\0');
  if (!text.empty()) file.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
  // Lines end in CR LF, LF or a lone CR, as the text box reads them.
  QString lines = QString::fromStdString(text);
  lines.replace("\r\n", "\n");
  lines.replace('\r', '\n');
  if (lines.endsWith('\n')) lines.chop(1);
  LicenceMemo->setPlainText(lines);
  NoLicence = false;
}

void TDisplayScreen::closeEvent(QCloseEvent* event) {
  FormCloseQuery();
  event->accept();
}

void TDisplayScreen::FormCloseQuery() {
  // No page change or button may run while the screen goes away.
  closing_ = true;
  Notebook1->OnPageChanged = nullptr;
  for (QPushButton* button : {Next1, Back1, Cancel1, decline, Accept})
    QObject::disconnect(button, nullptr, this, nullptr);
}

void TDisplayScreen::keyPressEvent(QKeyEvent* event) {
  // Next1 is the default button: Enter presses it wherever the focus is on the button bar pages.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !Panel1->isHidden() &&
      Next1->isVisible() && Next1->isEnabled()) {
    Next1->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- buttons and pages

void TDisplayScreen::Cancel1Click() {
  close();
}

void TDisplayScreen::declineClick() {
  close();
}

void TDisplayScreen::acceptClick() {
  Notebook1->SetPageIndex(Notebook1->PageIndex() + 1);
}

void TDisplayScreen::Back1Click() {
  if (Notebook1->PageIndex() > FirstPage) Notebook1->SetPageIndex(Notebook1->PageIndex() - 1);
}

void TDisplayScreen::Next1Click() {
  if (Notebook1->PageIndex() < kLastPage) Notebook1->SetPageIndex(Notebook1->PageIndex() + 1);
}

void TDisplayScreen::Main_DirAfterDialog(std::string& name, bool&) {
  if (name.empty() || name.back() != '\\') name += '\\';
}

void TDisplayScreen::Timer1Timer() {
  Timer1->stop();
  close();
}

void TDisplayScreen::Finished1Click() {
  if (FinishActions)
    FinishActions();
  else
    close();
}

void TDisplayScreen::removeClick() {
  if (UninstallRun) {
    UninstallRun();
    return;
  }
  if (FromQString(Remove->text()) == "EXIT") close();
}

void TDisplayScreen::Notebook1PageChanged() {
  if (closing_) return;
  Back1->show();
  Next1->show();
  decline->hide();
  Accept->hide();
  ProcessMessages();
  switch (Notebook1->PageIndex()) {
    case 1:
      decline->show();
      Accept->show();
      Next1->hide();
      if (NoLicence) {
        Notebook1->SetPageIndex(Notebook1->PageIndex() + 1);
        Back1->show();
        Next1->show();
        decline->hide();
        Accept->hide();
      }
      break;
    case 3: BuildPage3(); break;
    case 5:
      Panel1->hide();
      SetWizardSize(262, 94);
      Shape1->SetBrushColor(clLime);
      Shape2->SetBrushColor(clRed);
      Shape3->SetBrushColor(clRed);
      Wizard->move(SetupScreen->width() / 2 - Wizard->width() / 2, TextInfo4->y() - Wizard->height() - 15);
      ProcessMessages();
      PaintNow();
      ProcessMessages();
      if (RunInstallation) RunInstallation();
      break;
    case 6:
      RxLabel3->SetCaption(TextInfo1->Caption());
      SetLaunchItCaption(ExpandPathMacro(Global.LaunchApplication, *Main_Dir));
      ProcessMessages();
      Panel1->hide();
      SetWizardSize(440, 230);
      CentreWizard();
      ProcessMessages();
      PaintNow();
      break;
    case 7:
      Panel1->hide();
      SetWizardSize(345, 175);
      CentreWizard();
      ProcessMessages();
      PaintNow();
      break;
    default: break;
  }
  if (Notebook1->PageIndex() == FirstPage) Back1->hide();
}

void TDisplayScreen::BuildPage3() {
  ListView1->Clear();
  ListView1->SetCheckboxes(false);
  Memo3->clear();
  QStringList summary;
  summary << "Install To: " + ToQString(Main_Dir->Text()) << ""
          << "Folders:";
  for (const std::string& item : Global.DesktopItems) {
    const bool folder_desktop = CheckBox2->isChecked();
    const bool folder_start_menu = CheckBox1->isChecked();
    std::string rest = item, program_name, run_program, field;
    CutFirstToken(rest, ',', program_name);
    CutFirstToken(rest, ',', run_program);
    run_program = ExpandPathMacro(run_program, *Main_Dir);
    CutFirstToken(rest, ',', field);
    const bool start_menu = field == "X";
    CutFirstToken(rest, ',', field);
    const bool desktop = field == "X";
    CutFirstToken(rest, ',', field);
    const bool quick_launch = field == "X";
    CutFirstToken(rest, ',', field);  // the sixth field is not used here
    std::string folder;
    CutFirstToken(rest, ',', folder);

    const QString name = ToQString(program_name);
    summary << ToQString(folder) + ": " + name;
    if (folder_desktop) summary << ToQString(folder) + " Desktop : " + name;
    if (folder_start_menu) summary << ToQString(folder) + " StartMenu : " + name;
    const QIcon icon = SmallFileIcon(Global.WorkDir + NamePart(run_program));
    ListView1->AddRow(name, "StartMenu", icon, start_menu);
    ListView1->AddRow(name, "Desktop", icon, desktop);
    ListView1->AddRow(name, "Quick Launch", icon, quick_launch);
    ProcessMessages();
  }
  Memo3->setPlainText(summary.join('\n'));
  ListView1->SetCheckboxes(true);
  ProcessMessages();
}

// ---------------------------------------------------------------- page views

void TDisplayScreen::SetDest1Caption(const std::string& text) {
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
  ProgressBar1->setValue(std::min(ProgressBar1->value() + 1, ProgressBar1->maximum()));
}
bool TDisplayScreen::CheckBox1Checked() const {
  return CheckBox1->isChecked();
}
bool TDisplayScreen::CheckBox2Checked() const {
  return CheckBox2->isChecked();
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
void TDisplayScreen::NextPage() {
  Notebook1->SetPageIndex(Notebook1->PageIndex() + 1);
}

void TDisplayScreen::SetRxLabel2Caption(const std::string& text) {
  RxLabel2->SetCaption(text);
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
  return launch_it_caption_;
}

void TDisplayScreen::SetLaunchItCaption(const std::string& caption) {
  // The finish actions open what the caption names, so the full text is kept; a long path is
  // shown shortened in the middle.
  launch_it_caption_ = caption;
  SetFittedCaption(LaunchIt, caption, Notebook1->width() - 4);
}
void TDisplayScreen::CloseScreen() {
  close();
}

void TDisplayScreen::SetStartBold(int step, bool bold) {
  QLabel* steps[] = {Start1, Start2, Start3, Start4};
  if (step < 1 || step > 4) return;
  QFont font = steps[step - 1]->font();
  font.setBold(bold);
  steps[step - 1]->setFont(font);
  steps[step - 1]->adjustSize();
}

void TDisplayScreen::SetStatusCaption(const std::string& text) {
  SetFittedCaption(Status1, text, Remove->x() - 6);
}
void TDisplayScreen::SetProgressBar2Range(int min, int max) {
  ProgressBar2->setRange(min, max);
}
void TDisplayScreen::StepProgressBar2() {
  ProgressBar2->setValue(std::min(ProgressBar2->value() + 1, ProgressBar2->maximum()));
}
std::string TDisplayScreen::RemoveCaption() const {
  return FromQString(Remove->text());
}
void TDisplayScreen::SetRemoveCaption(const std::string& text) {
  Remove->setText(ToQString(text));
}
void TDisplayScreen::SetRemoveEnabled(bool enabled) {
  Remove->setEnabled(enabled);
}
void TDisplayScreen::SetTextInfo2Caption(const std::string& text) {
  TextInfo2->SetCaption(text);
}

}  // namespace tavora
