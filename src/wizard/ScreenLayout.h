#pragma once

namespace tavora {

// Sizes of the screen's design that more than one of its files needs.
inline constexpr int kDesignWidth = 597;
inline constexpr int kDesignHeight = 435;
inline constexpr int kWizardWidth = 441;
inline constexpr int kWizardHeight = 273;
inline constexpr int kButtonBarHeight = 41;

}  // namespace tavora
