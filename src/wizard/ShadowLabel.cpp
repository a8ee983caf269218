/*
 * Paints the caption twice with a font rebuilt from the stored FontSettings: first in the shadow
 * colour, one pixel right and down, then in the text colour on top. Setters that change the text's
 * extent call Fit to resize before repainting. SetShadowColor only repaints.
 */
#include "wizard/ShadowLabel.h"

#include <QFontMetrics>
#include <QPainter>

#include "wizard/QtConversions.h"

namespace tavora {

TShadowLabel::TShadowLabel(QWidget* parent) : QWidget(parent) {
  font_.Name = "Times New Roman";
  font_.Color = clWhite;
  Fit();
}

void TShadowLabel::SetCaption(const std::string& caption) {
  caption_ = caption;
  Fit();
  update();
}

void TShadowLabel::SetFont(const FontSettings& font) {
  font_ = font;
  Fit();
  update();
}

void TShadowLabel::SetShadowColor(TColor color) {
  shadow_color_ = color;
  update();
}

void TShadowLabel::SetCentred(bool centred) {
  centred_ = centred;
  Fit();
  update();
}

QSize TShadowLabel::sizeHint() const {
  const QFontMetrics metrics(ToQFont(font_));
  // The extra 2 px of width and 1 px of height leave room for the one-pixel shadow.
  return {metrics.horizontalAdvance(ToQString(caption_)) + 2, metrics.height() + 1};
}

void TShadowLabel::Fit() {
  const QSize hint = sizeHint();
  // A centred label keeps the width its caller gave it, and only its height follows the font.
  resize(centred_ ? width() : hint.width(), hint.height());
}

void TShadowLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(ToQFont(font_));
  const QString text = ToQString(caption_);
  const int flags = (centred_ ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop | Qt::TextSingleLine;
  // The area is shrunk by one pixel so the shadow copy, shifted by one, still fits inside the
  // widget.
  const QRect area = rect().adjusted(0, 0, -1, -1);
  painter.setPen(ToQColor(shadow_color_));
  painter.drawText(area.translated(1, 1), flags, text);
  painter.setPen(ToQColor(font_.Color));
  painter.drawText(area, flags, text);
}

}  // namespace tavora
