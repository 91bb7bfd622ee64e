/*
 * Turns pasted text into a top-up order number, redeems it through CallMoney and reads the replies
 * of the redeem and pending-top-up calls. RedeemTopUp takes CallMoney's sorting and then also
 * requires an integer <status>. AskTopUp calls the platform directly, so its network errors reach
 * the caller. The order number alone identifies a redeem, and nothing here touches TMoneyRequests.
 */
#include "common/money/topup.h"

#include "common/platform/platformclient.h"
#include "common/settings/programvalues.h"
#include "common/text/codepage.h"
#include "common/text/tags.h"

namespace lumora {

namespace {

// Only ASCII digits and capital Latin letters; lowercase and full-width characters end or prevent
// a run.
bool IsCodeChar(QChar c) {
  return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// The integer of <status>, or none.
std::optional<int> ReplyStatus(const QString& reply) {
  // A reply without the opening tag yields none without reading further.
  if (!reply.contains(QLatin1String("<status>"))) return std::nullopt;
  bool ok = false;
  // toInt fails on empty or non-numeric text: "<status>ok</status>" gives none, while " 2 " trims
  // to 2.
  const int status = TagText(reply, "<status>", "</status>").trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return status;
}

}  // namespace

// Example: "No. AB12345-6x": "N" is followed by "o", so the first five-character run starts at
// "A"; the run then takes "45-6" and stops at "x", giving "AB12345-6". A "-" is accepted only
// after the first five characters.
QString ExtractOrderNumber(const QString& text) {
  constexpr int kRun = 5;
  // A text shorter than five characters never enters the loop and yields an empty string.
  for (qsizetype start = 0; start + kRun <= text.size(); ++start) {
    bool five = true;
    for (qsizetype i = start; i < start + kRun && five; ++i) five = IsCodeChar(text[i]);
    if (!five) continue;
    qsizetype end = start + kRun;
    while (end < text.size() && (IsCodeChar(text[end]) || text[end] == QLatin1Char('-'))) ++end;
    // The first qualifying start wins; later runs in the text are ignored.
    return text.mid(start, end - start);
  }
  return QString();
}

// A text carrying both marks is sent whole after trimming, even with lowercase letters or blanks
// inside.
QString TopUpOrderNumber(const QString& typed) {
  const QString text = typed.trimmed();
  if (text.contains(QLatin1String(kOwnCodeMarkA)) && text.contains(QLatin1String(kOwnCodeMarkB))) return text;
  return ExtractOrderNumber(text);
}

// Counts characters, so an extracted "AB123" is too short to send.
bool IsSendableOrderNumber(const QString& number) { return number.size() >= kMinOrderNumberLength; }

QString TopUpUncertainText() {
  return QStringLiteral(
      "网络连接超时，加款结果未知。请在财务查询中查看是否已到账；再次提交同一订单编号不会重复加款。");
}

TTopUpReply RedeemTopUp(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                        const QString& orderNumber, int step) {
  TTopUpReply result;
  result.Money =
      CallMoney(platform, QStringLiteral("/exe/saving_used_2"), QByteArrayLiteral("signpass"), passDigest,
                {"username", "orderid", "step"}, {userName, WideToSys(orderNumber), QByteArray::number(step)},
                TopUpUncertainText());
  // Status stays none here, so Answered() is false.
  if (result.Money.Outcome == TMoneyOutcome::Uncertain) return result;
  // Done, Refused and Duplicate all reach this line; a Duplicate reply without an integer status
  // also becomes Uncertain below.
  result.Status = ReplyStatus(result.Money.Reply);
  if (!result.Status) {
    // Not answered: the service's text when it gave one.
    result.Money.Outcome = TMoneyOutcome::Uncertain;
    if (result.Money.Message.isEmpty()) result.Money.Message = TopUpUncertainText();
    return result;
  }
  // Buyer and Shop are read for every answered status, not only 5. A missing or non-numeric <shop>
  // gives 0, which counts as Paipai.
  result.Buyer = TagText(result.Money.Reply, "<buyer>", "</buyer>").trimmed();
  result.Shop = TagText(result.Money.Reply, "<shop>", "</shop>").trimmed().toInt();
  return result;
}

// Signed with the login password's digest. Message is read whatever the status; Complete needs
// Success as well, and balances stay nullopt unless Success holds.
TTopUpTips AskTopUp(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                    const QString& orderNumber) {
  const QString reply = platform.CallPlatform(QStringLiteral("/exe/saving_tips"), QByteArray(ClientId),
                                              QByteArrayLiteral("signpass"), passDigest,
                                              {"username", "orderid"}, {userName, WideToSys(orderNumber)});
  TTopUpTips tips;
  tips.Message = TagText(reply, "<tips>", "</tips>");
  tips.Success = reply.contains(QLatin1String("<status>1</status>"));
  tips.Complete = tips.Success && TagText(reply, "<ok>", "</ok>").trimmed() == QLatin1String("1");
  if (tips.Success) {
    tips.Balance = ReplyMoney(reply, "balance");
    tips.LockedBalance = ReplyMoney(reply, "balance_lock");
  }
  return tips;
}

}  // namespace lumora
