// Page building: the controls of the screen as designed, the frame first and then one builder
// per page of the notebook. Nothing here decides what a page shows later; the session does.
#include <QTimer>

#include "engine/Configuration.h"
#include "wizard/DesignPictures.h"
#include "wizard/DisplayScreen.h"
#include "wizard/QtConversions.h"
#include "wizard/ScreenLayout.h"

namespace tavora {

namespace {

const char* const kWelcomeText =
    "It is strongly recommended that you exit all windows programs before running this Setup program. "
    "Click Cancel to quit Setup and then close any programs you have running ( Re-Boot if Necessary ). "
    "Click Next continue with Setup Program.";

// The geometry's size picks the mode. An empty size such as {8, 8, 0, 0} places the label at (8,
// 8) and sizes it to its text. A default QRect(), which has zero width and height, does the same
// at (0, 0).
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

QPushButton* MakeButton(QWidget* parent, const QString& text, QRect geometry) {
  auto* button = new QPushButton(text, parent);
  button->setGeometry(geometry);
  // No button becomes default by taking focus, so Next1, made default explicitly, stays the only
  // one Enter reaches.
  button->setAutoDefault(false);
  return button;
}

QLabel* MakeSidePicture(QWidget* page, SideMotif motif) {
  auto* panel = new QLabel(page);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setLineWidth(1);
  panel->setGeometry(4, 3, 89, 215);
  panel->setScaledContents(true);
  // The picture is made for the contents inside the one-pixel sunken frame, so the 89x215 panel
  // asks for 87x213; scaled contents stretches it if the size differs.
  panel->setPixmap(SidePicture(motif, panel->contentsRect().size()));
  return panel;
}

// Headings use black text with a white shadow. The caller's height goes straight into the font;
// every caller here passes a negative one.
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
  // A fixed 0..100 range until the session sets its own maximum or range through the page views.
  bar->setRange(0, 100);
  bar->setValue(0);
  return bar;
}

TShadowLabel* MakeTitleLine(QWidget* parent, const TitleLineSettings& design, QPoint place) {
  auto* label = new TShadowLabel(parent);
  label->SetFont(design.Font);
  label->SetShadowColor(design.ShadowColor);
  label->SetCaption(design.Caption);
  label->move(place);
  return label;
}

}  // namespace

void TDisplayScreen::BuildFrame() {
  // Runs before the first setFont below, so whatever it installs is in place when the design fonts
  // are used.
  InstallFontSubstitutes();
  // A top-level window with no title bar or border, as it is shown over the whole display.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  // What the task bar shows for the program: the application title, exactly.
  setWindowTitle(session_.ApplicationTitle());
  // The icon depends on the run mode, so install and uninstall runs differ in the task bar.
  setWindowIcon(WindowIcon(session_.UninstallMode()));
  setFont(DesignFont("MS Sans Serif", -11));
  // Button-face grey for the window and buttons, with black text and white edit bases. It is set
  // on the screen so every child inherits it.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ToQColor(clBtnFace));
  palette.setColor(QPalette::Button, ToQColor(clBtnFace));
  palette.setColor(QPalette::WindowText, Qt::black);
  palette.setColor(QPalette::ButtonText, Qt::black);
  palette.setColor(QPalette::Text, Qt::black);
  palette.setColor(QPalette::Base, Qt::white);
  setPalette(palette);
  // Design size only; FormCreate fits the background to the real rect and runs FormResize.
  resize(kDesignWidth, kDesignHeight);

  // The background and what sits on it.
  SetupScreen = new TGradientPanel(this);
  SetupScreen->SetStartColor(clBlue);
  SetupScreen->SetEndColor(clBlack);
  SetupScreen->SetEffect(GradientEffect::HorizontalIn);
  SetupScreen->SetBitmap(BackgroundBitmap());
  const std::array<TitleLineSettings, 4> design = DesignTitleLines();
  TextInfo1 = MakeTitleLine(SetupScreen, design[0], {8, 8});
  TextInfo2 = MakeTitleLine(SetupScreen, design[1], {8, 40});
  TextInfo3 = MakeTitleLine(SetupScreen, design[2], {8, 56});
  // TextInfo4 gets only centring here, no design position. The install page later places the
  // wizard 15 pixels above TextInfo4's top.
  TextInfo4 = MakeTitleLine(SetupScreen, design[3], {0, 0});
  TextInfo4->SetCentred(true);

  LogoImage2 = new TImage(SetupScreen);
  LogoImage2->setGeometry(392, 8, 105, 65);
  // Both logo holders start hidden.
  LogoImage2->hide();
  ImageHolder1 = new TBevelPanel(SetupScreen);
  ImageHolder1->SetBevels(Bevel::Raised, Bevel::Lowered, 2);
  ImageHolder1->SetColor(clBtnFace);
  ImageHolder1->setGeometry(408, 8, 161, 73);
  ImageHolder1->hide();
  LogoImage = new TAnimatedGif(ImageHolder1);
  // LogoImage sits 4 pixels inside ImageHolder1's 161x73 frame: 161 - 8 = 153 and 73 - 8 = 65.
  LogoImage->setGeometry(4, 4, 153, 65);

  // The wizard panel with its button bar and notebook.
  Wizard = new TBevelPanel(SetupScreen);
  Wizard->SetBevels(Bevel::Raised, Bevel::Lowered, 3);
  Wizard->SetColor(clBtnFace);
  Wizard->setAutoFillBackground(false);
  // Starts at the design size. ShowPage resizes it for the install, finished and uninstaller
  // pages.
  Wizard->resize(kWizardWidth, kWizardHeight);
  // Panel1 and the notebook get no geometry here. LayoutWizard puts the bar at the bottom of
  // Wizard's client area and the notebook above it.
  Panel1 = new QWidget(Wizard);
  Bevel1 = new TBevelLine(Panel1);
  Cancel1 = MakeButton(Panel1, "&Cancel", {8, 8, 75, 25});
  decline = MakeButton(Panel1, "&Decline", {120, 8, 75, 25});
  Accept = MakeButton(Panel1, "&Accept", {208, 8, 75, 25});
  Back1 = MakeButton(Panel1, "<< &Back", {296, 8, 60, 25});
  Next1 = MakeButton(Panel1, "&Next >>", {360, 8, 60, 25});
  // keyPressEvent also sends Enter to this button while the button bar is showing.
  Next1->setDefault(true);
  Notebook1 = new TNotebook(Wizard);

  Timer1 = new QTimer(this);
  // A one-second interval. Timer1Timer stops the timer on its first timeout and closes the screen,
  // so each start ends in exactly one close.
  Timer1->setInterval(1000);
}

// Page 0: welcome.
void TDisplayScreen::BuildWelcomePage() {
  // A page becomes index 0 only if it is added first. ShowPage casts WizardPage straight to an
  // index, and FormCreate reaches the licence page as Page(1), so the builders must run in page
  // order.
  QWidget* page = Notebook1->AddPage("page1");
  GradPan5 = MakeSidePicture(page, SideMotif::Welcome);
  // All three captions start empty. FormCreate gives Label14 the welcome notice and leaves the
  // other two empty.
  Label14 = MakeLabel(page, "", {96, 8, 329, 81}, true);
  Label15 = MakeLabel(page, "", {96, 112, 329, 33}, true);
  Label16 = MakeLabel(page, "", {96, 160, 329, 49}, true);
}

// Page 1: licence.
void TDisplayScreen::BuildLicencePage() {
  QWidget* page = Notebook1->AddPage("Page2");
  Label3 = MakeLabel(
      page, "Click on Accept to continue with install process. pgdn/pgup to view License information.",
      {8, 8, 0, 0});
  Panel2 = new QWidget(page);
  // Empty geometry places Label4 at Panel2's origin, sized to its text for now. LayoutWizard later
  // makes Panel2 the notebook's bottom 40 pixels and insets Label4 by 8 pixels on each side.
  Label4 =
      MakeLabel(Panel2,
                "You must select Accept or Decline to Continue with installation. if you accept License then "
                "click Accept!",
                {}, true);
  Label4->setAlignment(Qt::AlignCenter);
}

// Page 2: destination.
void TDisplayScreen::BuildDestinationPage() {
  QWidget* page = Notebook1->AddPage("Page3");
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
  // Only the starting text: Main_Dir is the session's destination edit, so anything the session
  // sets replaces it.
  Main_Dir->SetText("C:\\Program Files\\");
}

// Page 3: program folder and shortcuts.
void TDisplayScreen::BuildShortcutsPage() {
  QWidget* page = Notebook1->AddPage("Page4");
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
  // The two column widths sum to 315 of the list's 329 pixels.
  ListView1->setColumnWidth(0, 205);
  ListView1->setColumnWidth(1, 110);
  ListView1->setFont(DesignFont("Arial", -11));
  // The space-bar tick this tip describes is handled by TListView, and only while the row boxes
  // are on.
  ListView1->setToolTip("if No Mouse the Use the SPACE Bar to Select/Unselect items.");
}

// Page 4: ready to install.
void TDisplayScreen::BuildReadyToInstallPage() {
  QWidget* page = Notebook1->AddPage("ReadyToInstall");
  GradPan1 = MakeSidePicture(page, SideMotif::Ready);
  RxLabel5 = MakeHeading(page, "Ready to Install Application:", {96, 8}, -21, 0);
  // The placeholder text "Memo3" stays until SetMemo3Lines replaces it.
  Memo3 = new QPlainTextEdit("Memo3", page);
  Memo3->setGeometry(96, 40, 329, 177);
  Memo3->setReadOnly(true);
}

// Page 5: install progress.
void TDisplayScreen::BuildInstallPage() {
  QWidget* page = Notebook1->AddPage("install");
  source = MakeLabel(page, "Installing Files", {32, 8, 0, 0});
  Dest1 = MakeLabel(page, "FileName:", {104, 8, 0, 0});
  Label1 = MakeLabel(page, "Create Icons and Folders", {32, 28, 0, 0});
  Label2 = MakeLabel(page, "Process Registry Entires", {32, 48, 0, 0});
  // The first phase lamp starts lime and the other two red; the session recolours them through
  // SetShapeColor.
  Shape1 = MakeLamp(page, {8, 8, 15, 17}, clLime);
  Shape2 = MakeLamp(page, {8, 28, 15, 17}, clRed);
  Shape3 = MakeLamp(page, {8, 48, 15, 17}, clRed);
  ProgressBar1 = MakeProgressBar(page, {32, 68, 217, 13});
}

// Page 6: finished.
void TDisplayScreen::BuildFinishedPage() {
  QWidget* page = Notebook1->AddPage("Finished");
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
  // The three radio buttons share one parent, so Qt keeps them exclusive. Return to Windows starts
  // checked and, after the hides below, is the only one visible.
  ReturnToWIndows->setChecked(true);
  LaunchIt = MakeLabel(page, "Program to Launch", {144, 128, 0, 0});
  // The caption is also kept in launch_it_caption_, and LaunchItCaption reads it back from there.
  launch_it_caption_ = "Program to Launch";
  // Until a configuration says otherwise the page offers what its defaults offer: no restart
  // and no program to launch.
  reboot->hide();
  LaunchItOption->hide();
  LaunchIt->hide();
  Finished1 = MakeButton(page, "&Finished", {200, 184, 107, 25});
}

// Page 7: uninstaller.
void TDisplayScreen::BuildUninstallerPage() {
  QWidget* page = Notebook1->AddPage("Uninstaller");
  Start1 = MakeLabel(page, "Remove Installed Files.", {40, 8, 0, 0});
  Start2 = MakeLabel(page, "Remove Extra Directories Created.", {40, 32, 0, 0});
  Start3 = MakeLabel(page, "Remove Folders.", {40, 56, 0, 0});
  Start4 = MakeLabel(page, "Remove Register Information.", {40, 80, 0, 0});
  Label5 = MakeLabel(page, "Status:", {8, 129, 0, 0});
  Label5->setFont(DesignFont("MS Sans Serif", -11, fsBold));
  // Label5 is sized to its bold text before Status1 is placed, so Status1 starts 6 pixels right of
  // where the bold "Status:" ends.
  Label5->adjustSize();
  Status1 = MakeLabel(page, "", {Label5->geometry().right() + 6, 129, 0, 0});
  Shape4 = MakeLamp(page, {8, 8, 17, 17}, clLime);
  Shape5 = MakeLamp(page, {8, 32, 17, 17}, clRed);
  Shape6 = MakeLamp(page, {8, 56, 17, 17}, clRed);
  Shape7 = MakeLamp(page, {8, 80, 17, 17}, clRed);
  ProgressBar2 = MakeProgressBar(page, {8, 142, 321, 16});
  // The session enables, relabels and hints this button through the uninstaller view.
  Remove = MakeButton(page, "Start &Uninstall", {208, 96, 121, 41});
  Remove->setIcon(QIcon(RemoveGlyph()));
  Remove->setIconSize({24, 24});
}

// Each lambda uses this as its context, so the connections end with the screen. FormCloseQuery
// disconnects only the five button-bar buttons; Finished1, Remove and the timer stay connected.
void TDisplayScreen::ConnectButtons() {
  QObject::connect(Cancel1, &QPushButton::clicked, this, [this] { Cancel1Click(); });
  QObject::connect(decline, &QPushButton::clicked, this, [this] { declineClick(); });
  QObject::connect(Accept, &QPushButton::clicked, this, [this] { acceptClick(); });
  QObject::connect(Back1, &QPushButton::clicked, this, [this] { Back1Click(); });
  QObject::connect(Next1, &QPushButton::clicked, this, [this] { Next1Click(); });
  QObject::connect(Finished1, &QPushButton::clicked, this, [this] { Finished1Click(); });
  QObject::connect(Remove, &QPushButton::clicked, this, [this] { removeClick(); });
  QObject::connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // Main_Dir uses plain callbacks rather than signals. The chooser's result goes to the session,
  // which may rewrite name and action in place, and the session's answer decides folder creation.
  Main_Dir->OnAfterDialog = [this](std::string& name, bool& action) { Main_DirAfterDialog(name, action); };
  Main_Dir->OnCreateFolder = [this](const std::string& folder) {
    return session_.CreateChosenFolder(folder);
  };
}

// Needs the builders to have run first, since it uses Notebook1->Page(1), Label14 to Label16 and
// Next1. Until it runs, LicenceMemo keeps its null default.
void TDisplayScreen::FormCreate() {
  LicenceMemo = new QPlainTextEdit(Notebook1->Page(1));
  LicenceMemo->clear();
  LicenceMemo->setGeometry(8, 24, 415, 161);
  // No wrapping and no scroll bars: lines keep their layout, and the text is paged through with
  // the keyboard, as Label3 tells the user.
  LicenceMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  LicenceMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  LicenceMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  LicenceMemo->setReadOnly(true);
  // Without scroll bars the keyboard is the way through the text (PgDn, PgUp).
  LicenceMemo->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);

  Label14->setText(kWelcomeText);
  Label15->setText("");
  Label16->setText("");

  // The background takes the screen's current rect first, so FormResize then works from that size.
  SetupScreen->setGeometry(rect());
  FormResize();

  // Focus starts on Next1, the default button, so keyboard users begin on the main action.
  Next1->setFocus();
}

}  // namespace tavora
