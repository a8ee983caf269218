/*
 * Converts the answers file between its INI text and InstallAnswers. Parsing checks every value it
 * finds and throws PlatformError naming the key; reading bounds the size, converts the encoding
 * and adds the file name to any error. Writing builds the text with InstallAnswersText and puts it
 * in place through a temporary file, so a failed write leaves the existing file as it was.
 */
#include "engine/InstallAnswers.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/Ansi.h"
#include "platform/IniDocument.h"
#include "platform/PlatformError.h"
#include "platform/WinPath.h"

namespace tavora {

namespace {

constexpr const char* kInstallation = "Installation";
constexpr const char* kShortcuts = "Shortcuts";

// The most a file of answers may hold: far more than any shortcut page has rows.
constexpr size_t kMostAnswerBytes = 1 << 20;

// A missing key gives none, leaving the configuration's choice; only the exact texts "1" and "0"
// are taken, so "true" throws.
std::optional<bool> Flag(const IniDocument& ini, const char* key) {
  const std::optional<std::string> text = ini.Value(kInstallation, key);
  if (!text) return std::nullopt;
  if (*text == "1") return true;
  if (*text == "0") return false;
  throw PlatformError(std::string(key) + "=" + *text + ": takes 0 or 1");
}

}  // namespace

std::optional<bool> InstallAnswers::Row(const std::string& program, const std::string& where) const {
  const std::string key = program + "|" + where;
  std::optional<bool> found;
  // No break: with rows "A|Desktop=1" and "a|desktop=0" the later one wins and the answer is
  // false.
  for (const auto& [name, ticked] : Rows)
    if (winpath::EqualNoCase(name, key)) found = ticked;
  return found;
}

std::optional<FinishedChoice> FinishedChoiceNamed(std::string_view name) {
  if (name == "return") return FinishedChoice::ReturnToWindows;
  if (name == "launch") return FinishedChoice::LaunchItOption;
  if (name == "restart") return FinishedChoice::Reboot;
  return std::nullopt;
}

const char* FinishedChoiceName(FinishedChoice choice) {
  switch (choice) {
    case FinishedChoice::LaunchItOption: return "launch";
    case FinishedChoice::Reboot: return "restart";
    // Every choice but the two above reads as "return".
    default: return "return";
  }
}

InstallAnswers ParseInstallAnswers(std::string_view text) {
  const IniDocument ini(text);
  InstallAnswers answers;
  answers.Title = ini.Value(kInstallation, "Title").value_or("");
  answers.Destination = ini.Value(kInstallation, "Destination").value_or("");
  // An empty Destination passes; otherwise the text must start with drive, colon, backslash:
  // "D:\Apps\" passes, "D:Apps" and "\\host\share" throw.
  if (!answers.Destination.empty() &&
      !(answers.Destination.size() >= 3 && answers.Destination[1] == ':' && answers.Destination[2] == '\\'))
    throw PlatformError("Destination=" + answers.Destination + ": takes a full Windows path (C:\\...)");
  answers.FolderStartMenu = Flag(ini, "FolderStartMenu");
  answers.FolderDesktop = Flag(ini, "FolderDesktop");
  if (const std::optional<std::string> finish = ini.Value(kInstallation, "Finish")) {
    answers.Finish = FinishedChoiceNamed(*finish);
    if (!answers.Finish) throw PlatformError("Finish=" + *finish + ": takes return, launch or restart");
  }
  for (const std::string& key : ini.Keys(kShortcuts)) {
    const std::string value = ini.Value(kShortcuts, key).value_or("");
    // Rows keep the file's order and duplicates stay; Row then takes the last.
    if (key.find('|') == std::string::npos) throw PlatformError(key + ": a row is named program|where");
    if (value != "0" && value != "1") throw PlatformError(key + "=" + value + ": takes 0 or 1");
    answers.Rows.emplace_back(key, value == "1");
  }
  return answers;
}

InstallAnswers ReadInstallAnswers(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw PlatformError("Cannot open file " + file.string());
  std::string text;
  // One byte past the limit is asked for, so a file of exactly the limit passes and a longer one
  // is caught without reading all of it.
  text.resize(kMostAnswerBytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMostAnswerBytes)
    throw PlatformError(file.string() + ": too large for a file of answers");
  try {
    // Written by hand in UTF-8 or by a recording in Windows-1252: the packager's files' rule.
    return ParseInstallAnswers(AnsiOfPackageText(text));
  } catch (const PlatformError& e) {
    // The file name is put in front of the parser's text, which names only the key.
    throw PlatformError(file.string() + ": " + e.what());
  }
}

std::string InstallAnswersText(const InstallAnswers& answers) {
  IniDocument ini;
  ini.Set(kInstallation, "Title", answers.Title);
  // Title and Destination are always written, even empty; the optional answers only when set, so a
  // replay leaves unset ones to the configuration.
  ini.Set(kInstallation, "Destination", answers.Destination);
  if (answers.FolderStartMenu)
    ini.Set(kInstallation, "FolderStartMenu", *answers.FolderStartMenu ? "1" : "0");
  if (answers.FolderDesktop) ini.Set(kInstallation, "FolderDesktop", *answers.FolderDesktop ? "1" : "0");
  if (answers.Finish) ini.Set(kInstallation, "Finish", FinishedChoiceName(*answers.Finish));
  for (const auto& [key, ticked] : answers.Rows) ini.Set(kShortcuts, key, ticked ? "1" : "0");
  return ini.Text();
}

void WriteInstallAnswers(const std::filesystem::path& file, const InstallAnswers& answers) {
  const std::string text = InstallAnswersText(answers);
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  bool written = false;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // The stream closes at the end of this block, before the rename.
    written = static_cast<bool>(out.flush());
  }
  std::error_code ec;
  if (written) std::filesystem::rename(temporary, file, ec);
  if (!written || ec) {
    // Nothing half-written stays behind: neither the temporary file nor a torn FILE.
    std::filesystem::remove(temporary, ec);
    throw PlatformError("Cannot write file " + file.string());
  }
}

}  // namespace tavora
