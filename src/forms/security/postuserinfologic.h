#pragma once

// The rules of the profile form "完善资料" without its widgets: the legal name, the identity
// number, the QQ number and the payment password are checked in that order, the record takes
// what was typed, and "/es/reg_edit" completes the profile. The form passes what is typed and
// shows what this class says; tests drive it directly.

#include <QObject>
#include <QString>
#include <functional>

namespace lumora {

enum class TProfileField { RealName, IdCard, QQ, PayPassword, PayPassword2 };

struct TProfileInput {
  QString realName;
  QString idCard;
  QString city;
  QString wangwang;
  QString qq;
  QString payPassword;
  QString payPassword2;
};

class TPostUserInfoLogic : public QObject {
  Q_OBJECT
 public:
  explicit TPostUserInfoLogic(QObject* parent = nullptr);

  // Runs work on a worker thread, then result on the main thread unless this is gone.
  std::function<void(std::function<void()> work, std::function<void()> result)> RunWorker;

  bool Enabled() const { return busy_ == 0; }  // btnPost
  bool Busy() const { return busy_ > 0; }

  // The strength bar's picture for the typed payment password: empty (the bar hidden) for a
  // blank one, else "PasswordBad", "PasswordNormal" or "PasswordGood".
  static QString StrengthPicture(const QString& payPassword);

  // "提交": the typed payment passwords are wiped once read.
  void PostClick(TProfileInput input);

 signals:
  void Changed();
  void FocusRequested(lumora::TProfileField field);
  // The profile is complete.
  void Completed();

 private:
  void SetEnabled(bool);
  int busy_ = 0;
};

}  // namespace lumora
