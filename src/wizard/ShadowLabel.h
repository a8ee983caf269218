#pragma once
#include <QWidget>

#include "engine/ScreenSettings.h"

namespace tavora {

// A transparent label with a one-pixel drop shadow to the right and below. It keeps its font as
// the configuration describes it (name, height, pixels per inch, colour, style), so the values
// read back are the values set. Sized to its text unless it spans a fixed width (TextInfo4).
class TShadowLabel : public QWidget {
 public:
  explicit TShadowLabel(QWidget* parent = nullptr);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  const FontSettings& Font() const { return font_; }
  void SetFont(const FontSettings& font);
  TColor ShadowColor() const { return shadow_color_; }
  void SetShadowColor(TColor color);
  // Centred text on a fixed width; the height still follows the font.
  void SetCentred(bool centred);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Fit();

  std::string caption_;
  FontSettings font_;
  TColor shadow_color_ = clBlack;
  bool centred_ = false;
};

}  // namespace tavora
