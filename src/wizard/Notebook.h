#pragma once
#include <QStackedWidget>
#include <functional>

namespace tavora {

// A notebook of pages, one visible at a time. Changing the page index runs OnPageChanged at
// once, inside SetPageIndex, so a handler may switch again and nest; choosing the page that is
// already shown does nothing.
class TNotebook : public QStackedWidget {
 public:
  explicit TNotebook(QWidget* parent = nullptr) : QStackedWidget(parent) {}

  int PageIndex() const { return currentIndex(); }
  void SetPageIndex(int index) {
    if (index == currentIndex() || index < 0 || index >= count()) return;
    setCurrentIndex(index);
    if (OnPageChanged) OnPageChanged();
  }
  // A page: a plain widget whose children are placed by the screen.
  QWidget* AddPage(const QString& caption) {
    auto* page = new QWidget(this);
    page->setObjectName(caption);
    addWidget(page);
    return page;
  }
  QWidget* Page(int index) const { return widget(index); }

  std::function<void()> OnPageChanged;
};

}  // namespace tavora
