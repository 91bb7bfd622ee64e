/*
 * Drives the security-card window for the signed-in user or, after ForSignIn, for an account still
 * signing in. Binding takes three steps: MakeClick fetches a new serial and its picture on a
 * worker, SaveClick writes the picture as a JPEG (the bind button waits for this), and BindClick
 * sends the serial with a payment password digest. Removal takes two steps: GetCodeClick sends an
 * SMS code and starts a countdown, then RemoveClick checks that code. Each call copies what it
 * needs into a shared TCall and goes through Run. Its result handler restores the button flag and
 * updates the record on the main thread, and Changed announces each state change.
 */
#include "forms/security/safecardlogic.h"

#include <QImage>
#include <QPainter>
#include <exception>
#include <memory>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/base/files.h"
#include "common/base/report.h"
#include "common/platform/accountstate.h"
#include "common/platform/envelope.h"
#include "common/security/mobile.h"
#include "common/security/safecard.h"
#include "common/text/codepage.h"
#include "forms/controls/savefiledialog.h"
#include "forms/security/securitycall.h"

namespace lumora {

namespace {

// This text is shown when a card picture or an SMS code could not be fetched and the call gave no
// message, since repeating those calls is harmless.
const QString kTimeoutRetry = QStringLiteral("网络连接超时，请重试！");
// A bind or a removal that got no answer may have been carried out.
const QString kUncertain = QStringLiteral("网络连接超时，请重新登录软件查看是否已经操作成功！");

// Without an application instance the notification is dropped.
void Notify(TMulticastMessageType type) {
  if (TMyApplication* app = TMyApplication::Instance()) app->Notify(type);
}

}  // namespace

// One call as its worker carries it: copies taken on the main thread, and what came back.
struct TSafeCardLogic::TCall {
  QByteArray userName, userId, passDigest, payPassDigest, serial, code, picture;
  bool ok = false;
  QString message;
  // A balance of -1 means none was reported; BindClick applies it only when it is 0 or more.
  double balance = -1;
  ~TCall() {
    WipeText(passDigest);
    WipeText(payPassDigest);
    WipeText(code);
  }
};

TSafeCardLogic::TSafeCardLogic(QObject* parent) : QObject(parent), countdown_(this) {
  RunWorker = [this](std::function<void()> work, std::function<void()> result) {
    TMyApplication::RunWorker(this, std::move(work), std::move(result));
  };
  // The proposed name is a file name only. The caller treats an empty return as a cancelled save.
  AskSaveFile = [](const QString& proposed) {
    return SaveFileDialog()(nullptr, proposed, QStringLiteral("JPEG Image File (*.jpg)"),
                            QStringLiteral("jpg"));
  };
  // The countdown's own changes are forwarded as Changed, so the view refreshes the code button as
  // it ticks.
  countdown_.SetLowerFirst(true);
  connect(&countdown_, &TCodeCountdown::Changed, this, &TSafeCardLogic::Changed);
}

TSafeCardLogic::~TSafeCardLogic() = default;

// From here on, the card state comes from the copies given here instead of the user record; the
// phone line stops showing the record's mobile number.
void TSafeCardLogic::ForSignIn(const QByteArray& userName, const QByteArray& safeCard) {
  forSignIn_ = true;
  signInUser_ = userName;
  signInCard_ = safeCard;
  emit Changed();
}

QByteArray TSafeCardLogic::Account() const { return forSignIn_ ? signInUser_ : ProgramUser().UserName; }

bool TSafeCardLogic::CardBound() const {
  return HasSafeCard(forSignIn_ ? signInCard_ : ProgramUser().SafeCard);
}

QString TSafeCardLogic::Caption() const {
  return CardBound() ? QStringLiteral("解绑密保卡") : QStringLiteral("绑定密保卡");
}

QString TSafeCardLogic::StatusText() const {
  return CardBound() ? QStringLiteral("已绑定") : QStringLiteral("未绑定");
}

QString TSafeCardLogic::UserName() const { return SysToWide(Account()); }

QString TSafeCardLogic::BoundSerial() const {
  return CardBound() ? SysToWide(forSignIn_ ? signInCard_ : ProgramUser().SafeCard) : QString();
}

// Outside sign-in, a bound mobile shows its number. Otherwise the line shows "已绑定" when a card is
// bound and "未绑定手机" when none is bound.
QString TSafeCardLogic::PhoneLine() const {
  const QByteArray& mobile = ProgramUser().Mobile;
  if (!forSignIn_ && HasBoundMobile(mobile)) return SysToWide(mobile);
  return CardBound() ? QStringLiteral("已绑定") : QStringLiteral("未绑定手机");
}

// The line is a link when it shows a bound number, or when no card is bound.
bool TSafeCardLogic::PhoneLineIsLink() const {
  return (!forSignIn_ && HasBoundMobile(ProgramUser().Mobile)) || !CardBound();
}

QString TSafeCardLogic::PhoneLineHint() const {
  if (!PhoneLineIsLink()) return QString();
  return HasBoundMobile(ProgramUser().Mobile) ? QStringLiteral("解绑手机") : QStringLiteral("绑定手机");
}

// A new card can be made only while none is bound and no make call is pending.
bool TSafeCardLogic::MakeEnabled() const { return !CardBound() && makeEnabled_; }

QString TSafeCardLogic::BindText() const {
  return CardBound() ? QStringLiteral("解除密保卡") : QStringLiteral("绑定密保卡");
}

// Without a card the button waits for a saved picture.
bool TSafeCardLogic::BindEnabled() const { return bindEnabled_ && (CardBound() || saved_); }

// Every change to busy_ emits Changed, so buttons that read Busy() refresh when a call starts and
// when it ends.
void TSafeCardLogic::Run(std::function<void()> work, std::function<void()> result) {
  RunGuarded(
      RunWorker, busy_, [this](bool) { emit Changed(); }, std::move(work), std::move(result));
}

// This returns the make/save steps to their starting state: no serial, no picture, make shown and
// enabled, nothing saved.
void TSafeCardLogic::ResetCard() {
  serial_.clear();
  pictureData_.clear();
  picture_.Clear();
  makeVisible_ = true;
  makeEnabled_ = true;
  saveVisible_ = false;
  saved_ = false;
}

// A card that is still bound keeps the current state; only a removed card resets it.
void TSafeCardLogic::CardChanged() {
  if (!CardBound()) ResetCard();
  emit Changed();
}

// The make button is disabled before the worker starts. The worker draws the serial itself and
// wipes its copy of the password digest once the picture is fetched.
void TSafeCardLogic::MakeClick() {
  if (!MakeEnabled() || Busy()) return;
  auto call = std::make_shared<TCall>();
  call->userName = Account();
  call->passDigest = ProgramUser().PassDigest;
  makeEnabled_ = false;
  Run(
      [call] {
        try {
          call->serial = NewCardSerial();
          call->picture = FetchCardPicture(call->userName, call->passDigest, call->serial);
          call->ok = true;
        } catch (const std::exception& e) {
          call->message = ExceptionMessage(e);
        }
        WipeText(call->passDigest);
      },
      [this, call] {
        makeEnabled_ = true;
        if (!call->ok) {
          emit Changed();
          ErrorBox(call->message.isEmpty() ? kTimeoutRetry : call->message);
          return;
        }
        serial_ = QString::fromLatin1(call->serial);
        pictureData_ = call->picture;
        // This is the one failure that hides the make button, while every other failure re-enables
        // it.
        if (!LoadPictureFromData(picture_, pictureData_)) {
          // Not a picture: nothing to save, and no new card from this window.
          makeVisible_ = false;
          emit Changed();
          ErrorBox(QStringLiteral("密保卡图片加载失败！"));
          return;
        }
        saveVisible_ = true;
        saved_ = false;
        emit Changed();
        // Saving is offered at once, because BindEnabled stays false until saved_ is set.
        if (QuestionBox(QStringLiteral("保存密保卡图片后才能进行绑定，是否要现在保存？")) == QMessageBox::Yes)
          SaveClick();
      });
  // The worker did not start: the button is back.
  if (!Busy()) {
    makeEnabled_ = true;
    emit Changed();
  }
}

void TSafeCardLogic::SaveClick() {
  if (picture_.IsEmpty()) return;
  // Example: for serial ABC123, the proposed file name is 密保卡_ABC123.jpg.
  const QString file = AskSaveFile(QStringLiteral("密保卡_") + serial_ + QStringLiteral(".jpg"));
  if (file.isEmpty()) return;
  // The picture is drawn onto a white image of kPictureSize, so areas it does not cover come out
  // white in the JPEG.
  QImage image(kPictureSize, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  picture_.Draw(painter, image.rect());
  painter.end();
  if (!image.save(file, "JPG")) {
    ErrorBox(QStringLiteral("图片保存失败，请更换路径后重新保存！"));
    return;
  }
  // saved_ is set only after a successful save, and that is what enables binding without a card.
  saved_ = true;
  emit Changed();
  InfoBox(QStringLiteral("文件已成功保存到“") + file + QStringLiteral("”！\r\n\r\n") +
          QStringLiteral("注：建议您用手机拍下，或者上传到手机中保存，最后将电脑中的密保卡图片删除！"));
}

// The serial must be exactly kCardSerialLength characters after trimming. The typed password is
// checked as text, then turned into system-code-page bytes and digested; the plain text and bytes
// are wiped before the worker starts.
void TSafeCardLogic::BindClick(const QString& serial, const QString& payPassword) {
  if (CardBound() || !BindEnabled() || Busy()) return;
  const QString number = serial.trimmed();
  if (number.size() != kCardSerialLength) {
    ErrorBox(QStringLiteral("您输入的密保卡序列号不等于12位，请重新输入！"));
    return;
  }
  QString typed = payPassword.trimmed();
  QString message;
  if (!CheckPayPassword(typed, message)) {
    WipeText(typed);
    ErrorBox(message);
    return;
  }
  if (!ProfileLoaded(ProgramUser())) {
    WipeText(typed);
    WarningBox(ProfileNotLoadedText);
    return;
  }
  if (QuestionBox(QStringLiteral("您确定要绑定密保卡吗？")) != QMessageBox::Yes) {
    WipeText(typed);
    return;
  }
  auto call = std::make_shared<TCall>();
  call->userName = ProgramUser().UserName;
  call->userId = ProgramUser().UserId;
  call->serial = number.toLatin1();
  QByteArray bytes = WideToSys(typed);
  WipeText(typed);
  call->payPassDigest = PayPasswordDigest(bytes);
  WipeText(bytes);
  bindEnabled_ = false;
  Run(
      [call] {
        try {
          call->ok = BindSafeCard(call->userName, call->payPassDigest, call->serial,
                                  RequestSerial(call->userId), call->message, call->balance);
        } catch (const std::exception&) {
          call->message.clear();  // it may have reached the platform
        }
        WipeText(call->payPassDigest);
      },
      [this, call] {
        bindEnabled_ = true;
        if (!call->ok) {
          emit Changed();
          ErrorBox(call->message.isEmpty() ? kUncertain : call->message);
          return;
        }
        // Written here, on the main thread, where the windows read the record.
        ProgramUser().SafeCard = call->serial;
        // The record and the views are updated before the success box, and the window is asked to
        // close after it.
        if (call->balance >= 0) ProgramUser().Balance = call->balance;
        ResetCard();
        emit ClearBindRequested();
        emit Changed();
        Notify(mmtBalanceChanged);
        Notify(mmtSafeCardChanged);
        InfoBox(QStringLiteral("绑定密保卡成功！"));
        emit CloseRequested();
      });
  // If Busy() is still false, the worker did not start, so the button comes back here.
  if (!Busy()) bindEnabled_ = true;
}

// Outside sign-in, a code needs a bound mobile and a loaded profile. Without a mobile, the
// bind-phone window opens if one is set.
void TSafeCardLogic::GetCodeClick() {
  if (!CardBound() || !getCodeEnabled_) return;
  if (!forSignIn_) {
    if (!HasBoundMobile(ProgramUser().Mobile)) {
      WarningBox(QStringLiteral("请先绑定手机！"));
      if (OpenBindPhone) OpenBindPhone();
      return;
    }
    if (!ProfileLoaded(ProgramUser())) return WarningBox(ProfileNotLoadedText);
  }
  auto call = std::make_shared<TCall>();
  call->userName = Account();
  // At a sign-in the profile, and with it the user id, is not loaded yet.
  if (!forSignIn_) call->userId = ProgramUser().UserId;
  getCodeEnabled_ = false;
  Run(
      [call] {
        try {
          call->ok = SendCode(call->userName, 1, RequestSerial(call->userId), call->message);
        } catch (const std::exception& e) {
          call->message = ExceptionMessage(e);
        }
      },
      [this, call] {
        getCodeEnabled_ = true;
        emit Changed();
        if (!call->ok) {
          WarningBox(call->message.isEmpty() ? kTimeoutRetry : call->message);
          return;
        }
        // The countdown starts only after a code was sent; a failed send leaves the button usable
        // at once.
        countdown_.Start();
        emit ClearCodeRequested();
        emit FocusCodeRequested();
      });
  if (!Busy()) getCodeEnabled_ = true;
}

// Removal shares bindEnabled_ with binding, since one button does both, as BindText shows. The
// code must have at least 6 characters after trimming.
void TSafeCardLogic::RemoveClick(const QString& code) {
  if (!CardBound() || !bindEnabled_ || Busy()) return;
  QString typed = code.trimmed();
  if (typed.size() < 6) {
    WipeText(typed);
    WarningBox(QStringLiteral("您输入的短信验证码小于6位！"));
    emit FocusCodeRequested();
    return;
  }
  if (QuestionBox(QStringLiteral("您确定要解除密保卡吗？")) != QMessageBox::Yes) {
    WipeText(typed);
    return;
  }
  auto call = std::make_shared<TCall>();
  call->userName = Account();
  call->code = WideToSys(typed);
  WipeText(typed);
  bindEnabled_ = false;
  Run(
      [call] {
        try {
          call->ok =
              CheckCode(call->userName, code_action::UnbindSafeCard, call->code, QByteArray(), call->message);
        } catch (const std::exception&) {
          call->message.clear();  // it may have reached the platform
        }
        WipeText(call->code);
      },
      [this, call] {
        bindEnabled_ = true;
        if (!call->ok) {
          emit Changed();
          ErrorBox(call->message.isEmpty() ? kUncertain : call->message);
          emit FocusCodeRequested();
          return;
        }
        // A successful removal stops the countdown, since no further code is needed.
        countdown_.Stop();
        if (forSignIn_) signInCard_ = "N";
        // At sign-in, the user record changes only if it belongs to the same account as the
        // sign-in.
        if (!forSignIn_ || ProgramUser().UserName == signInUser_) ProgramUser().SafeCard = "N";
        ResetCard();
        emit ClearCodeRequested();
        emit Changed();
        InfoBox(QStringLiteral("解绑密保卡成功！"));
        emit Removed();
        emit CloseRequested();
        // Listeners hear of the change only after the window has been asked to close.
        Notify(mmtSafeCardChanged);
      });
  if (!Busy()) bindEnabled_ = true;
}

}  // namespace lumora
