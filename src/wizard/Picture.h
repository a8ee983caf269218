#pragma once
#include <QLabel>
#include <QMovie>
#include <QString>

namespace tavora {

// A picture control: shows a still image sized to its content. Transparent means the colour of
// the bottom-left pixel is not painted, so the background shows through around the picture.
class TImage : public QLabel {
 public:
  explicit TImage(QWidget* parent = nullptr);
  // Reads the file by the format its content names; false when it cannot be read.
  bool LoadFromFile(const QString& host_path);
  void SetTransparent(bool transparent);
  void Clear();
  bool Empty() const { return image_.isNull(); }

 private:
  void Refresh();
  QImage image_;
  bool transparent_ = false;
};

// An animated GIF view: shows the first frame until started.
class TAnimatedGif : public QLabel {
 public:
  explicit TAnimatedGif(QWidget* parent = nullptr);
  bool LoadFromFile(const QString& host_path);
  void Clear();
  bool Empty() const { return movie_ == nullptr; }
  QSize FrameSize() const { return frame_size_; }
  void Start();
  bool Animating() const;

 private:
  QMovie* movie_ = nullptr;
  QSize frame_size_;
};

}  // namespace tavora
