#pragma once
#include <string>

namespace tavora {

// The wizard's destination folder edit (Main_Dir). Destination resolution reads and writes it
// through this interface, so it runs the same against the real edit, a terminal run or a test.
class DestinationEdit {
 public:
  virtual ~DestinationEdit() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
};

// A plain holder for headless runs and tests.
class PlainDestinationEdit : public DestinationEdit {
 public:
  explicit PlainDestinationEdit(std::string text = {}) : text_(std::move(text)) {}
  std::string Text() const override { return text_; }
  void SetText(const std::string& text) override { text_ = text; }

 private:
  std::string text_;
};

}  // namespace tavora
