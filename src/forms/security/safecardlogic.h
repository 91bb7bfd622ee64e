#pragma once

// The rules of the window "绑定密保卡" / "解绑密保卡" without its widgets. Without a card: a new
// card is generated (its serial and the platform's picture of it), its picture saved as a JPEG,
// and only then bound with the payment password for the fee. With a card bound: the card is
// removed with a code sent to the bound phone. The window passes what is typed and shows what
// this class says; tests drive it directly.
//
// A sign-in from a new address asks the card before the profile is loaded; its "(解绑)" link
// removes the card of the account being signed in (ForSignIn): the code is asked for without
// the user id, and the platform refuses when no phone is bound.

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>

#include "common/security/smscode.h"
#include "forms/controls/uipicture.h"

namespace lumora {

class TSafeCardLogic : public QObject {
  Q_OBJECT
 public:
  // The size the card's picture is shown and saved at.
  static constexpr QSize kPictureSize{240, 370};

  explicit TSafeCardLogic(QObject* parent = nullptr);
  ~TSafeCardLogic() override;

  // The card of the account being signed in (its name and bound serial), not the program's user.
  void ForSignIn(const QByteArray& userName, const QByteArray& safeCard);

  // Runs work on a worker thread, then result on the main thread unless this is gone.
  std::function<void(std::function<void()> work, std::function<void()> result)> RunWorker;
  // Opens the phone binding window.
  std::function<void()> OpenBindPhone;
  // Asks where to save the picture (the proposed name); empty when cancelled.
  std::function<QString(const QString& proposed)> AskSaveFile;

  // --- what the window shows --------------------------------------------------------------
  bool CardBound() const;
  QString Caption() const;     // "解绑密保卡" or "绑定密保卡"
  QString StatusText() const;  // "已绑定" or "未绑定"
  QString UserName() const;
  QString BoundSerial() const;
  // The phone line and whether it is a link (underlined, hand cursor) with its hint.
  QString PhoneLine() const;
  bool PhoneLineIsLink() const;
  QString PhoneLineHint() const;
  QString Serial() const { return serial_; }  // the generated serial
  const TUiPicture& Picture() const { return picture_; }
  QByteArray PictureData() const { return pictureData_; }  // as received
  bool MakeVisible() const { return makeVisible_; }
  bool MakeEnabled() const;
  bool SaveVisible() const { return saveVisible_; }
  QString BindText() const;  // "解除密保卡" or "绑定密保卡"
  bool BindEnabled() const;
  bool GetCodeEnabled() const { return getCodeEnabled_; }
  bool Busy() const { return busy_ > 0; }
  TCodeCountdown& Countdown() { return countdown_; }

  // --- what the window calls ---------------------------------------------------------------
  void MakeClick();
  void SaveClick();
  void BindClick(const QString& serial, const QString& payPassword);
  void GetCodeClick();
  void RemoveClick(const QString& code);
  // A card was bound or removed elsewhere: the mode again.
  void CardChanged();

 signals:
  void Changed();
  void FocusCodeRequested();
  void ClearCodeRequested();
  // The serial and the payment password boxes are emptied.
  void ClearBindRequested();
  void CloseRequested();
  // The card was removed (the sign-in's question is over).
  void Removed();

 private:
  struct TCall;
  void Run(std::function<void()> work, std::function<void()> result);
  QByteArray Account() const;
  void ResetCard();

  QByteArray signInUser_;
  QByteArray signInCard_;
  bool forSignIn_ = false;
  QString serial_;
  QByteArray pictureData_;
  TUiPicture picture_;
  bool makeVisible_ = true;
  bool makeEnabled_ = true;
  bool saveVisible_ = false;
  bool saved_ = false;
  bool bindEnabled_ = true;
  bool getCodeEnabled_ = true;
  int busy_ = 0;
  TCodeCountdown countdown_;
};

}  // namespace lumora
