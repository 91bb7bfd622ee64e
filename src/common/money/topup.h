#pragma once

// The top-up of the balance with a prepaid card bought as an order in the platform's own
// Taobao or Paipai shop: the order number taken from what the user pasted, the redeem call
// "/exe/saving_used_2" (step 1, and step 2 after the buyer proved being the order's buyer) and
// the question "/exe/saving_tips" that a pending top-up is asked while the platform credits it.
//
// The statuses of the redeem reply: 1 credited; 5 the platform wants the buyer's web sign-in
// (the reply names the buyer and the shop kind); 2 accepted and pending: the amount arrives
// later and "/exe/saving_tips" says when (<ok>1</ok>). Every other status (0, negative, any
// other number) is a refusal.
//
// The order number is the request's identity: sending the same number again after a lost
// reply is answered by the platform's order table ("重复提交", credited once), so no serial of
// the client is kept for it.

#include <QByteArray>
#include <QString>
#include <optional>

#include "common/money/moneycall.h"

namespace lumora {

class TPlatformClient;

inline constexpr int kTopUpCreditedStatus = 1;
inline constexpr int kTopUpPendingStatus = 2;
inline constexpr int kTopUpVerifyStatus = 5;
// The shop kind of a reply: 1 Taobao, anything else Paipai.
inline constexpr int kTopUpTaobaoShop = 1;

// The platform's own top-up codes carry both of these: such a text is sent as typed.
inline constexpr char kOwnCodeMarkA[] = "LM";
inline constexpr char kOwnCodeMarkB[] = "CZ";
// The shortest order number the platform takes.
inline constexpr int kMinOrderNumberLength = 10;

// The order number inside a text: from the first position where the next five characters are
// all digits or capital Latin letters, the longest run of digits, capital Latin letters and
// "-"; empty when there is no such position.
QString ExtractOrderNumber(const QString& text);
// What "加款" sends for the box's text: the text without surrounding blanks, as it is when it
// carries both marks of the platform's own codes, otherwise its extracted order number.
QString TopUpOrderNumber(const QString& typed);
// Whether the number is long enough to be sent.
bool IsSendableOrderNumber(const QString& number);

struct TTopUpReply {
  TMoneyResult Money;         // Outcome Done for status 1, Duplicate for "重复提交"
  std::optional<int> Status;  // the integer <status>; none when the call was not answered
  QString Buyer;              // <buyer>
  int Shop = 0;               // <shop>
  bool Answered() const { return Status.has_value(); }
  bool Pending() const { return Status == kTopUpPendingStatus; }
  bool NeedsBuyerCheck() const { return Status == kTopUpVerifyStatus; }
  // Credited now, or credited before (the platform's answer to a repeat).
  bool Credited() const {
    return Money.Outcome == TMoneyOutcome::Done || Money.Outcome == TMoneyOutcome::Duplicate;
  }
};

// Text shown when the redeem call got no answer: the order may or may not have been credited.
QString TopUpUncertainText();

// "/exe/saving_used_2" for the order number, step 1 or 2, signed with the login password's
// digest, sent once (never to a second host after the request may have arrived). A network
// error or a reply without an integer status is Uncertain.
TTopUpReply RedeemTopUp(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                        const QString& orderNumber, int step);

struct TTopUpTips {
  bool Success = false;   // "<status>1</status>"
  bool Complete = false;  // <ok>1</ok>: the amount has arrived
  QString Message;
  std::optional<double> Balance;
  std::optional<double> LockedBalance;
};

// "/exe/saving_tips" for the order number; a network error is raised.
TTopUpTips AskTopUp(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                    const QString& orderNumber);

}  // namespace lumora
