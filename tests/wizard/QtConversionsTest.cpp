// ANSI texts meet the toolkit only through ToQString and FromQString: Windows-1252 bytes below,
// Unicode above.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "WizardFixture.h"
#include "wizard/QtConversions.h"

namespace tavora::test {
namespace {

TEST(QtConversionsTest, AnsiTextsShowTheirAccentsAndComeBackUnchanged) {
  struct Case {
    std::string ansi;
    const char16_t* shown;
  } cases[] = {
      {"\xA9 Vellmark", u"\u00A9 Vellmark"},                                  // copyright sign
      {"Caf\xE9 M\xFCller", u"Caf\u00E9 M\u00FCller"},                        // Latin-1 range
      {"\x80 5 \x96 \x93quoted\x94", u"\u20AC 5 \u2013 \u201Cquoted\u201D"},  // the code page's own
      {"plain", u"plain"},
  };
  for (const Case& c : cases) {
    const QString shown = ToQString(c.ansi);
    EXPECT_EQ(shown, QString::fromUtf16(c.shown)) << c.ansi;
    EXPECT_EQ(FromQString(shown), c.ansi) << c.ansi;
  }
  // Every byte survives the round trip, the five the code page leaves open included.
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(FromQString(ToQString(all)), all);
  // A character the code page lacks comes back as one question mark.
  EXPECT_EQ(FromQString(QString::fromUtf16(u"a\u4E2Db\U0001F600c")), "a?b?c");
}

class AnsiScreenTest : public WizardTest {};

TEST_F(AnsiScreenTest, ConfiguredTitleAndLicenceShowTheirAccents) {
  auto screen = MakeScreen(false);
  ForceDirectories(record.WorkDir);
  WriteFile(record.WorkDir + "install.cfg", "[Setup Screen]\nText Line 1=Caf\xE9 \xA9 M\xFCller\n");
  WriteFile(record.WorkDir + "license.txt", "\xA9 Vellmark, Z\xFCrich\r\n");
  session().ExpandDistribution = [](SetupSession& s) {
    s.LoadConfiguration(s.State().WorkDir);
    return true;
  };
  screen->show();
  EXPECT_EQ(screen->TextInfo1->Caption(), "Caf\xE9 \xA9 M\xFCller");  // bytes kept below the toolkit
  EXPECT_EQ(screen->LicenceMemo->toPlainText(), QString::fromUtf16(u"\u00A9 Vellmark, Z\u00FCrich"));
}

TEST_F(AnsiScreenTest, WholeScreenGeometryWithoutAWindowManager) {
  auto screen = MakeScreen(false);
  ShowOnWholeScreen(*screen);
  const QRect display = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(screen->geometry(), display);
  EXPECT_EQ(screen->SetupScreen->size(), display.size());
}

}  // namespace
}  // namespace tavora::test
