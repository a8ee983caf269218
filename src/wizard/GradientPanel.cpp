/*
 * Paints a panel background from two colours, an effect and an optional image. Each setter stores
 * its value and calls update(), so the change shows on the next paint, and the setters may be
 * called in any order. paintEvent reads all four fields at once. The gradient effects share two
 * helpers: one runs from the start colour to the end colour, or start, end, start when mirrored;
 * the other runs end, start, end.
 */
#include "wizard/GradientPanel.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include "wizard/QtConversions.h"

namespace tavora {

TGradientPanel::TGradientPanel(QWidget* parent) : QWidget(parent), start_color_(clBlue), end_color_(clBlack) {
  // Every branch of paintEvent covers the whole rectangle, so Qt is told it need not erase the
  // background before painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGradientPanel::SetStartColor(TColor color) {
  start_color_ = color;
  update();
}

void TGradientPanel::SetEndColor(TColor color) {
  end_color_ = color;
  update();
}

void TGradientPanel::SetEffect(GradientEffect effect) {
  effect_ = effect;
  update();
}

void TGradientPanel::SetBitmap(const QImage& bitmap) {
  bitmap_ = bitmap;
  update();
}

bool TGradientPanel::LoadBitmap(const QString& host_path) {
  QImage image;
  // A failed load returns before SetBitmap, so the previous bitmap stays and no repaint is asked
  // for.
  if (!image.load(host_path)) return false;
  SetBitmap(image);
  return true;
}

void TGradientPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF area = rect();
  const QColor start = ToQColor(start_color_);
  const QColor end = ToQColor(end_color_);

  // Worked example: the In effects pass mirrored true, giving stops start at 0, end at 0.5 and
  // start at 1. On a 200-pixel-high panel, HorizontalIn puts the start colour at rows 0 and 200
  // and the end colour at row 100.
  auto linear = [&](QPointF from, QPointF to, bool mirrored) {
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0, start);
    if (mirrored) {
      gradient.setColorAt(0.5, end);
      gradient.setColorAt(1, start);
    } else {
      gradient.setColorAt(1, end);
    }
    painter.fillRect(area, gradient);
  };
  auto linear_out = [&](QPointF from, QPointF to) {
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0, end);
    gradient.setColorAt(0.5, start);
    gradient.setColorAt(1, end);
    painter.fillRect(area, gradient);
  };

  switch (effect_) {
    case GradientEffect::Solid: painter.fillRect(area, start); break;
    case GradientEffect::HorizontalIn: linear(area.topLeft(), area.bottomLeft(), true); break;
    case GradientEffect::HorizontalOut: linear_out(area.topLeft(), area.bottomLeft()); break;
    case GradientEffect::VerticalIn: linear(area.topLeft(), area.topRight(), true); break;
    case GradientEffect::VerticalOut: linear_out(area.topLeft(), area.topRight()); break;
    // Left and Up swap the gradient's end points, so the start colour sits at the right or bottom
    // edge.
    case GradientEffect::Left: linear(area.topRight(), area.topLeft(), false); break;
    case GradientEffect::Right: linear(area.topLeft(), area.topRight(), false); break;
    case GradientEffect::Up: linear(area.bottomLeft(), area.topLeft(), false); break;
    case GradientEffect::Down: linear(area.topLeft(), area.bottomLeft(), false); break;
    case GradientEffect::StretchBitmap:
      // With no bitmap set or loaded, both bitmap effects fall back to the plain start colour.
      if (bitmap_.isNull()) {
        painter.fillRect(area, start);
      } else {
        // The image is stretched to the panel's rectangle without keeping its aspect ratio; smooth
        // scaling softens the result.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(area, bitmap_);
      }
      break;
    case GradientEffect::TileBitmap:
      if (bitmap_.isNull())
        painter.fillRect(area, start);
      else
        painter.drawTiledPixmap(rect(), QPixmap::fromImage(bitmap_));
      break;
  }
}

}  // namespace tavora
