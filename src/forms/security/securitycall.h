#pragma once

// What the security windows share: the copies a code call's worker carries, and the plain
// controls the windows lay out by hand.

#include <QByteArray>
#include <QColor>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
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

// How a window's logic runs a call: work on a worker thread, then result on the main thread.
using TRunWorkerFn = std::function<void(std::function<void()> work, std::function<void()> result)>;

// Runs a call with busy counted and the controls off (setEnabled(false)) until its result step;
// when starting the worker fails the controls come back and the error's message is shown, after
// errorPrefix.
void RunGuarded(const TRunWorkerFn& runWorker, int& busy, const std::function<void(bool)>& setEnabled,
                std::function<void()> work, std::function<void()> result,
                const QString& errorPrefix = QString());

// A box of maxLength characters at (x, y), 150 x 21; a button at (x, y), 75 x 25.
QLineEdit* PlainEdit(QWidget* parent, const char* name, int maxLength, int x, int y);
QPushButton* PlainButton(QWidget* parent, const char* name, const QString& text, int x, int y);

// A label showing its text as it is, at (x, y) and of its text's size.
QLabel* PlainLabel(QWidget* parent, const char* name, const QString& text, int x, int y);
// A label whose whole text is a link.
QLabel* LinkLabel(QWidget* parent, const char* name, const QString& text, int x, int y);
void SetTextColour(QLabel* label, const QColor& colour);

}  // namespace lumora
