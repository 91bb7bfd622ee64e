#pragma once

// The rules of the window "我的店铺" without its widgets: which of its three panels shows, how
// a shop's panel looks, and the start and stop of hosting with the 20-second rule. The
// window only asks and shows; tests drive this class with the steps it calls injected.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

#include "common/shops/hosting.h"
#include "common/shops/shop.h"
#include "common/web/authmanager.h"
#include "common/web/loginsession.h"
#include "common/web/taobaoapiparam.h"

namespace lumora {

// The least time between a start or stop request of a shop and its next one.
inline constexpr int HostingWaitSeconds = 20;

// Which of the window's overlaid panels shows.
enum class TMyShopsView { Loading, Shops, LoadError };
TMyShopsView MyShopsView(bool loading, bool loaded);

// The look of one shop's panel.
struct TShopPanelLook {
  bool Hosted = false;  // the stop button shows; otherwise the start button
  QString Picture;      // the picture resource: "WWONLINE" or "WWOFFLINE"
  QString Status;
  QString Hint;
};
// For the shop's hosting state and expiry, counted from now (the platform's time). Whole days
// are cut toward zero; a period that has ended says so and never counts below zero; an
// unknown expiry (invalid or the Unix epoch) asks for a restart.
TShopPanelLook ShopPanelLook(qint32 state, const QDateTime& expires, const QDateTime& now);

// The time of the last start or stop request per shop (by HostingNick), kept while the window
// lives, across its panel rebuilds. A shop without a request may start or stop at once.
class THostingRequestTimes {
 public:
  bool Allowed(const QString& nick, const QDateTime& now) const;
  void Mark(const QString& nick, const QDateTime& now);

 private:
  QHash<QString, QDateTime> times_;
};

enum class TBoxKind { Info, Warning, Error };

class TMyShopsLogic : public QObject {
  Q_OBJECT
 public:
  explicit TMyShopsLogic(QObject* parent = nullptr);

  // --- the steps, production ones by default; tests replace them -------------------------
  // The Taobao web sign-in for the nick (kept in the program's list); null when cancelled.
  std::function<TLoginSessionPtr(const QString& nick)> SignIn;
  // The authorisation manager's scan and cancel through the signed-in session.
  std::function<TAuthRenewal(TLoginSession& session)> RenewAuthorization;
  // The TOP authorisation through the session; false when it failed or was cancelled.
  std::function<bool(const TLoginSessionPtr& session, const QByteArray& appKey, const QByteArray& appSecret,
                     TTaobaoAPIParam& result)>
      Authorize;
  // Uploads a shop's new session to the platform (the shop upload worker, modify form).
  std::function<void(const QString& nick, bool isDefault, const TTOPParam& top, const QByteArray& password)>
      UploadSession;
  // Runs work on a worker thread, then result on the main thread (unless this is gone).
  std::function<void(std::function<void()> work, std::function<void()> result)> RunWorker;
  // Local now for the 20-second rule; the platform's now for expiries.
  std::function<QDateTime()> Clock;
  std::function<QDateTime()> ServerClock;
  std::function<void(TBoxKind kind, const QString& text)> ShowBox;
  std::function<bool(const QString& url)> OpenUrl;
  // The binding of a further shop ("绑定淘宝账号"), wired by the program to the binding logic.
  std::function<void()> BindShop;

  // --- what the window calls --------------------------------------------------------------
  TMyShopsView View() const;
  // Starts a shop-list load (the retry link and the refresh button).
  void Reload();
  void BindShopClick();
  // The start and stop buttons of the shop's panel.
  void StartHosting(const QString& nick);
  void StopHosting(const QString& nick);
  bool Busy() const { return busy_; }
  const THostingRequestTimes& RequestTimes() const { return times_; }

 signals:
  // The page control is disabled while a request runs.
  void BusyChanged(bool busy);
  // The shop's record changed; its panel (found by nick) takes its look again.
  void ShopChanged(const QString& nick);

 private:
  void SetBusy(bool busy);
  // The page control is disabled until the result step has run.
  void RunRequest(std::function<void()> work, std::function<void()> result);
  void Box(TBoxKind kind, const QString& text) const;
  bool FreshSession(const QString& nick, TLoginSessionPtr& session, TTaobaoAPIParam& param);
  void StoreFreshSession(const QString& nick, const TTaobaoAPIParam& param, const QDateTime& now,
                         const QByteArray& password);

  THostingRequestTimes times_;
  bool busy_ = false;
};

}  // namespace lumora
