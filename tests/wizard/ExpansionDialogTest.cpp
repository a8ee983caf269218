// setup started on a medium: the expansion dialog unpacks it into the work folder and the wizard
// opens on its first page drawn from there; a failed expansion leaves the dialog and ends the run.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "archive/SegFixtures.h"
#include "platform/Environment.h"
#include "setup/Unzip.h"
#include "wizard/WizardFixture.h"

namespace tavora::test {
namespace {

std::string BmpBytes() {
  QImage logo(40, 20, QImage::Format_RGB32);
  logo.fill(QColor(255, 0, 255));
  for (int x = 5; x < 35; ++x) logo.setPixel(x, 10, qRgb(250, 200, 60));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  logo.save(&buffer, "BMP");
  return bytes.toStdString();
}

class ExpansionDialogTest : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    ForceDirectories("C:\\MEDIA");
    WriteFile("C:\\MEDIA\\setup.exe", "MZ setup");
    WriteFile("C:\\MEDIA\\install.cfg", "[Setup Screen]\r\nText Line 1=Orrery\r\nLogo File=orrlogo.bmp\r\n");
    WriteFile("C:\\MEDIA\\finstall.cfg", "Installation Directory\torrery.exe\r\n");
    const std::vector<ArchiveLayout> archives = {
        {"C:\\pkg\\*.*", {{"orrery.exe", "MZ orrery"}, {"license.txt", "LICENCE\r\nline two\r\n"}}},
        {"C:\\pkg\\art\\*.*", {{"orrlogo.bmp", BmpBytes()}}},
    };
    ASSERT_GE(WriteSegments("C:\\MEDIA", "disk", SetStream(archives), 100), 3);
    Environment::Current().SetCurrentDir("C:\\MEDIA");  // the session's SourceDir
  }

  // The screen wired the way setup wires it.
  std::unique_ptr<TDisplayScreen> SetupScreen() {
    auto screen = MakeScreen(false);
    TDisplayScreen* raw = screen.get();
    session().ExpandDistribution = [this, raw](SetupSession& run) {
      return RunExpansionDialog(
          run, raw, [this](const std::string& reason) { reasons.push_back(reason); },
          [this](TUNZIP& dialog) {
            dialog_seen = dialog.isVisible();
            positions.push_back(dialog.ProgressBar1->value());
          });
    };
    return screen;
  }

  // The dialogs still alive once the message loop has had its turn (a closed one frees itself).
  static std::vector<TUNZIP*> Dialogs(TDisplayScreen& screen) {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    const QList<TUNZIP*> found = screen.findChildren<TUNZIP*>();
    return {found.begin(), found.end()};
  }

  std::vector<std::string> reasons;
  std::vector<int> positions;
  bool dialog_seen = false;
};

TEST_F(ExpansionDialogTest, DialogIsLaidOutAsDesigned) {
  RecordingPrompts p;
  TUNZIP dialog(
      {}, [](const std::string&) { return size_t{0}; }, p);
  EXPECT_EQ(dialog.windowTitle(), "Tavora - Setup");
  EXPECT_EQ(dialog.size(), QSize(341, 71));
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowSystemMenuHint);
  EXPECT_EQ(dialog.Label1->text(),
            "Tavora is De-Compressing files needed to Setup the Wizard. Please Standby.");
  EXPECT_EQ(dialog.Label1->geometry(), QRect(16, 8, 313, 33));
  EXPECT_TRUE(dialog.Label1->wordWrap());
  EXPECT_EQ(dialog.Label1->font().pixelSize(), 11);
  EXPECT_EQ(dialog.font().pixelSize(), 13);
  EXPECT_EQ(dialog.ProgressBar1->geometry(), QRect(16, 48, 313, 17));
  EXPECT_EQ(dialog.ProgressBar1->minimum(), 0);

  // While it works, neither a window manager's close nor Escape takes it away.
  QPointer<TUNZIP> working = new TUNZIP(
      {}, [](const std::string&) { return size_t{0}; }, p);
  working->show();
  working->close();
  QTest::keyClick(working, Qt::Key_Escape);
  EXPECT_TRUE(working->isVisible());
  delete working;
}

TEST_F(ExpansionDialogTest, SetupOnAMediumExpandsItAndOpensOnTheLicenceFromTheWorkFolder) {
  auto screen = SetupScreen();
  screen->show();
  EXPECT_FALSE(record.ExpandFailed);
  EXPECT_TRUE(reasons.empty());
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(HostFilesUnder(Host(record.WorkDir)),
            (std::vector<std::string>{"finstall.cfg", "install.cfg", "license.txt", "orrery.exe",
                                      "orrlogo.bmp", "setup.exe"}));
  // The dialog was on screen while it worked, its bar full at the end, and it is gone now.
  EXPECT_TRUE(dialog_seen);
  EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3, 3, 3, 3}));
  EXPECT_TRUE(Dialogs(*screen).empty());
  // The first page: the licence from the work folder, the title and logo of its configuration.
  EXPECT_EQ(screen->Notebook1->PageIndex(), 1);
  EXPECT_FALSE(session().NoLicence());
  EXPECT_EQ(screen->LicenceMemo->toPlainText().toStdString(), "LICENCE\nline two");
  EXPECT_EQ(screen->TextInfo1->Caption(), "Orrery");
  EXPECT_FALSE(screen->LogoImage2->isHidden());
  screen->close();
}

TEST_F(ExpansionDialogTest, AFailedExpansionKeepsTheDialogAndClosesTheWizard) {
  DeleteFile("C:\\MEDIA\\setup.exe");
  auto screen = SetupScreen();
  screen->show();
  EXPECT_TRUE(record.ExpandFailed);
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, "Error Expanding Files!!");
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_EQ(reasons[0].rfind("Cannot open file C:\\MEDIA\\setup.exe", 0), 0u) << reasons[0];
  const auto dialogs = Dialogs(*screen);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(dialogs[0]->isVisible());
  // No page is set up; the wizard's timer closes it.
  EXPECT_TRUE(screen->Timer1->isActive());
  EXPECT_TRUE(screen->LicenceMemo->toPlainText().isEmpty());
  screen->Timer1Timer();
  EXPECT_FALSE(screen->isVisible());
}

}  // namespace
}  // namespace tavora::test
