/*
 * Implements the pieces the security windows share. A code call's constructor copies the program
 * user's name and id on the thread that creates it, and its destructor wipes the code. RunGuarded
 * wraps one worker run with a busy count and disabled controls. The remaining functions build
 * plain controls at fixed positions and sizes.
 */
#include "forms/security/securitycall.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <exception>

#include "app/msgbox.h"
#include "common/base/files.h"
#include "common/base/report.h"
#include "common/platform/accountstate.h"

namespace lumora {

TSecurityCall::TSecurityCall(int smsChannel)
    : userName(ProgramUser().UserName), userId(ProgramUser().UserId), channel(smsChannel) {}

TSecurityCall::~TSecurityCall() { WipeText(code); }

void RunGuarded(const TRunWorkerFn& runWorker, int& busy, const std::function<void(bool)>& setEnabled,
                std::function<void()> work, std::function<void()> result, const QString& errorPrefix) {
  // Busy and the controls change before the worker is asked to start, so either the result step or
  // the catch below undoes them, once.
  ++busy;
  setEnabled(false);
  try {
    // The result step holds busy by reference, so the counted int must outlive the worker's
    // result; setEnabled and result are copied into the step.
    runWorker(std::move(work), [&busy, setEnabled, result = std::move(result)] {
      --busy;
      setEnabled(true);
      result();
    });
  } catch (const std::exception& e) {
    // Only a throw from starting the worker lands here; the result step will not run, so busy and
    // the controls are restored here instead.
    --busy;
    setEnabled(true);
    ErrorBox(errorPrefix + ExceptionMessage(e));
  }
}

QLineEdit* PlainEdit(QWidget* parent, const char* name, int maxLength, int x, int y) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMaxLength(maxLength);
  edit->setGeometry(x, y, 150, 21);
  return edit;
}

QPushButton* PlainButton(QWidget* parent, const char* name, const QString& text, int x, int y) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(x, y, 75, 25);
  return button;
}

QLabel* PlainLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  // Plain text keeps any markup in the text from being rendered.
  label->setTextFormat(Qt::PlainText);
  label->move(x, y);
  label->adjustSize();
  return label;
}

QLabel* LinkLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::RichText);
  // The text is HTML-escaped, so the surrounding anchor is the only markup; the href is a fixed
  // placeholder, not an address.
  label->setText(QStringLiteral("<a href=\"link\">") + text.toHtmlEscaped() + QStringLiteral("</a>"));
  label->move(x, y);
  label->adjustSize();
  return label;
}

void SetTextColour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

}  // namespace lumora
