#pragma once
#include <QWidget>

#include "engine/ScreenColor.h"

namespace tavora {

enum class Bevel { None, Raised, Lowered };

// A panel framed by an outer bevel, a border of its own colour and an inner bevel, as the
// classic toolkit draws them. Children placed by the screen keep inside ClientArea().
class TBevelPanel : public QWidget {
 public:
  explicit TBevelPanel(QWidget* parent = nullptr);

  void SetBevels(Bevel outer, Bevel inner, int border_width);
  void SetColor(TColor color);
  TColor Color() const { return color_; }
  // The part of the panel inside its bevels and border.
  QRect ClientArea() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Bevel outer_ = Bevel::Raised;
  Bevel inner_ = Bevel::None;
  int border_width_ = 0;
  TColor color_ = clBtnFace;
};

// A horizontal line drawn as a lowered bevel (the top edge of the button bar).
class TBevelLine : public QWidget {
 public:
  explicit TBevelLine(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tavora
