#pragma once

// The rules of the window "平台加款" without its widgets. The user pastes the number of the
// order in which they bought a top-up card; "加款" takes the order number out of the text and
// asks the platform to redeem it (step 1). When the platform wants proof that the user is the
// order's buyer (status 5), the buyer check is asked and, agreed, the buyer signs in to the
// shop's web sign-in (Taobao for shop kind 1, Paipai otherwise) before step 2. Credited (status
// 1) the window closes with the balance balloon; accepted and pending (status 2) it closes too
// and a poller watches the order until the amount arrives. Every other status is an error and
// the window stays open with the number kept. A call without an answer is uncertain: sending
// the same number again cannot credit twice, the platform answers "重复提交" then.
//
// The window passes what is typed and shows what this class says; tests drive it directly.

#include <QObject>
#include <QString>
#include <functional>

#include "common/money/topup.h"

namespace lumora {

class TAddMoneyLogic : public QObject {
  Q_OBJECT
 public:
  // The grey text of the empty order box.
  static QString Placeholder() { return QStringLiteral("淘宝或拍拍订单编号"); }
  static constexpr int kMaxOrderLength = 40;
  // Where the links of the window lead: the platform's Taobao shop ("去淘宝"), its Paipai shop
  // ("去拍拍") and the top-up tutorial ("(查看教程)").
  static QString TaobaoShopUrl();
  static QString PaipaiShopUrl();
  static QString TutorialUrl();

  explicit TAddMoneyLogic(QObject* parent = nullptr);
  ~TAddMoneyLogic() override;

  // Runs work on a worker thread, then result on the main thread unless this is gone.
  std::function<void(std::function<void()> work, std::function<void()> result)> RunWorker;
  // The dialog "警惕第三方诈骗" with the platform's message: true for "验证本人".
  std::function<bool(const QString& message)> AskBuyerCheck;
  // The buyer's web sign-in: shop kind 1 Taobao, otherwise Paipai; true once signed in.
  std::function<bool(int shop, const QString& buyer)> BuyerSignIn;
  // Starts the poller of a pending order (TAddMoneyCallbackThread::Start).
  std::function<void(const QString& orderNumber)> StartPoller;

  // "加款" is enabled while no request runs and no buyer check is open.
  bool AddEnabled() const { return busy_ == 0 && !checking_; }
  // The window may not close meanwhile: the result would be lost.
  bool Busy() const { return busy_ > 0 || checking_; }

  // What the last answered redeem call said (the window state of the order).
  QString LastOrder() const { return lastOrder_; }
  int Status() const { return status_; }
  int Shop() const { return shop_; }
  QString Buyer() const { return buyer_; }

  // "加款" with the order box's text.
  void AddClick(const QString& boxText);

 signals:
  void Changed();
  // The box shows the order number taken out of what was typed.
  void OrderNumberRewritten(const QString& number);
  // The top-up is through (credited or pending): the window closes.
  void CloseRequested();

 private:
  struct TCall;
  void Redeem(const QString& orderNumber, int step);
  void FirstStep(const TTopUpReply& reply);
  void FinalStep(const TTopUpReply& reply);
  static void ApplyBalance(const TTopUpReply& reply);

  int busy_ = 0;
  bool checking_ = false;
  QString lastOrder_;
  int status_ = 0;
  int shop_ = 0;
  QString buyer_;
};

}  // namespace lumora
