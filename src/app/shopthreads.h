#pragma once

// The workers that keep the program's shop list in step with the platform: the list load and
// the upload of one shop's TOP session (bind or modify), and the session-state switch the
// publishing pipeline uses. Creation and result steps run on the main thread.

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "app/threads.h"
#include "common/shops/shop.h"

namespace lumora {

// Loads the signed-in account's bound shops into a list of its own. The result step, on
// success, makes the program's list a copy of it and sets ShopsLoaded; in every case it clears
// ShopsLoading, announces mmtMyShopsChanged and then runs the completion. Start loads through
// LoadMyShops, which keeps two loads from running at once.
class TLoadMyShopsThread : public TAsyncWorkSyncResultThread {
 public:
  using TCompletion = std::function<void(TLoadMyShopsThread& thread)>;

  // Call on the main thread, then Start(). The completion runs only while owner exists (a
  // completion without owner always runs); the shared state is updated either way.
  explicit TLoadMyShopsThread(QObject* owner = nullptr, TCompletion completion = {});
  ~TLoadMyShopsThread() override;
  static TLoadMyShopsThread* Run(QObject* owner = nullptr, TCompletion completion = {});

  TCompletion Completion;
  TMyTaobaoShopList Shops;

 protected:
  void DoWork() override;
  void DoResult() override;

 private:
  QByteArray userName_;
  QByteArray passDigest_;
  bool hasOwner_;
  QPointer<QObject> owner_;
};

// Starts a shop-list load unless one is running: sets ShopsLoading and announces
// mmtMyShopsChanged (windows show "loading"), then starts the worker. False when a load was
// already running. When the worker cannot be made, ShopsLoading is cleared, mmtMyShopsChanged
// announced again and the error raised on.
bool LoadMyShops(QObject* owner = nullptr, TLoadMyShopsThread::TCompletion completion = {});

// Uploads one shop's TOP session to the platform: binds the shop (add) or changes its
// session and default mark (modify). On success the result step stores the values into the
// shop's record (a new record, State 0, when the list has none), sets its SessionState to 1
// and announces mmtMyShopsChanged; the completion runs after it, on success or failure.
class TBindOrModifyShopThread : public TAsyncWorkSyncResultThread {
 public:
  using TCompletion = std::function<void(TBindOrModifyShopThread& thread)>;

  // The expiries are local date-times; password is the shop's Taobao sign-in password in the
  // system code page (may be empty). The application key comes from [top] TOPAppKey.
  TBindOrModifyShopThread(bool add, QObject* owner, TCompletion completion, bool isDefault,
                          const TTOPParam& top, const QByteArray& password, const QString& nick);
  ~TBindOrModifyShopThread() override;
  static TBindOrModifyShopThread* Run(bool add, QObject* owner, TCompletion completion, bool isDefault,
                                      const TTOPParam& top, const QByteArray& password, const QString& nick);

  bool Add;
  bool IsDefault;
  QDateTime RefreshExpires;
  QDateTime SessionExpires;
  QByteArray RefreshToken;
  QByteArray Session;
  QString Nick;
  TCompletion Completion;

 protected:
  void DoWork() override;
  void DoResult() override;

 private:
  QByteArray password_;
  QByteArray appKey_;
  QByteArray userName_;
  QByteArray passDigest_;
  bool hasOwner_;
  QPointer<QObject> owner_;
};

// Uploads the session of a bound shop as the platform's default shop (the user's current
// one), without a completion: after a session was renewed, or when the user chose the shop.
TBindOrModifyShopThread* UploadCurrentShopSession(const QString& nick, const TTOPParam& top);

// Records what a TOP call showed of a shop's session (ShopSessionValid or
// ShopSessionNeedsAuthorisation). Nothing happens when no shop has that nick or its effective
// session state is already that value; otherwise the value is stored and, for the current
// shop, mmtCurrentShopChanged announced. Main thread.
void SetShopSessionState(const QString& nick, quint8 state);

}  // namespace lumora
