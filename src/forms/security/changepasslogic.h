#pragma once

// The rules of the windows "修改密码" and "修改交易密码" without their widgets: the old
// password, the new one and its repetition are checked, then sent; the window passes what is
// typed and shows what this class says; tests drive it directly.

#include <QObject>
#include <QString>
#include <functional>

#include "common/security/passwordchange.h"

namespace lumora {

class TChangePassLogic : public QObject {
  Q_OBJECT
 public:
  enum TField { Old, New, Repeat };

  explicit TChangePassLogic(TPasswordKind kind, QObject* parent = nullptr);

  // Runs work on a worker thread, then result on the main thread unless this is gone.
  std::function<void(std::function<void()> work, std::function<void()> result)> RunWorker;

  TPasswordKind Kind() const { return kind_; }
  // "登录" or "交易", as the labels and warnings name the password.
  QString KindName() const;
  bool Locked() const { return busy_; }  // the button disabled and the boxes read-only
  bool Busy() const { return busy_; }

  // Whether a box's trimmed text passes the length check (the Enter keys of the boxes).
  bool PassesLength(const QString& text) const;

  // "修改": the three boxes as typed. The copies taken here are wiped once sent.
  void PostClick(const QString& oldPassword, const QString& newPassword, const QString& repeat);

 signals:
  void Changed();
  void FocusRequested(lumora::TChangePassLogic::TField field);
  void CloseRequested();

 private:
  void SetBusy(bool busy);

  TPasswordKind kind_;
  bool busy_ = false;
};

}  // namespace lumora
