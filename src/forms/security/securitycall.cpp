#include "forms/security/securitycall.h"

#include <QLabel>

#include "common/base/files.h"
#include "common/platform/accountstate.h"

namespace lumora {

TSecurityCall::TSecurityCall(int smsChannel)
    : userName(ProgramUser().UserName), userId(ProgramUser().UserId), channel(smsChannel) {}

TSecurityCall::~TSecurityCall() { WipeText(code); }

QLabel* PlainLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->move(x, y);
  label->adjustSize();
  return label;
}

QLabel* LinkLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::RichText);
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
