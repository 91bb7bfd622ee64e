#include "forms/money/addmoneylogic.h"

#include <exception>
#include <memory>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/base/files.h"
#include "common/base/report.h"
#include "common/platform/accountstate.h"
#include "common/platform/platformclient.h"
#include "common/platform/userinfo.h"
#include "common/settings/settings.h"
#include "forms/money/addmoneycallbackthread.h"
#include "forms/security/securitycall.h"

namespace lumora {

// One redeem call as its worker carries it: copies taken on the main thread, and the reply.
struct TAddMoneyLogic::TCall {
  QByteArray userName;
  QByteArray passDigest;
  QString orderNumber;
  int step = 1;
  TTopUpReply reply;
  ~TCall() { WipeText(passDigest); }
};

QString TAddMoneyLogic::TaobaoShopUrl() { return QStringLiteral("https://lumora.taobao.com/"); }

QString TAddMoneyLogic::PaipaiShopUrl() { return QStringLiteral("https://shop.paipai.com/10001234"); }

QString TAddMoneyLogic::TutorialUrl() {
  QString site = ProgramSettings().ReadString(TSetting::WebSiteURL);
  if (!site.endsWith(QLatin1Char('/'))) site += QLatin1Char('/');
  return site + QStringLiteral("help/topup.html");
}

TAddMoneyLogic::TAddMoneyLogic(QObject* parent) : QObject(parent) {
  RunWorker = [this](std::function<void()> work, std::function<void()> result) {
    TMyApplication::RunWorker(this, std::move(work), std::move(result));
  };
  StartPoller = [](const QString& orderNumber) { TAddMoneyCallbackThread::Start(orderNumber); };
}

TAddMoneyLogic::~TAddMoneyLogic() = default;

void TAddMoneyLogic::AddClick(const QString& boxText) {
  if (!AddEnabled()) return;
  const QString typed = boxText.trimmed();
  // The grey placeholder is no order number.
  const QString number = typed == Placeholder() ? QString() : TopUpOrderNumber(typed);
  if (number != typed) emit OrderNumberRewritten(number);
  if (!IsSendableOrderNumber(number)) {
    WarningBox(QStringLiteral("请输入正确的加款订单编号！"));
    return;
  }
  lastOrder_ = number;
  Redeem(number, 1);
}

void TAddMoneyLogic::Redeem(const QString& orderNumber, int step) {
  auto call = std::make_shared<TCall>();
  call->userName = ProgramUser().UserName;
  call->passDigest = ProgramUser().PassDigest;
  call->orderNumber = orderNumber;
  call->step = step;
  RunGuarded(
      RunWorker, busy_, [this](bool) { emit Changed(); },
      [call] {
        call->reply =
            RedeemTopUp(Platform(), call->userName, call->passDigest, call->orderNumber, call->step);
        WipeText(call->passDigest);
      },
      [this, call] {
        if (call->step == 1)
          FirstStep(call->reply);
        else
          FinalStep(call->reply);
      });
}

void TAddMoneyLogic::ApplyBalance(const TTopUpReply& reply) {
  // Here, on the main thread, where the windows read the record.
  if (reply.Money.Balance) ProgramUser().Balance = *reply.Money.Balance;
  if (reply.Money.LockedBalance) ProgramUser().LockedBalance = *reply.Money.LockedBalance;
}

void TAddMoneyLogic::FirstStep(const TTopUpReply& reply) {
  if (!reply.NeedsBuyerCheck()) return FinalStep(reply);
  status_ = *reply.Status;
  shop_ = reply.Shop;
  buyer_ = reply.Buyer;
  ApplyBalance(reply);
  // The buyer check and the sign-in are questions to the user: "加款" stays off meanwhile.
  checking_ = true;
  emit Changed();
  bool signedIn = false;
  if (AskBuyerCheck && AskBuyerCheck(reply.Money.Message) && BuyerSignIn) {
    try {
      signedIn = BuyerSignIn(shop_, buyer_);
    } catch (const std::exception& e) {
      // A sign-in that failed is a refusal of the check.
      WarningBox(ExceptionMessage(e));
    }
  }
  checking_ = false;
  emit Changed();
  if (signedIn) Redeem(lastOrder_, 2);
}

void TAddMoneyLogic::FinalStep(const TTopUpReply& reply) {
  emit Changed();
  if (!reply.Answered()) {
    ErrorBox(reply.Money.Message.isEmpty() ? TopUpUncertainText() : reply.Money.Message);
    return;
  }
  status_ = *reply.Status;
  shop_ = reply.Shop;
  buyer_ = reply.Buyer;
  ApplyBalance(reply);
  const bool credited = reply.Status == kTopUpCreditedStatus;
  if (!credited && !reply.Pending()) {
    // 0, negative, a buyer check asked again, or a status this client does not know.
    ErrorBox(reply.Money.Message.isEmpty() ? QStringLiteral("加款失败，请核对订单编号！")
                                           : reply.Money.Message);
    return;
  }
  if (TMyApplication* app = TMyApplication::Instance()) {
    app->Notify(mmtBalanceChanged);
    app->ShowBalance(ProgramUser().Balance);
  }
  if (reply.Pending() && StartPoller) StartPoller(lastOrder_);
  // A repeat of an order credited before says so, with where to look.
  InfoBox(reply.Money.Outcome == TMoneyOutcome::Duplicate
              ? QStringLiteral("该订单已提交过，不会重复加款：") + reply.Money.Message
              : reply.Money.Message);
  emit CloseRequested();
}

}  // namespace lumora
