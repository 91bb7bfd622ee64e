// The platform's replies: the envelope tests, the account readers (profile, configuration,
// notices), the order counts and the shop options, over any text.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "common/platform/accountcalls.h"
#include "common/platform/platformclient.h"
#include "common/platform/tradecounts.h"
#include "common/platform/userinfo.h"
#include "common/shops/tradeoptions.h"
#include "common/text/codepage.h"
#include "fuzzcheck.h"

using namespace lumora;
using lumora::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray body = fuzz::Bytes(data, size);
  const QString reply = fuzz::Text(data, size);

  if (IsPlatformRefusal(body))
    Require(IsPlatformReply(Utf8ToWide(body)), "a refusal is a reply of the service");

  TUserInfo user;
  int cartCount = -1;
  ReadUserInfoReply(reply, user, cartCount);
  Require(user.Sex <= 2, "the sex is 0, 1 or 2");

  TESConfig config;
  ReadConfigReply(reply, config);

  TNoticeList notices;
  ParseNoticeList(reply, notices);
  for (const TNotice& notice : notices)
    Require(notice.Link.isEmpty() || notice.Content.isEmpty(), "a link notice has no content");

  TTradeCounts counts;
  counts.NewOrders = 7;
  const TTradeCounts before = counts;
  if (ReadTradeCounts(reply, counts)) {
    for (const qint32 n : {counts.NewOrders, counts.RefundsPending, counts.ReturnsPending, counts.Shipped,
                           counts.RefundsFailed, counts.ReturnsFailed})
      Require(n >= 0, "counts are 0 or more");
  } else {
    Require(counts == before, "a refused reply changes no count");
  }

  TTradeOptions options;
  ReadShopConfig(reply, options);
  return 0;
}
