/*
 * Exercises the setup screen's appearance: where the logo frame sits for each position word, which
 * widget shows a GIF or a bitmap logo, how a bitmap logo's field is made transparent, how
 * display-style words map to background effects, and how title lines and the layout follow font
 * changes and resizes. Each case drives the screen the way the wizard does: it writes values into
 * `record` and then calls the matching click handler, which reads them. Session loading and
 * applying screen settings are checked against every widget they touch. A last case with no
 * fixture checks the colour conversion.
 */
#include <QImage>
#include <filesystem>

#include "WizardFixture.h"
#include "support/ToolRunner.h"
#include "wizard/Appearance.h"
#include "wizard/QtConversions.h"

namespace fs = std::filesystem;

namespace tavora::test {
namespace {

// Each case gets an 800 by 600 screen, already shown, and a 100 by 50 GIF named logo.gif in the
// record's work folder.
class AppearanceTest : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    screen = MakeScreen(false);
    screen->show();  // a hidden widget learns its size only when shown
    ForceDirectories(record.WorkDir);
    // The frame that holds this GIF measures 108 by 58, with the picture 4 pixels in from each
    // edge.
    WriteFile(record.WorkDir + "logo.gif", SolidGif(100, 50));
  }

  // Both record fields are set before the click because the load reads them from the record, not
  // from arguments.
  void UseLogo(const std::string& file, const std::string& pos) {
    record.LogoFile = file;
    record.LogoPos = pos;
    screen->LoadLogo1Click();
  }

  std::unique_ptr<TDisplayScreen> screen;
};

TEST_F(AppearanceTest, GifLogoSitsInItsFrameAtEveryPosition) {
  // W and H are the fixture's screen size; w and h are the GIF frame's size.
  const int W = 800, H = 600, w = 108, h = 58;
  const int text3_bottom = screen->TextInfo3->y() + screen->TextInfo3->height();
  const int text4_top = screen->TextInfo4->y();
  struct Case {
    const char* pos;
    QPoint place;
  };
  // Worked numbers: "Upper Right" puts the frame at x = 800 - 108 - 5 = 687, y = 5, and "Center"
  // at x = 400 - 54 = 346, y = 300 - 29 = 271.
  const Case cases[] = {
      {"Upper Right", {W - w - 5, 5}},
      {"Bottom Right", {W - w - 5, H - h - 5}},
      {"Upper Left (Under Text)", {5, text3_bottom + 10}},
      {"Bottom Left", {5, H - h - 5}},
      {"Upper Center", {W / 2 - w / 2, text3_bottom + 10}},
      {"Lower Center", {W / 2 - w / 2, text4_top - h - 5}},
      {"Center", {W / 2 - w / 2, H / 2 - h / 2}},
  };
  for (const Case& c : cases) {
    UseLogo("logo.gif", c.pos);
    EXPECT_EQ(screen->ImageHolder1->size(), QSize(w, h)) << c.pos;
    EXPECT_EQ(screen->ImageHolder1->pos(), c.place) << c.pos;
    EXPECT_FALSE(screen->ImageHolder1->isHidden()) << c.pos;
    EXPECT_TRUE(screen->LogoImage2->isHidden()) << c.pos;
  }
  // The loop's last case is "Center", so the frame is still at (346, 271) here.
  EXPECT_EQ(screen->ImageHolder1->pos(), QPoint(800 / 2 - 54, 600 / 2 - 29));
  EXPECT_EQ(screen->LogoImage->geometry(), QRect(4, 4, 100, 50));
  // A position outside the table, or without its words in parentheses, leaves the logo where it is.
  for (const char* pos : {"Upper Left", "upper right", ""}) {
    record.LogoPos = pos;
    screen->LogoPosChanges1Click();
    // (346, 271) is where "Center" left the frame, so this shows that a word outside the table
    // moves nothing.
    EXPECT_EQ(screen->ImageHolder1->pos(), QPoint(346, 271)) << pos;
  }
}

// Every name here shows LogoImage2 and hides the GIF frame, including the upper-case one and
// "logo.bmp.gif".
TEST_F(AppearanceTest, BitmapNamesTakeTheStillPicturePath) {
  QImage bitmap(40, 20, QImage::Format_RGB32);
  bitmap.fill(Qt::red);
  for (const char* name : {"logo.bmp", "LOGO.BMP", "logo.bmp.gif"}) {
    ASSERT_TRUE(bitmap.save(QString::fromStdString(Host(record.WorkDir + name).string()), "BMP"));
    UseLogo(name, "Upper Right");
    EXPECT_FALSE(screen->LogoImage2->isHidden()) << name;
    EXPECT_TRUE(screen->ImageHolder1->isHidden()) << name;
    // The hidden frame still takes the bitmap's own 40 by 20 size, with no border added, and the
    // picture lands at x = 800 - 40 - 5 = 755.
    EXPECT_EQ(screen->ImageHolder1->size(), QSize(40, 20)) << name;
    EXPECT_EQ(screen->LogoImage2->pos(), QPoint(800 - 40 - 5, 5)) << name;
  }
}

// The sample's logo stands on the background without its field: the field is the colour of the
// bottom-left pixel throughout, so every pixel of it is left out, up to all four corners.
TEST_F(AppearanceTest, TheSampleLogosFieldIsLeftOut) {
  const std::string logo = ReadHostFile(fs::path(TAVORA_SOURCE_DIR) / "examples" / "sample" / "orrlogo.bmp");
  ASSERT_FALSE(logo.empty());
  WriteFile(record.WorkDir + "orrlogo.bmp", logo);
  UseLogo("orrlogo.bmp", "Upper Right");
  ASSERT_FALSE(screen->LogoImage2->isHidden());
  // Converted to ARGB32 so that qAlpha reads a real alpha channel whatever format the pixmap had.
  const QImage shown = screen->LogoImage2->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(shown.isNull());
  const int right = shown.width() - 1, bottom = shown.height() - 1;
  for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
    EXPECT_EQ(qAlpha(shown.pixel(corner)), 0) << corner.x() << "," << corner.y();
  // Counts the fully transparent pixels across the whole picture.
  int left_out = 0;
  for (int y = 0; y <= bottom; ++y)
    for (int x = 0; x <= right; ++x) left_out += qAlpha(shown.pixel(x, y)) == 0;
  EXPECT_GT(left_out, shown.width() * shown.height() / 2);  // the field is most of the picture
  EXPECT_LT(left_out, shown.width() * shown.height());      // and the sun stays
}

// A name that does not exist, a file that is not a picture and an empty name all end with both
// logo widgets hidden.
TEST_F(AppearanceTest, MissingOrUnreadableLogoShowsNothing) {
  WriteFile(record.WorkDir + "broken.gif", "not a picture");
  for (const char* name : {"missing.gif", "missing.bmp", "broken.gif", ""}) {
    UseLogo(name, "Upper Right");
    EXPECT_TRUE(screen->ImageHolder1->isHidden()) << name;
    EXPECT_TRUE(screen->LogoImage2->isHidden()) << name;
  }
}

TEST_F(AppearanceTest, DisplayStylesSelectEffectsExactly) {
  const std::pair<const char*, GradientEffect> cases[] = {
      {"Solid Color", GradientEffect::Solid},
      {"Horizontal In", GradientEffect::HorizontalIn},
      {"Horizontal Out", GradientEffect::HorizontalOut},
      {"Vertical In", GradientEffect::VerticalIn},
      {"Vertical Out", GradientEffect::VerticalOut},
      {"Left", GradientEffect::Left},
      {"Right", GradientEffect::Right},
      {"Up", GradientEffect::Up},
      {"Down", GradientEffect::Down},
      {"Stretch Bitmap Image", GradientEffect::StretchBitmap},
      {"Tile Bitmap Image", GradientEffect::TileBitmap},
  };
  // A new screen starts with the HorizontalIn effect.
  EXPECT_EQ(screen->SetupScreen->Effect(), GradientEffect::HorizontalIn);
  for (const auto& [style, effect] : cases) {
    record.DisplayStyle = style;
    screen->DisplayStyleChanges1Click();
    EXPECT_EQ(screen->SetupScreen->Effect(), effect) << style;
    // Text outside the table (the default "Horiz In", other letter case) keeps the effect.
    for (const char* other : {"Horiz In", "horizontal in", "DOWN", ""}) {
      // Runs after each valid style, so it checks that the match is exact and case-sensitive and
      // that an unmatched word never resets the effect.
      record.DisplayStyle = other;
      screen->DisplayStyleChanges1Click();
      EXPECT_EQ(screen->SetupScreen->Effect(), effect) << other;
    }
  }
}

TEST_F(AppearanceTest, EffectsPaintDistinctBackgrounds) {
  // Colours are in 0x00BBGGRR order, so 0x0000FF is pure red.
  screen->SetupScreen->SetStartColor(0x0000FF);  // red
  screen->SetupScreen->SetEndColor(0xFF0000);    // blue
  std::vector<QImage> seen;
  for (GradientEffect effect :
       {GradientEffect::Solid, GradientEffect::HorizontalIn, GradientEffect::HorizontalOut,
        GradientEffect::VerticalIn, GradientEffect::VerticalOut, GradientEffect::Left, GradientEffect::Right,
        GradientEffect::Up, GradientEffect::Down, GradientEffect::StretchBitmap,
        GradientEffect::TileBitmap}) {
    screen->SetupScreen->SetEffect(effect);
    const QImage image = screen->SetupScreen->grab(QRect(0, 0, 200, 200)).toImage();
    // Each grab is compared with every earlier one, so any two effects that paint the same 200 by
    // 200 corner fail.
    for (const QImage& other : seen) EXPECT_NE(image, other) << static_cast<int>(effect);
    seen.push_back(image);
  }
  // Solid is the start colour everywhere.
  EXPECT_EQ(seen[0].pixelColor(100, 100), QColor(255, 0, 0));
}

TEST_F(AppearanceTest, TitleLinesStackUnderEachOther) {
  FontSettings big = screen->TextInfo1->Font();
  big.Height = -60;
  screen->TextInfo1->SetFont(big);
  // Restacks the title lines: each one goes 2 pixels below the bottom of the line above, and the x
  // position stays at 8.
  screen->AdjustFonts1Click();
  EXPECT_EQ(screen->TextInfo2->y(), screen->TextInfo1->y() + screen->TextInfo1->height() + 2);
  EXPECT_EQ(screen->TextInfo3->y(), screen->TextInfo2->y() + screen->TextInfo2->height() + 2);
  EXPECT_EQ(screen->TextInfo2->x(), 8);
}

TEST_F(AppearanceTest, LayoutFollowsAResize) {
  screen->show();
  UseLogo("logo.gif", "Bottom Right");
  // Worked numbers for the 441 by 273 wizard panel: x = 512 - 220 = 292, y = 384 - 136 = 248,
  // using integer halves.
  screen->resize(1024, 768);
  EXPECT_EQ(screen->SetupScreen->size(), QSize(1024, 768));
  EXPECT_EQ(screen->Wizard->pos(), QPoint(1024 / 2 - 441 / 2, 768 / 2 - 273 / 2));
  // The "Bottom Right" frame follows the new corner: (1024 - 108 - 5, 768 - 58 - 5) = (911, 705).
  EXPECT_EQ(screen->ImageHolder1->pos(), QPoint(1024 - 108 - 5, 768 - 58 - 5));
  EXPECT_EQ(screen->TextInfo4->geometry(),
            QRect(0, 768 - screen->TextInfo4->height(), 1024, screen->TextInfo4->height()));
  screen->resize(640, 480);
  EXPECT_EQ(screen->Wizard->pos(), QPoint(640 / 2 - 441 / 2, 480 / 2 - 273 / 2));
  EXPECT_EQ(screen->ImageHolder1->pos(), QPoint(640 - 108 - 5, 480 - 58 - 5));
}

TEST_F(AppearanceTest, SessionLoadShowsEveryScreenValue) {
  // The screen's current font is what a font key defaults to.
  FontSettings arial = screen->TextInfo2->Font();
  arial.Name = "Arial";
  screen->TextInfo2->SetFont(arial);
  ForceDirectories("C:\\Medium");
  WriteFile("C:\\Medium\\install.cfg",
            "[Setup Screen]\n"
            "Text Line 1=Sample Suite\n"
            "Text Line 1 Font Height=-40\n"
            "Text Line 1 Font Style=fsBold,fsItalic,\n"
            "Text Line 1 Shadow Color=0x00FFFF\n"
            "From Color=0x00FF00\n"
            "To Color=0x0000FF\n"
            "Image Border Color=0x123456\n"
            "Display Style=Down\n"
            "Logo Pos=Center\n"
            "Logo File=logo.gif\n"
            "Main Directory=Sample\n"
            "Desktop Folder=Sample Suite\n"
            "ReBoot Option=1\n"
            "Launch Application=<InstallDir>\\sample.exe\n");
  session().LoadConfiguration("C:\\Medium\\");
  EXPECT_EQ(screen->TextInfo2->Font().Name, "Arial");
  const ScreenSettings after = screen->CurrentScreenSettings();
  EXPECT_EQ(after.TitleLines[0].Caption, "Sample Suite");
  EXPECT_EQ(after.TitleLines[0].Font.Height, -40);
  // "fsBold,fsItalic," with its trailing comma is read as the two flags together.
  EXPECT_EQ(after.TitleLines[0].Font.Style, fsBold | fsItalic);
  EXPECT_EQ(after.TitleLines[0].ShadowColor, 0x00FFFFu);
  EXPECT_EQ(screen->SetupScreen->StartColor(), 0x00FF00u);
  EXPECT_EQ(screen->SetupScreen->EndColor(), 0x0000FFu);
  EXPECT_EQ(screen->ImageHolder1->Color(), 0x123456u);
  EXPECT_EQ(screen->SetupScreen->Effect(), GradientEffect::Down);
  EXPECT_EQ(screen->ImageHolder1->pos(), QPoint(400 - 54, 300 - 29));
  EXPECT_EQ(screen->Main_Dir->Text(), "C:\\Program Files\\Sample\\");
  EXPECT_EQ(screen->CreateFolder->Caption(), "Sample Suite");
  // A "Launch Application" entry checks and selects the launch option. "ReBoot Option=1" makes the
  // reboot choice visible but leaves it unchecked.
  EXPECT_TRUE(screen->LaunchItOptionChecked());
  EXPECT_FALSE(screen->RebootChecked());
  EXPECT_EQ(after.Selected, FinishedChoice::LaunchItOption);
  EXPECT_TRUE(after.RebootVisible);
  // The taller first line pushes the other two down.
  EXPECT_EQ(screen->TextInfo2->y(), screen->TextInfo1->y() + screen->TextInfo1->height() + 2);
}

TEST_F(AppearanceTest, BackgroundBitmapIsReplacedOnlyByAReadableOne) {
  QImage bitmap(8, 8, QImage::Format_RGB32);
  bitmap.fill(Qt::green);
  ASSERT_TRUE(bitmap.save(QString::fromStdString(Host("C:\\back.bmp").string()), "BMP"));
  WriteFile("C:\\broken.bmp", "no bitmap");
  ScreenSettings settings = screen->CurrentScreenSettings();
  settings.BitMapPath = "C:\\back.bmp";
  record.DisplayStyle = "Tile Bitmap Image";
  screen->ApplyScreenSettings(settings);
  // The readable 8 by 8 bitmap is loaded and the record's "Tile Bitmap Image" selects tiling.
  EXPECT_EQ(screen->SetupScreen->Bitmap().size(), QSize(8, 8));
  EXPECT_EQ(screen->SetupScreen->Effect(), GradientEffect::TileBitmap);
  for (const char* path : {"C:\\broken.bmp", "C:\\missing.bmp"}) {
    settings.BitMapPath = path;
    screen->ApplyScreenSettings(settings);
    // A broken or missing path keeps the green bitmap that was loaded before.
    EXPECT_EQ(screen->SetupScreen->Bitmap().pixelColor(0, 0), QColor(Qt::green)) << path;
  }
}

TEST(ScreenColorTest, ColoursAndSystemColours) {
  // The low bytes are blue, green and red from high to low, so 0x0080FF gives red 255, green 128
  // and blue 0.
  EXPECT_EQ(ToQColor(0xFF0000), QColor(0, 0, 255));  // BGR: blue
  EXPECT_EQ(ToQColor(0x0080FF), QColor(255, 128, 0));
  EXPECT_EQ(ToQColor(clBtnFace), QColor(192, 192, 192));
  // Values with the high bit set are looked up as system colours rather than read as blue, green
  // and red bytes.
  EXPECT_EQ(ToQColor(0x80000005), QColor(255, 255, 255));  // window background
}

}  // namespace
}  // namespace tavora::test
