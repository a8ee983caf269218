// The wizard screen after a load of install.cfg by its session: captions, fonts, colours and the
// Finished page's choices.
#include <gmock/gmock.h>

#include <QDir>
#include <QImage>
#include <filesystem>
#include <vector>

#include "WizardFixture.h"
#include "engine/Configuration.h"
#include "platform/Environment.h"
#include "support/GermanPackage.h"
#include "support/ToolRunner.h"
#include "wizard/QtConversions.h"

namespace tavora::test {
namespace {

constexpr const char* kWork = "C:\\Work\\";

class ConfigurationScreenTest : public WizardTest {
 protected:
  // Creates the work folder so that WriteConfig and the logo save below have somewhere to write.
  void SetUp() override {
    WizardTest::SetUp();
    screen = MakeScreen(false);
    record.WorkDir = kWork;  // after the screen, which computes its own
    ForceDirectories(kWork);
  }
  // Destroys the screen first, then resets the shared SetupState, so the next test starts from a
  // fresh record before the base fixture tears down.
  void TearDown() override {
    screen.reset();
    record = SetupState{};
    WizardTest::TearDown();
  }
  // Overwrites install.cfg in the work folder on each call; the second load in
  // ScreenShowsTheLoadedValues depends on the first file being replaced, not merged.
  void WriteConfig(const std::string& text) { WriteFile(std::string(kWork) + "install.cfg", text); }
  // Counts exact matches only, with no tolerance, so anti-aliased edge pixels are not counted.
  // QColor::rgb() reports an opaque alpha, so only the red, green and blue channels decide a
  // match.
  static int CountPixels(const QImage& image, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y).rgb() == color.rgb();
    return count;
  }

  // Replaced by a new screen on each pass of the encoding loop, which destroys the previous one.
  std::unique_ptr<TDisplayScreen> screen;
};

// Before any configuration is loaded, the four title lines must carry the design font, size,
// resolution, colour and shadow.
TEST_F(ConfigurationScreenTest, DesignValuesMatchTheHeadlessStart) {
  const ScreenSettings shown = screen->CurrentScreenSettings();
  const ScreenSettings design = DesignScreenSettings();
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shown.TitleLines[i].Font.Name, design.TitleLines[i].Font.Name);
    EXPECT_EQ(shown.TitleLines[i].Font.Height, design.TitleLines[i].Font.Height);
    EXPECT_EQ(shown.TitleLines[i].Font.PixelsPerInch, design.TitleLines[i].Font.PixelsPerInch);
    EXPECT_EQ(shown.TitleLines[i].Font.Color, design.TitleLines[i].Font.Color);
    EXPECT_EQ(shown.TitleLines[i].ShadowColor, design.TitleLines[i].ShadowColor);
  }
}

TEST_F(ConfigurationScreenTest, ScreenShowsTheLoadedValues) {
  QImage logo(40, 20, QImage::Format_RGB32);
  logo.fill(QColor(200, 30, 30));
  // The logo is saved under the work folder, while Logo File names another folder; the screen only
  // finds it by its file name.
  ASSERT_TRUE(logo.save(
      QString::fromStdString(Environment::Current().HostPath("C:\\Work\\orrlogo.bmp").string()), "BMP"));
  WriteConfig(
      "[Setup Screen]\n"
      "Text Line 1=Orrery Star Atlas\n"
      "Text Line 1 Font Name=Arial\n"
      "Text Line 1 Font Size=28\n"
      "Text Line 1 Font Color=0x0000FFFF\n"
      "Text Line 1 Font Style=fsBold,fsItalic,\n"
      "Text Line 1 Shadow Color=0x00FF0000\n"
      "Text Line 2=Vellmark Sky Software\n"
      "Text Line 2 Font Height=-20\n"
      "Text Line 3=Charts of the night sky\n"
      "Text Line 4=Copyright Vellmark\n"
      "Text Line 4 Font Style=fsUnderline,\n"
      "From Color=0x00400000\n"
      "To Color=0x00000040\n"
      "Image Border Color=0x000000FF\n"
      "Logo File=C:\\Build\\orrlogo.bmp\n"
      "ReBoot Option=1\n"
      "Launch Application=<InstallDir>\\orrery.exe\n"
      "Main Directory=Orrery\n"
      "Desktop Folder=Vellmark Orrery\n");
  session().LoadConfiguration(kWork);

  EXPECT_EQ(screen->TextInfo1->Caption(), "Orrery Star Atlas");
  EXPECT_EQ(screen->TextInfo2->Caption(), "Vellmark Sky Software");
  EXPECT_EQ(screen->TextInfo3->Caption(), "Charts of the night sky");
  EXPECT_EQ(screen->TextInfo4->Caption(), "Copyright Vellmark");
  const FontSettings& title = screen->TextInfo1->Font();
  EXPECT_EQ(title.Name, "Arial");
  EXPECT_EQ(title.Height, -37);
  EXPECT_EQ(title.Color, 0x0000FFFFu);
  // The style list's trailing comma is accepted, and the names combine into one bitwise OR of the
  // flags.
  EXPECT_EQ(title.Style, fsBold | fsItalic);
  EXPECT_EQ(screen->TextInfo1->ShadowColor(), 0x00FF0000u);
  EXPECT_EQ(screen->TextInfo2->Font().Height, -20);
  EXPECT_EQ(screen->TextInfo2->Font().Name, "Times New Roman");
  EXPECT_EQ(screen->TextInfo4->Font().Style, fsUnderline);
  // The title is painted in its colour with its shadow, and the lines below are stacked under it.
  const QImage painted = screen->TextInfo1->grab().toImage();
  EXPECT_GT(CountPixels(painted, QColor(255, 255, 0)), 20);
  EXPECT_GT(CountPixels(painted, QColor(0, 0, 255)), 20);
  // Each line sits two pixels below the bottom edge of the line above it.
  EXPECT_EQ(screen->TextInfo2->y(), screen->TextInfo1->y() + screen->TextInfo1->height() + 2);

  EXPECT_EQ(screen->SetupScreen->StartColor(), 0x400000u);
  EXPECT_EQ(screen->SetupScreen->EndColor(), 0x000040u);
  EXPECT_EQ(screen->ImageHolder1->Color(), 0x0000FFu);
  EXPECT_FALSE(screen->LogoImage2->isHidden());  // the logo's name, looked for in WorkDir
  EXPECT_EQ(screen->Main_Dir->Text(), "C:\\Program Files\\Orrery\\");
  EXPECT_EQ(screen->CreateFolder->Caption(), "Vellmark Orrery");

  EXPECT_FALSE(screen->reboot->isHidden());
  EXPECT_FALSE(screen->reboot->isChecked());
  // Launch Application makes the launch choice visible and checked, and its caption keeps
  // <InstallDir> unexpanded at this point.
  EXPECT_FALSE(screen->LaunchItOption->isHidden());
  EXPECT_TRUE(screen->LaunchItOption->isChecked());
  EXPECT_FALSE(screen->LaunchIt->isHidden());
  EXPECT_EQ(screen->LaunchItCaption(), "<InstallDir>\\orrery.exe");
  // With a restart or launch choice offered, ReturnToWIndows starts unchecked; the second load
  // offers neither and leaves it checked.
  EXPECT_FALSE(screen->ReturnToWIndows->isHidden());
  EXPECT_FALSE(screen->ReturnToWIndows->isChecked());

  // A second load without the program or the restart choice: the choices follow it, and the
  // fonts the first load set are the defaults of the second.
  WriteConfig("[Setup Screen]\nText Line 1=Second\nUnder Program Files=0\nMain Directory=Other\n");
  session().LoadConfiguration(kWork);
  EXPECT_EQ(screen->TextInfo1->Caption(), "Second");
  // The font name from the first load carries over, but the style returns to 0 and the start
  // colour returns to clBlue.
  EXPECT_EQ(screen->TextInfo1->Font().Name, "Arial");
  EXPECT_EQ(screen->TextInfo1->Font().Style, 0);
  EXPECT_EQ(screen->SetupScreen->StartColor(), clBlue);
  EXPECT_EQ(screen->Main_Dir->Text(), "C:\\Other\\");
  // The second file has no Logo File, so the logo is hidden again.
  EXPECT_TRUE(screen->LogoImage2->isHidden());
  EXPECT_TRUE(screen->reboot->isHidden());
  EXPECT_TRUE(screen->LaunchItOption->isHidden());
  EXPECT_TRUE(screen->LaunchIt->isHidden());
  EXPECT_TRUE(screen->ReturnToWIndows->isChecked());
}

// The packager's files in Windows-1252 or in UTF-8 (with or without a byte-order mark) show the
// same texts on the screen, and they are the texts `tavora config` prints. The screens are kept
// under build/screenshots/names-*.png to be looked at.
TEST_F(ConfigurationScreenTest, Utf8AndWindows1252ConfigurationsShowTheSameTexts) {
  // Screenshots go under the build tree; the folder is created up front because each pass saves a
  // PNG into it.
  const std::filesystem::path shots_dir = std::filesystem::path(TAVORA_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(shots_dir);
  std::vector<QImage> titles, licences;
  for (auto [encoding, name] : {std::pair{GermanPackage::Encoding::Windows1252, "windows-1252"},
                                std::pair{GermanPackage::Encoding::Utf8, "utf-8"},
                                std::pair{GermanPackage::Encoding::Utf8Bom, "utf-8-bom"}}) {
    SCOPED_TRACE(name);
    // Each encoding gets a fresh screen; WorkDir is set again afterwards because MakeScreen
    // computes its own.
    screen = MakeScreen(false);
    record.WorkDir = kWork;
    GermanPackage::Write(Environment::Current().HostPath(kWork), encoding);
    session().LoadConfiguration(kWork);
    screen->show();  // reads the licence and shows its page
    EXPECT_EQ(screen->TextInfo1->Caption(), GermanPackage::kTitle);
    EXPECT_EQ(screen->TextInfo2->Caption(), "Himmelskunde M\xFCller & S\xF6hne");
    EXPECT_EQ(screen->Main_Dir->Text(), GermanPackage::kInstallDir);
    EXPECT_EQ(screen->CreateFolder->Caption(), GermanPackage::kFolder);
    EXPECT_EQ(screen->LicenceMemo->toPlainText(),
              QString::fromUtf8("Lizenz f\u00FCr die Sternenkarte\nSie d\u00FCrfen sie nutzen."));
    titles.push_back(screen->TextInfo1->grab().toImage());
    licences.push_back(screen->LicenceMemo->grab().toImage());
    screen->grab().save(
        QString::fromStdString((shots_dir / (std::string("names-") + name + ".png")).string()));

    // The command-line tool must print the same caption and directory. Both are converted through
    // ToQString to UTF-8, so the tool's output is compared as UTF-8 text.
    const ToolResult config = RunTool({"--root", Root().string(), "config", kWork});
    ASSERT_EQ(config.exit_code, 0) << config.err;
    EXPECT_THAT(config.out,
                ::testing::HasSubstr("Text Line 1: \"" +
                                     ToQString(screen->TextInfo1->Caption()).toStdString() + "\""));
    EXPECT_THAT(config.out, ::testing::HasSubstr(ToQString(screen->Main_Dir->Text()).toStdString()));
  }
  // Index 0 is the Windows-1252 run, and both UTF-8 variants must paint pixel-identical title and
  // licence images.
  EXPECT_TRUE(titles[1] == titles[0] && titles[2] == titles[0]);
  EXPECT_TRUE(licences[1] == licences[0] && licences[2] == licences[0]);
}

}  // namespace
}  // namespace tavora::test
