/*
 * Implements each Prompts call as a modal QMessageBox or QInputDialog over parent_, with texts
 * converted from ANSI and carriage returns turned into line breaks. No method uses the id
 * argument. Each box takes its caption from the parent's top-level window title, or from a fixed
 * name when there is none. The clicked button is mapped to the interface's answer, and where an
 * escape button is set, Escape gives the negative or last answer.
 */
#include "wizard/QtPrompts.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "wizard/QtConversions.h"

namespace tavora {

namespace {

// Message texts use carriage returns as line breaks, as the Windows boxes do.
QString BoxText(const std::string& text) {
  QString out = ToQString(text);
  // CRLF pairs are replaced first, so that each pair becomes one line break rather than two.
  out.replace("\r\n", "\n");
  out.replace('\r', '\n');
  return out;
}

// The boxes carry the title of the window they belong to: the application title.
QString Title(const QWidget* parent) {
  // window() climbs to the top-level widget, so a box opened from a control on a page still
  // carries the main window's title.
  const QString title = parent != nullptr ? parent->window()->windowTitle() : QString();
  return title.isEmpty() ? QStringLiteral("Tavora") : title;
}

}  // namespace

void QtPrompts::Message(std::string_view, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, Title(parent_), BoxText(text), QMessageBox::Ok, parent_);
  box.exec();
}

PromptAnswer QtPrompts::AskYesNoAll(std::string_view, const std::string& text) {
  QMessageBox box(QMessageBox::Question, Title(parent_), BoxText(text), QMessageBox::NoButton, parent_);
  QPushButton* yes = box.addButton(QMessageBox::Yes);
  QPushButton* no = box.addButton(QMessageBox::No);
  // A custom button is told apart from Yes by comparing button pointers after exec, not by exec's
  // return value.
  QPushButton* all = box.addButton("&All", QMessageBox::YesRole);
  box.setEscapeButton(no);
  box.setDefaultButton(yes);
  box.exec();
  if (box.clickedButton() == yes) return PromptAnswer::Yes;
  if (box.clickedButton() == all) return PromptAnswer::All;
  // Escape clicks No, and any click that matches neither button above also reads as No.
  return PromptAnswer::No;
}

bool QtPrompts::AskYesNo(std::string_view, const std::string& text) {
  QMessageBox box(QMessageBox::Question, Title(parent_), BoxText(text), QMessageBox::Yes | QMessageBox::No,
                  parent_);
  box.setEscapeButton(QMessageBox::No);
  box.setDefaultButton(QMessageBox::Yes);
  // With standard buttons, exec returns the StandardButton that was clicked, so the result can be
  // compared directly.
  return box.exec() == QMessageBox::Yes;
}

bool QtPrompts::AskTwoWay(std::string_view, const std::string& text, const std::string& first,
                          const std::string& second) {
  QMessageBox box(QMessageBox::Critical, Title(parent_), BoxText(text), QMessageBox::NoButton, parent_);
  QPushButton* first_button = box.addButton(BoxText(first), QMessageBox::AcceptRole);
  QPushButton* second_button = box.addButton(BoxText(second), QMessageBox::RejectRole);
  // The second button is both the default and the escape button, so Enter and Escape both choose
  // it. Only a click on the first button returns true.
  box.setDefaultButton(second_button);
  box.setEscapeButton(second_button);
  box.exec();
  return box.clickedButton() == first_button;
}

size_t QtPrompts::AskChoice(std::string_view, const std::string& text,
                            const std::vector<std::string>& choices) {
  QMessageBox box(QMessageBox::Question, Title(parent_), BoxText(text), QMessageBox::NoButton, parent_);
  std::vector<QPushButton*> buttons;
  for (size_t i = 0; i < choices.size(); ++i)
    buttons.push_back(box.addButton(
        BoxText(choices[i]), i + 1 == choices.size() ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
  box.setDefaultButton(buttons.front());
  box.setEscapeButton(buttons.back());
  box.exec();
  for (size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return i;
  // When no button matches the click, the last choice is returned, the same answer Escape gives.
  return choices.size() - 1;
}

bool QtPrompts::ErrorOkCancel(std::string_view, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, Title(parent_), BoxText(text), QMessageBox::Ok | QMessageBox::Cancel,
                  parent_);
  return box.exec() == QMessageBox::Ok;
}

bool QtPrompts::Input(std::string_view, const std::string& caption, const std::string& prompt,
                      std::string& value) {
  bool ok = false;
  const QString answer = QInputDialog::getText(parent_, ToQString(caption), ToQString(prompt),
                                               QLineEdit::Normal, ToQString(value), &ok);
  // When the dialog is cancelled, ok stays false and the caller's value is left untouched.
  if (ok) value = FromQString(answer);
  return ok;
}

}  // namespace tavora
