#pragma once

// Binding a Taobao shop to the platform account (the button "绑定淘宝账号" of "我的店铺"):
// the limit of bound shops, the web sign-in, the TOP authorisation, and the upload that binds
// a new shop or renews the session of one bound already. Widget-free: the windows, workers and
// boxes come in as TShopAuthSteps.

#include <QString>
#include <functional>
#include <memory>

#include "common/shops/shop.h"
#include "forms/taobao/authorizeshop.h"

namespace lumora {

class TBindShopLogic {
 public:
  enum class TOutcome {
    LimitReached,   // MaxBoundShops bound already: refused before any request
    Cancelled,      // the sign-in was closed
    NotAuthorised,  // the authorisation failed or was closed (its window said why)
    AlreadyBound,   // the shop was bound: its session renewed and uploaded, "已存在" shown
    Bound,          // the platform accepted the new shop; it is in the list now
    Refused,        // the platform refused the new shop (its message shown); nothing added
  };
  // The outcome, the shop's nick (empty before the sign-in) and the message shown.
  using TCompletion = std::function<void(TOutcome outcome, const QString& nick, const QString& message)>;

  static QString LimitText();                            // "绑定店铺数量超限，最多5个！"
  static QString AlreadyBoundText(const QString& nick);  // "“nick”已存在，请不要重复添加！"

  TBindShopLogic(TMyTaobaoShopList& shops, TShopAuthSteps steps);

  // Runs one binding; completion reports the outcome, at once or, for a new shop, when the
  // platform has answered the upload. Does nothing while an add upload runs. Main thread.
  void Bind(TCompletion completion);
  // An add upload is running (the window disables its button meanwhile).
  bool Busy() const { return *busy_; }

 private:
  TMyTaobaoShopList& shops_;
  TShopAuthSteps steps_;
  // Shared with a running upload's completion, which may end after this object.
  std::shared_ptr<bool> busy_ = std::make_shared<bool>(false);
};

}  // namespace lumora
