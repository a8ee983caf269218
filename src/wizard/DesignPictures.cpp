/*
 * Draws all the wizard artwork with QPainter at run time: a side picture for each page, a
 * background tile, a bin glyph, a folder glyph and the window icons. The helpers DrawBox,
 * DrawFolder and DrawCheck take a painter and geometry from the caller, so one shape serves both
 * 16-pixel icons and full side pictures. Each public function makes its own pixmap or image,
 * paints it and returns it.
 */
#include "wizard/DesignPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "platform/SmallIcons.h"
#include "wizard/SmallIconList.h"

namespace tavora {

namespace {

const QColor kNavy(14, 32, 84);
const QColor kTeal(28, 120, 150);
const QColor kPaper(244, 240, 226);
const QColor kGold(236, 186, 64);

// All points derive from the centre c and the size s. With s 24 and c (16, 20), top is (16, 6.8),
// left (4, 12.8) and right (28, 12.8). The bottom points lie 0.55·s below the left, right and
// middle points, and the three faces get darker brushes in turn.
void DrawBox(QPainter& p, QPointF c, double s) {
  // A package seen from above at an angle: top, left and right faces.
  const QPointF top(c.x(), c.y() - s * 0.55), left(c.x() - s * 0.5, c.y() - s * 0.3),
      right(c.x() + s * 0.5, c.y() - s * 0.3), mid(c.x(), c.y() - s * 0.05);
  const QPointF bl(left.x(), left.y() + s * 0.55), br(right.x(), right.y() + s * 0.55),
      bm(mid.x(), mid.y() + s * 0.55);
  p.setPen(QPen(QColor(60, 40, 10), 1.2));
  p.setBrush(QColor(214, 164, 92));
  p.drawPolygon(QPolygonF({top, right, mid, left}));
  p.setBrush(QColor(184, 132, 66));
  p.drawPolygon(QPolygonF({left, mid, bm, bl}));
  p.setBrush(QColor(158, 110, 52));
  p.drawPolygon(QPolygonF({mid, right, br, bm}));
  p.setPen(QPen(kGold, 2));
  // The gold tape runs from the middle of the top-left edge to the middle of the right-middle
  // edge.
  p.drawLine((top + left) / 2, (right + mid) / 2);
}

// The back outline starts 15% down and rises to a tab between 35% and 42% of the width. The front
// face covers the lower 70% and is drawn after the back, so it overlaps it.
void DrawFolder(QPainter& p, QRectF r) {
  p.setPen(QPen(QColor(90, 60, 0), 1.2));
  p.setBrush(QColor(230, 180, 60));
  QPainterPath back;
  back.moveTo(r.left(), r.top() + r.height() * 0.15);
  back.lineTo(r.left() + r.width() * 0.35, r.top() + r.height() * 0.15);
  back.lineTo(r.left() + r.width() * 0.42, r.top());
  back.lineTo(r.right(), r.top());
  back.lineTo(r.right(), r.bottom());
  back.lineTo(r.left(), r.bottom());
  back.closeSubpath();
  p.drawPath(back);
  p.setBrush(QColor(250, 208, 96));
  p.drawRect(QRectF(r.left(), r.top() + r.height() * 0.3, r.width(), r.height() * 0.7));
}

// The tick runs from the middle of the left edge down to the bottom at 38% of the width, then up
// to the top-right corner. NoBrush keeps the open path from being filled.
void DrawCheck(QPainter& p, QRectF r, QColor colour, double width) {
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  path.moveTo(r.left(), r.center().y());
  path.lineTo(r.left() + r.width() * 0.38, r.bottom());
  path.lineTo(r.right(), r.top());
  p.drawPath(path);
}

}  // namespace

QPixmap SidePicture(SideMotif motif, QSize size) {
  QPixmap pixmap(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // QPixmap(size) starts with undefined content; the gradient fills the whole rect first, so
  // nothing uninitialised shows.
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0, kNavy);
  sky.setColorAt(1, kTeal);
  p.fillRect(pixmap.rect(), sky);
  // Soft diagonal light bands behind the motif.
  p.setPen(Qt::NoPen);
  // Four bands sit at 15%, 35%, 55% and 75% of the height, with alpha 14, 18, 22 and 26. Each band
  // is 12 pixels thick and climbs 30 pixels across the width.
  for (int i = 0; i < 4; ++i) {
    p.setBrush(QColor(255, 255, 255, 14 + i * 4));
    const double y = size.height() * (0.15 + 0.2 * i);
    p.drawPolygon(QPolygonF(
        {QPointF(0, y), QPointF(size.width(), y - 30), QPointF(size.width(), y - 18), QPointF(0, y + 12)}));
  }
  const double w = size.width();
  // The motif is centred at 42% of the height, and every motif size scales with the width w.
  const QPointF centre(w / 2, size.height() * 0.42);
  switch (motif) {
    case SideMotif::Welcome: DrawBox(p, centre, w * 0.62); break;
    case SideMotif::Destination:
      DrawFolder(p, QRectF(w * 0.18, centre.y() - w * 0.3, w * 0.64, w * 0.5));
      break;
    case SideMotif::Shortcuts: {
      const QRectF window(w * 0.16, centre.y() - w * 0.34, w * 0.68, w * 0.56);
      p.setPen(QPen(QColor(20, 20, 40), 1.2));
      p.setBrush(kPaper);
      p.drawRect(window);
      p.setBrush(QColor(40, 80, 170));
      p.drawRect(QRectF(window.left(), window.top(), window.width(), window.height() * 0.18));
      p.setBrush(QColor(255, 255, 255));
      // A 14-pixel square in the window's bottom-left corner with a diagonal and two arrowhead
      // strokes toward its top-right corner.
      const QRectF arrow_box(window.left() + 4, window.bottom() - 18, 14, 14);
      p.drawRect(arrow_box);
      p.setPen(QPen(QColor(20, 20, 40), 1.6));
      p.drawLine(arrow_box.bottomLeft() + QPointF(3, -3), arrow_box.topRight() + QPointF(-3, 3));
      p.drawLine(arrow_box.topRight() + QPointF(-3, 3), arrow_box.topRight() + QPointF(-8, 3));
      p.drawLine(arrow_box.topRight() + QPointF(-3, 3), arrow_box.topRight() + QPointF(-3, 8));
      break;
    }
    case SideMotif::Ready: {
      const QRectF sheet(w * 0.2, centre.y() - w * 0.42, w * 0.6, w * 0.78);
      p.setPen(QPen(QColor(40, 40, 40), 1));
      p.setBrush(kPaper);
      p.drawRect(sheet);
      for (int i = 0; i < 4; ++i) {
        // Rows start 10 pixels below the sheet top and step by a quarter of the sheet height less
        // 16. With w 89 the sheet is about 69.4 high, so rows are about 13.4 apart.
        const double y = sheet.top() + 10 + i * (sheet.height() - 16) / 4;
        DrawCheck(p, QRectF(sheet.left() + 5, y, 8, 7), QColor(20, 140, 60), 1.8);
        p.setPen(QPen(QColor(120, 120, 120), 1.5));
        p.drawLine(QPointF(sheet.left() + 17, y + 4), QPointF(sheet.right() - 6, y + 4));
      }
      break;
    }
    case SideMotif::Finished:
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255, 40));
      p.drawEllipse(centre, w * 0.34, w * 0.34);
      DrawCheck(p, QRectF(centre.x() - w * 0.2, centre.y() - w * 0.16, w * 0.4, w * 0.3),
                QColor(120, 230, 120), 6);
      break;
  }
  // A small box at the foot of every picture ties the pages together.
  if (motif != SideMotif::Welcome) DrawBox(p, QPointF(w / 2, size.height() - 22), w * 0.28);
  return pixmap;
}

QImage BackgroundBitmap() {
  // The diagonal lines are 16 pixels apart, which divides the 64-pixel side. Starting i at -64
  // lets lines that begin left of the tile still cross it.
  QImage image(64, 64, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient tile(0, 0, 64, 64);
  tile.setColorAt(0, QColor(22, 44, 104));
  tile.setColorAt(1, QColor(16, 30, 76));
  p.fillRect(image.rect(), tile);
  p.setPen(QPen(QColor(255, 255, 255, 22), 1));
  for (int i = -64; i < 64; i += 16) p.drawLine(i, 64, i + 64, 0);
  p.setBrush(QColor(255, 255, 255, 18));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(32, 32), 6, 6);
  return image;
}

QPixmap RemoveGlyph() {
  QPixmap pixmap(24, 24);
  // The fill is needed because a new QPixmap has undefined content, and the glyph must show
  // through outside the bin.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // A bin with a lid.
  p.setPen(QPen(QColor(60, 60, 60), 1.2));
  p.setBrush(QColor(200, 70, 60));
  p.drawPolygon(QPolygonF({QPointF(6, 8), QPointF(18, 8), QPointF(16.5, 22), QPointF(7.5, 22)}));
  p.setBrush(QColor(150, 50, 40));
  p.drawRoundedRect(QRectF(4, 5, 16, 3), 1, 1);
  p.drawRect(QRectF(10, 3, 4, 2));
  p.setPen(QPen(QColor(255, 255, 255, 170), 1.2));
  // Three translucent white stripes on the bin's body.
  for (double x : {9.5, 12.0, 14.5}) p.drawLine(QPointF(x, 11), QPointF(x, 19.5));
  return pixmap;
}

QIcon FolderGlyph() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  DrawFolder(p, QRectF(1.5, 3, 13, 10));
  return QIcon(pixmap);
}

QIcon WindowIcon(bool uninstall) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  DrawBox(p, QPointF(16, 20), 24);
  // The uninstaller icon adds a red cross over the box's bottom-right corner.
  if (uninstall) {
    p.setPen(QPen(QColor(210, 30, 30), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(21, 21), QPointF(29, 29));
    p.drawLine(QPointF(29, 21), QPointF(21, 29));
  }
  return QIcon(pixmap);
}

QIcon SmallFileIcon(const std::string& file_name) {
  return SmallIcon(GetSmallIconIndex(file_name));
}

}  // namespace tavora
