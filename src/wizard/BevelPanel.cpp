/*
 * Paints a framed panel and a two-tone separator line in the classic raised and lowered style.
 * TBevelPanel fills itself with its colour, draws the outer bevel on its edge, steps in by the
 * border width and draws the inner bevel. ClientArea computes the same inset, so children fit
 * inside the drawn frame. The setters store their values and schedule a repaint.
 */
#include "wizard/BevelPanel.h"

#include <QPainter>

#include "wizard/QtConversions.h"

namespace tavora {

namespace {

const QColor kHighlight(255, 255, 255);
const QColor kShadow(128, 128, 128);

// Draws one-pixel edges and then shrinks area by a pixel on each side, so the next ring starts
// inside this one; None leaves area unchanged.
void DrawBevel(QPainter& painter, QRect& area, Bevel bevel) {
  if (bevel == Bevel::None) return;
  const QColor top_left = bevel == Bevel::Raised ? kHighlight : kShadow;
  const QColor bottom_right = bevel == Bevel::Raised ? kShadow : kHighlight;
  painter.setPen(top_left);
  painter.drawLine(area.topLeft(), area.topRight());
  painter.drawLine(area.topLeft(), area.bottomLeft());
  painter.setPen(bottom_right);
  painter.drawLine(area.bottomLeft(), area.bottomRight());
  painter.drawLine(area.topRight(), area.bottomRight());
  area.adjust(1, 1, -1, -1);
}

}  // namespace

TBevelPanel::TBevelPanel(QWidget* parent) : QWidget(parent) {}

void TBevelPanel::SetBevels(Bevel outer, Bevel inner, int border_width) {
  outer_ = outer;
  inner_ = inner;
  border_width_ = border_width;
  update();
}

void TBevelPanel::SetColor(TColor color) {
  color_ = color;
  update();
}

QRect TBevelPanel::ClientArea() const {
  // Each bool counts as 0 or 1. A raised outer bevel, border 2 and no inner bevel give inset 3,
  // the same shrinking paintEvent applies.
  const int inset = (outer_ != Bevel::None) + border_width_ + (inner_ != Bevel::None);
  return rect().adjusted(inset, inset, -inset, -inset);
}

void TBevelPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ToQColor(color_));
  QRect area = rect();
  DrawBevel(painter, area, outer_);
  area.adjust(border_width_, border_width_, -border_width_, -border_width_);
  DrawBevel(painter, area, inner_);
}

void TBevelLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A shadow row above a highlight row reads as a lowered groove; the widget needs to be at least
  // two pixels high to show both rows.
  painter.setPen(kShadow);
  painter.drawLine(0, 0, width() - 1, 0);
  painter.setPen(kHighlight);
  painter.drawLine(0, 1, width() - 1, 1);
}

}  // namespace tavora
