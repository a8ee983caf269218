// Renders every page of the wizard screen, in install and uninstall mode (the uninstaller page
// also during and after a removal), into PNG files:
//   wizard_screenshots OUT_DIR [WIDTH HEIGHT [MEDIUM_DIR]]
// It works in a fresh Windows environment under a temporary root. With MEDIUM_DIR (a medium made
// by `tavora pack`) the install pages come from a real run of setup on it: the expansion dialog
// is captured half-way and the pages show what the medium's work folder and configuration give.
// Without it the screen keeps its design values (the configuration's defaults), with a sample
// licence and sample [Desktop] entries so that the licence and shortcut pages show what a user
// would see.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "engine/InstallJournal.h"
#include "engine/InstallStages.h"
#include "engine/RunMode.h"
#include "engine/ScreenSettings.h"
#include "engine/SetupSession.h"
#include "engine/UninstallLog.h"
#include "engine/UninstallRun.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/Stream.h"
#include "setup/Unzip.h"
#include "state/Global.h"
#include "wizard/DisplayScreen.h"
#include "wizard/QtConversions.h"

using namespace tavora;

namespace {

const char* const kSampleLicence =
    "SAMPLE APPLICATION LICENCE AGREEMENT\r\n"
    "\r\n"
    "1. You may install and use the sample application on any computer.\r\n"
    "2. You may copy the distribution disks for backup purposes.\r\n"
    "3. The application is provided \"as is\", without warranty.\r\n"
    "4. Vellmark is not liable for damage arising from its use.\r\n"
    "\r\n"
    "Use Page Down and Page Up to read the whole agreement.\r\n";

void WriteText(const std::string& path, const std::string& text) {
  TFileStream out(path, fmCreate);
  out.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

void Save(TDisplayScreen& screen, const QString& dir, const QString& name) {
  QCoreApplication::processEvents();
  const QString path = QDir(dir).filePath(name + ".png");
  if (!screen.grab().save(path)) {
    std::cerr << "wizard_screenshots: cannot write " << path.toStdString() << "\n";
    std::exit(1);
  }
  std::cout << path.toStdString() << "\n";
}

// The screen as it stands with the expansion dialog over it, the dialog with a plain title bar
// (the offscreen platform draws no window frames).
void SaveExpansion(TDisplayScreen& screen, TUNZIP& dialog, const QString& dir) {
  QImage image = screen.grab().toImage();
  const QImage client = dialog.grab().toImage();
  const int bar = 18;
  const QRect frame(image.width() / 2 - client.width() / 2 - 3,
                    image.height() / 2 - (client.height() + bar) / 2 - 3, client.width() + 6,
                    client.height() + bar + 6);
  {
    QPainter p(&image);
    p.fillRect(frame, QColor(192, 192, 192));
    p.setPen(Qt::white);
    p.drawLine(frame.topLeft(), frame.topRight());
    p.drawLine(frame.topLeft(), frame.bottomLeft());
    p.setPen(Qt::black);
    p.drawLine(frame.bottomLeft(), frame.bottomRight());
    p.drawLine(frame.topRight(), frame.bottomRight());
    const QRect title(frame.left() + 3, frame.top() + 3, client.width(), bar);
    p.fillRect(title, QColor(0, 0, 128));
    p.setPen(Qt::white);
    p.setFont(DesignFont("MS Sans Serif", -11, fsBold));
    p.drawText(title.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, dialog.windowTitle());
    p.drawImage(title.bottomLeft() + QPoint(0, 1), client);
  }
  const QString path = QDir(dir).filePath("install-expanding.png");
  if (!image.save(path)) {
    std::cerr << "wizard_screenshots: cannot write " << path.toStdString() << "\n";
    std::exit(1);
  }
  std::cout << path.toStdString() << "\n";
}

// medium: empty for the design values, else a host folder holding a packed medium.
// The install page of a real run, saved when the bar first shows half way, with the caption of
// the file being copied then.
class MidRunCapture : public InstallJournal {
 public:
  MidRunCapture(TDisplayScreen& screen, QString out)
      : InstallJournal(screen), screen_(screen), out_(std::move(out)) {}
  void SetProgressBar1Max(int max) override {
    max_ = max;
    InstallJournal::SetProgressBar1Max(max);
  }
  void SetDest1Caption(const std::string& text) override {
    InstallJournal::SetDest1Caption(text);
    if (saved_ || ProgressBar1Position() * 2 < max_) return;
    saved_ = true;
    Save(screen_, out_, "install-5-progress");
  }

 private:
  TDisplayScreen& screen_;
  QString out_;
  int max_ = 0;
  bool saved_ = false;
};

void InstallMode(const QString& out, QSize size, const std::string& medium) {
  SetupState record;  // this run's own setup state
  if (!medium.empty() && !Environment::Current().SetCurrentDir(
                             Environment::Current().WinPathOfHost(std::filesystem::absolute(medium)))) {
    std::cerr << "wizard_screenshots: no medium in " << medium << "\n";
    std::exit(1);
  }
  SetupSession session(record);
  session.Initialise(false);
  TDisplayScreen screen(session);
  if (medium.empty()) {
    record.ReStartOption = true;  // start on the welcome page so that every page can be shown
    record.DesktopItems = {"Sample Editor,<InstallDir>\\editor.exe,X,X,,,Sample Application",
                           "Read Me,<InstallDir>\\readme.txt,X,,,,Sample Application"};
    ForceDirectories(record.WorkDir);
    WriteText(record.WorkDir + "license.txt", kSampleLicence);
    // The programs as the expansion stage leaves them, so the shortcut rows show their icons.
    WriteText(record.WorkDir + "editor.exe", "MZ");
    WriteText(record.WorkDir + "readme.txt", "Read me.");
  } else {
    // Wired as setup wires it; the sample's configuration starts on the welcome page.
    session.ExpandDistribution = [&screen, &out](SetupSession& run) {
      bool saved = false;
      return RunExpansionDialog(
          run, &screen,
          [](const std::string& reason) { std::cerr << "wizard_screenshots: " << reason << "\n"; },
          [&](TUNZIP& dialog) {
            if (saved || dialog.ProgressBar1->value() * 2 < dialog.ProgressBar1->maximum()) return;
            saved = true;
            SaveExpansion(screen, dialog, out);
          });
    };
  }
  std::unique_ptr<MidRunCapture> capture;
  if (medium.empty()) {
    session.RunInstallation = [&](SetupSession&) {
      // A moment of a run, as the installation run leaves the page while copying.
      screen.SetDest1Caption("Installing : editor.exe");
      screen.SetProgressBar1Max(10);
      screen.SetProgressBar1Position(4);
      Save(screen, out, "install-5-progress");
    };
  } else {
    // The real run, as setup wires it, watched through its page.
    AttachInstallStages(session);
    capture = std::make_unique<MidRunCapture>(screen, out);
    SessionViews views = session.Views();
    views.Install = capture.get();
    session.Attach(views);
  }
  screen.resize(size);
  screen.show();
  if (record.ExpandFailed) {
    std::cerr << "wizard_screenshots: the medium could not be expanded\n";
    std::exit(1);
  }
  const char* names[] = {"install-0-welcome", "install-1-licence", "install-2-destination",
                         "install-3-shortcuts", "install-4-ready"};
  for (int page = 0; page <= 4; ++page) {
    if (page == 2)
      screen.Accept->click();
    else if (page > 0)
      screen.Next1->click();
    Save(screen, out, names[page]);
  }
  screen.Next1->click();  // the run saves the progress page and the session moves on
  Save(screen, out, "install-6-finished");
  screen.close();
  ForceDirectories(record.WorkDir);  // the lists are gone with the screen; the folder stays
  Environment::Current().SetCurrentDir("C:\\");
}

// The screen as a configuration would dress it: own title lines, another effect and a logo. The
// values go into the record and through ApplyScreenSettings, as a configuration load puts them.
void SampleAppearance(const QString& out, QSize size) {
  SetupState record;  // this run's own setup state
  SetupSession session(record);
  session.Initialise(false);
  TDisplayScreen screen(session);
  ForceDirectories(record.WorkDir);
  // The work folder is named by the time of day: whether it is the install mode's one, with its
  // licence, must not depend on the clock, or the licence page differs from run to run.
  WriteText(record.WorkDir + "license.txt", kSampleLicence);
  QImage logo(150, 60, QImage::Format_RGB32);
  logo.fill(QColor(255, 0, 255));  // the bottom-left colour is the transparent one
  {
    QPainter p(&logo);  // no antialiasing on the edge: blended pixels would not be transparent
    p.setBrush(QColor(250, 200, 60));
    p.setPen(QPen(QColor(90, 50, 0), 2));
    p.drawRoundedRect(QRectF(4, 8, 142, 44), 10, 10);
    p.setPen(QColor(60, 30, 0));
    p.setFont(QFont("Liberation Serif", 20, QFont::Bold));
    p.drawText(QRectF(4, 8, 142, 44), Qt::AlignCenter, "SAMPLE");
  }
  logo.save(QString::fromStdString(Environment::Current().HostPath(record.WorkDir + "logo.bmp").string()),
            "BMP");
  ScreenSettings settings = screen.CurrentScreenSettings();
  settings.TitleLines[0].Caption = "Sample Application 2.0";
  settings.TitleLines[0].Font.Height = -40;
  settings.TitleLines[0].Font.Style = fsBold | fsItalic;
  settings.TitleLines[1].Caption = "\xA9 Vellmark Software, Z\xFCrich";  // ANSI, as install.cfg holds it
  settings.TitleLines[2].Caption = "Support: www.vellmark.example/support";
  settings.FromColor = 0x402000;  // dark blue (BGR)
  settings.ToColor = 0xC08040;    // light steel blue
  record.DisplayStyle = "Down";
  record.LogoPos = "Upper Right";
  record.LogoFile = "logo.bmp";
  screen.ApplyScreenSettings(settings);
  screen.resize(size);
  screen.show();
  Save(screen, out, "appearance-sample");
  screen.close();
}

// The uninstaller page as the run drives it, saving the page once in the middle of the run and
// once at its end, where the real screen would close.
class CapturingUninstallerPage : public UninstallerPageView {
 public:
  CapturingUninstallerPage(TDisplayScreen& screen, QString out) : screen_(screen), out_(std::move(out)) {}
  void SetStartBold(int step, bool bold) override { screen_.SetStartBold(step, bold); }
  void SetShapeColor(int shape, TColor color) override { screen_.SetShapeColor(shape, color); }
  void SetStatusCaption(const std::string& text) override {
    screen_.SetStatusCaption(text);
    if (!during_saved_ && text.starts_with("Removing ")) {
      during_saved_ = true;
      Save(screen_, out_, "uninstall-7-removing");
    }
  }
  void SetProgressBar2Range(int min, int max) override { screen_.SetProgressBar2Range(min, max); }
  void StepProgressBar2() override { screen_.StepProgressBar2(); }
  void SetRemoveCaption(const std::string& text) override { screen_.SetRemoveCaption(text); }
  void SetRemoveEnabled(bool enabled) override { screen_.SetRemoveEnabled(enabled); }
  void SetRemoveHint(const std::string& text) override { screen_.SetRemoveHint(text); }
  void SetTextInfo2Caption(const std::string& text) override { screen_.SetTextInfo2Caption(text); }
  void ProcessMessages() override { screen_.ProcessMessages(); }
  void CloseScreen() override { Save(screen_, out_, "uninstall-7-removed"); }

 private:
  TDisplayScreen& screen_;
  QString out_;
  bool during_saved_ = false;
};

void UninstallMode(const QString& out, QSize size, bool registered) {
  SetupState record;  // this run's own setup state
  std::vector<std::string> arguments;
  if (registered) {
    const std::string folder = "C:\\Program Files\\Tavora\\";
    ForceDirectories(folder);
    WriteProfileString(folder + kUninstallLogName, "Name", "Title", "Sample Application");
    TRegistry registry(Hive::LocalMachine);
    registry.OpenKey(std::string(kUninstallKeyPrefix) + "Sample Application", true);
    registry.WriteString("UninstallString", folder + "setup.exe Sample Application");
    arguments = {"Sample", "Application"};
  }
  SetupSession session(record);
  session.Initialise(true, arguments);
  TDisplayScreen screen(session);
  screen.resize(size);
  screen.show();
  Save(screen, out, registered ? "uninstall-7-uninstaller" : "uninstall-7-no-information");
  if (registered) {
    // An installation to remove: its files, a program folder with a link, and their log.
    const std::string folder = "C:\\Program Files\\Tavora\\";
    const std::string programs = "C:\\WINDOWS\\Start Menu\\Programs\\Sample Application";
    ForceDirectories(programs);
    for (const char* name : {"editor.exe", "readme.txt", "setup.exe"}) WriteText(folder + name, "sample");
    WriteText(programs + "\\Sample Editor.lnk", "link");
    {
      UninstallLog log(folder + kUninstallLogName);
      log.Log("Files", folder + "*.*");
      log.Log("Files", programs + "\\Sample Editor.lnk");
      log.Log("Folder", programs);
      log.WriteTitle("Sample Application");
    }
    CapturingUninstallerPage page(screen, out);
    session.UninstallRun = [&](SetupSession& s) {
      UninstallFromLog(s.UninstallDir(), s.UninstallTitle(), page, s.Questions(), std::cerr);
    };
    screen.Remove->click();
  }
  screen.close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: wizard_screenshots OUT_DIR [WIDTH HEIGHT [MEDIUM_DIR]]\n";
    return 2;
  }
  QApplication app(argc, argv);
  // A blinking text cursor would be caught on or off by chance: the pictures differ run to run.
  QApplication::setCursorFlashTime(0);
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QSize size = argc >= 4 ? QSize(std::atoi(argv[2]), std::atoi(argv[3])) : QSize(1024, 768);
  QDir().mkpath(out);
  QTemporaryDir root;
  if (!root.isValid()) return 1;
  Environment::Use(root.path().toStdString()).SetCurrentDir("C:\\");
  QApplication::setApplicationName(ApplicationTitle(false));
  InstallMode(out, size, argc >= 5 ? argv[4] : "");
  SampleAppearance(out, size);
  QApplication::setApplicationName(ApplicationTitle(true));
  UninstallMode(out, size, false);
  UninstallMode(out, size, true);
  return 0;
}
