#pragma once

// What the security windows share: the copies a code call's worker carries, and the plain
// controls the windows lay out by hand.

#include <QByteArray>
#include <QColor>
#include <QString>
#include <memory>

class QLabel;
class QWidget;

namespace lumora {

// One code call as its worker carries it: copies of the account's fields taken on the main
// thread, what it sends and what came back. The code is wiped when it goes.
struct TSecurityCall {
  QByteArray userName;
  QByteArray userId;
  QByteArray code;
  int channel = 1;
  bool success = false;
  QString message;

  TSecurityCall(const TSecurityCall&) = delete;
  TSecurityCall& operator=(const TSecurityCall&) = delete;
  virtual ~TSecurityCall();

 protected:
  explicit TSecurityCall(int smsChannel);
};

// A call of the kind T (a TSecurityCall) for the signed-in user and the window's SMS channel.
template <class T>
std::shared_ptr<T> NewSecurityCall(int channel) {
  return std::make_shared<T>(channel);
}

// A label showing its text as it is, at (x, y) and of its text's size.
QLabel* PlainLabel(QWidget* parent, const char* name, const QString& text, int x, int y);
// A label whose whole text is a link.
QLabel* LinkLabel(QWidget* parent, const char* name, const QString& text, int x, int y);
void SetTextColour(QLabel* label, const QColor& colour);

}  // namespace lumora
