/*
 * TImage keeps the decoded still image and rebuilds its pixmap in Refresh whenever the image or
 * the transparency flag changes. TAnimatedGif owns at most one QMovie, which Clear drops and
 * LoadFromFile replaces only once the new file is known to be good. Both controls resize
 * themselves to their content, so callers place them and then read the size back.
 */
#include "wizard/Picture.h"

#include <QBitmap>
#include <QImageReader>
#include <QPixmap>

namespace tavora {

TImage::TImage(QWidget* parent) : QLabel(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setScaledContents(true);
}

bool TImage::LoadFromFile(const QString& host_path) {
  QImageReader reader(host_path);
  reader.setDecideFormatFromContent(true);
  QImage image = reader.read();
  // A failed read returns here, leaving the previous image and pixmap as they were.
  if (image.isNull()) return false;
  image_ = image;
  Refresh();
  return true;
}

void TImage::SetTransparent(bool transparent) {
  transparent_ = transparent;
  Refresh();
}

void TImage::Clear() {
  image_ = QImage();
  clear();
}

void TImage::Refresh() {
  // Nothing is loaded yet, so SetTransparent before a load only records the flag.
  if (image_.isNull()) return;
  QPixmap pixmap = QPixmap::fromImage(image_);
  if (transparent_) {
    // The key is the bottom-left pixel, at x 0 and y height-1. MaskInColor hides every pixel of
    // that colour, wherever it lies in the picture.
    const QColor key = image_.pixelColor(0, image_.height() - 1);
    pixmap.setMask(pixmap.createMaskFromColor(key, Qt::MaskInColor));
  }
  setPixmap(pixmap);
  resize(pixmap.size());
}

TAnimatedGif::TAnimatedGif(QWidget* parent) : QLabel(parent) {
  setAutoFillBackground(true);
  setAlignment(Qt::AlignCenter);
}

bool TAnimatedGif::LoadFromFile(const QString& host_path) {
  auto* movie = new QMovie(host_path, "gif", this);
  // jumpToFrame(0) decodes the first frame so its size can be read below. On failure the new movie
  // is deleted at once, so the current movie stays shown.
  if (!movie->isValid() || !movie->jumpToFrame(0)) {
    delete movie;
    return false;
  }
  // Clear runs only after the new movie has proved valid, and it resets frame_size_ before the new
  // size is read.
  Clear();
  movie_ = movie;
  frame_size_ = movie_->currentImage().size();
  setMovie(movie_);
  resize(frame_size_);
  return true;
}

void TAnimatedGif::Clear() {
  if (movie_ != nullptr) {
    setMovie(nullptr);
    delete movie_;
    movie_ = nullptr;
  }
  frame_size_ = {};
  clear();
}

void TAnimatedGif::Start() {
  // A GIF with a single frame is not started, so it stays on the frame already shown.
  if (movie_ != nullptr && movie_->frameCount() != 1) movie_->start();
}

bool TAnimatedGif::Animating() const {
  return movie_ != nullptr && movie_->state() == QMovie::Running;
}

}  // namespace tavora
