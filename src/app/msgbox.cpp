#include "app/msgbox.h"

#include <QApplication>
#include <QPointer>
#include <QQueue>

namespace lumora {

namespace {

struct Seam {
  QQueue<QMessageBox::StandardButton> answers;
  QString caption;
  QString text;
  int count = 0;
};

Seam& seam() {
  static Seam s;  // main thread only, as every box
  return s;
}

QMessageBox::StandardButton Show(QMessageBox::Icon icon, const QString& caption, const QString& text,
                                 QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton defaultButton) {
  Seam& s = seam();
  s.caption = caption;
  s.text = text;
  ++s.count;
  if (!s.answers.isEmpty()) return s.answers.dequeue();

  // The box belongs to the active window, which may close itself while the box is open (the
  // order popup does after its time) and take the box along: it lives on the heap and is
  // watched, and a box gone that way answers nothing.
  QPointer<QMessageBox> box = new QMessageBox(icon, caption, text, buttons, QApplication::activeWindow());
  // The texts often come from the platform or Taobao: shown as they are, never as markup.
  box->setTextFormat(Qt::PlainText);
  box->setWindowModality(Qt::ApplicationModal);
  box->setDefaultButton(defaultButton);
  const int answer = box->exec();
  if (!box) return QMessageBox::NoButton;
  delete box.data();
  return static_cast<QMessageBox::StandardButton>(answer);
}

}  // namespace

void InfoBox(const QString& text) {
  Show(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, QMessageBox::Ok);
}

void ErrorBox(const QString& text) {
  Show(QMessageBox::Critical, QStringLiteral("错误"), text, QMessageBox::Ok, QMessageBox::Ok);
}

void WarningBox(const QString& text) {
  Show(QMessageBox::Warning, QStringLiteral("警告"), text, QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton QuestionBox(const QString& text, const QString& caption) {
  return Show(QMessageBox::Question, caption.isEmpty() ? QStringLiteral("确认") : caption, text,
              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
}

void MessageBoxes::setNextAnswer(QMessageBox::StandardButton answer) { seam().answers.enqueue(answer); }
void MessageBoxes::clearAnswers() { seam().answers.clear(); }
int MessageBoxes::pendingAnswers() { return static_cast<int>(seam().answers.size()); }
QString MessageBoxes::lastCaption() { return seam().caption; }
QString MessageBoxes::lastText() { return seam().text; }
int MessageBoxes::shownCount() { return seam().count; }

}  // namespace lumora
