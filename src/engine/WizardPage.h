#pragma once

namespace tavora {

// The pages of the wizard's notebook, by their index there.
enum class WizardPage : int {
  Welcome = 0,         // "page1"
  Licence = 1,         // "Page2"
  Destination = 2,     // "Page3"
  Shortcuts = 3,       // "Page4": program folder and shortcuts
  ReadyToInstall = 4,  // "ReadyToInstall": the summary
  Install = 5,         // "install": progress of the installation run
  Finished = 6,        // "Finished"
  Uninstaller = 7,     // "Uninstaller"
};

inline constexpr WizardPage kLastPage = WizardPage::Uninstaller;

inline WizardPage PageAfter(WizardPage page) {
  return static_cast<WizardPage>(static_cast<int>(page) + 1);
}
inline WizardPage PageBefore(WizardPage page) {
  return static_cast<WizardPage>(static_cast<int>(page) - 1);
}

}  // namespace tavora
