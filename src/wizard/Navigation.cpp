// Navigation: the buttons forward to the session, and the pages it opens are laid out here. Which
// page comes next, and what a page shows, is the session's decision.
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "wizard/DisplayScreen.h"
#include "wizard/ScreenLayout.h"

namespace tavora {

void TDisplayScreen::Cancel1Click() {
  session_.Cancel();
}

void TDisplayScreen::declineClick() {
  session_.Decline();
}

void TDisplayScreen::acceptClick() {
  session_.Accept();
}

void TDisplayScreen::Back1Click() {
  session_.Back();
}

void TDisplayScreen::Next1Click() {
  session_.Next();
}

void TDisplayScreen::Main_DirAfterDialog(std::string& name, bool& action) {
  session_.FolderChosen(name, action);
}

void TDisplayScreen::Timer1Timer() {
  Timer1->stop();
  close();
}

void TDisplayScreen::Finished1Click() {
  session_.Finish();
}

void TDisplayScreen::removeClick() {
  session_.Remove();
}

void TDisplayScreen::keyPressEvent(QKeyEvent* event) {
  // The uninstaller page has no Cancel: Escape asks to leave, as the close box does.
  if (event->key() == Qt::Key_Escape && Notebook1->PageIndex() == static_cast<int>(WizardPage::Uninstaller)) {
    close();
    return;
  }
  // Next1 is the default button: Enter presses it wherever the focus is on the button bar pages.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !Panel1->isHidden() &&
      Next1->isVisible() && Next1->isEnabled()) {
    Next1->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TDisplayScreen::closeEvent(QCloseEvent* event) {
  if (!session_.CloseRequested()) {
    event->ignore();
    return;
  }
  FormCloseQuery();
  event->accept();
}

void TDisplayScreen::FormCloseQuery() {
  // No page change or button may run while the screen goes away.
  session_.ScreenClosing();
  for (QPushButton* button : {Next1, Back1, Cancel1, decline, Accept})
    QObject::disconnect(button, nullptr, this, nullptr);
}

void TDisplayScreen::ShowPage(WizardPage page) {
  Notebook1->SetPageIndex(static_cast<int>(page));
  // The last three pages have no button bar, so nothing there can start a run again; each gets
  // the wizard panel's size for its contents.
  switch (page) {
    case WizardPage::Install:
      Panel1->hide();
      SetWizardSize(262, 94);
      Wizard->move(SetupScreen->width() / 2 - Wizard->width() / 2, TextInfo4->y() - Wizard->height() - 15);
      break;
    case WizardPage::Finished:
      Panel1->hide();
      SetWizardSize(440, 230);
      CentreWizard();
      break;
    case WizardPage::Uninstaller:
      Panel1->hide();
      SetWizardSize(345, 175);
      CentreWizard();
      break;
    default: break;
  }
}

void TDisplayScreen::SetButtons(const ButtonBar& buttons) {
  Back1->setVisible(buttons.Back1);
  Next1->setVisible(buttons.Next1);
  decline->setVisible(buttons.decline);
  Accept->setVisible(buttons.Accept);
}

void TDisplayScreen::LayoutWizard() {
  const QRect client = Wizard->ClientArea();
  int notebook_bottom = client.bottom();
  if (!Panel1->isHidden()) {
    Panel1->setGeometry(client.left(), client.bottom() + 1 - kButtonBarHeight, client.width(),
                        kButtonBarHeight);
    Bevel1->setGeometry(0, 0, client.width(), 2);
    notebook_bottom -= kButtonBarHeight;
  }
  Notebook1->setGeometry(client.left(), client.top(), client.width(), notebook_bottom - client.top() + 1);
  // The licence page's bottom panel and box follow the notebook.
  Panel2->setGeometry(0, Notebook1->height() - 40, Notebook1->width(), 40);
  Label4->setGeometry(8, 4, Panel2->width() - 16, 34);
}

void TDisplayScreen::SetWizardSize(int width, int height) {
  Wizard->resize(width, height);
  LayoutWizard();
}

void TDisplayScreen::CentreWizard() {
  Wizard->move(SetupScreen->width() / 2 - Wizard->width() / 2,
               SetupScreen->height() / 2 - Wizard->height() / 2);
}

void ShowOnWholeScreen(QWidget& window) {
  QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) window.setGeometry(screen->geometry());
  window.showFullScreen();
}

}  // namespace tavora
