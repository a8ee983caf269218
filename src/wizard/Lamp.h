#pragma once
#include <QPainter>
#include <QWidget>

#include "engine/ScreenColor.h"
#include "wizard/QtConversions.h"

namespace tavora {

// A circle shape with a fill colour: the phase lamps of the install and uninstaller pages.
class TLamp : public QWidget {
 public:
  explicit TLamp(QWidget* parent = nullptr) : QWidget(parent) {}

  TColor BrushColor() const { return color_; }
  void SetBrushColor(TColor color) {
    color_ = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(ToQColor(color_));
    const int side = std::min(width(), height()) - 1;
    painter.drawEllipse(
        QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side).adjusted(0.5, 0.5, -0.5, -0.5));
  }

 private:
  TColor color_ = clRed;
};

}  // namespace tavora
