#pragma once
#include <QImage>
#include <QWidget>

#include "engine/ScreenColor.h"

namespace tavora {

// The background effects of the gradient panel.
enum class GradientEffect {
  Solid,          // the whole panel in the start colour
  HorizontalIn,   // start colour at the top and bottom edges, end colour in the middle row
  HorizontalOut,  // start colour in the middle row, end colour at the top and bottom edges
  VerticalIn,     // start colour at the left and right edges, end colour in the middle column
  VerticalOut,    // start colour in the middle column, end colour at the left and right edges
  Left,           // from the start colour on the right to the end colour on the left
  Right,          // from the start colour on the left to the end colour on the right
  Up,             // from the start colour at the bottom to the end colour at the top
  Down,           // from the start colour at the top to the end colour at the bottom
  StretchBitmap,  // the background bitmap stretched over the panel
  TileBitmap,     // the background bitmap tiled over the panel
};

// A panel that paints its background with a two-colour gradient or a bitmap; its children (the
// title lines, the logo, the wizard) sit on top.
class TGradientPanel : public QWidget {
 public:
  explicit TGradientPanel(QWidget* parent = nullptr);

  TColor StartColor() const { return start_color_; }
  TColor EndColor() const { return end_color_; }
  GradientEffect Effect() const { return effect_; }
  const QImage& Bitmap() const { return bitmap_; }

  void SetStartColor(TColor color);
  void SetEndColor(TColor color);
  void SetEffect(GradientEffect effect);
  void SetBitmap(const QImage& bitmap);
  // Loads a bitmap file; false (and the current bitmap kept) when it cannot be read.
  bool LoadBitmap(const QString& host_path);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TColor start_color_;
  TColor end_color_;
  GradientEffect effect_ = GradientEffect::HorizontalIn;
  QImage bitmap_;
};

}  // namespace tavora
