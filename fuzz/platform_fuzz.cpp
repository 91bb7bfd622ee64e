// The platform's replies: the envelope tests, the account readers (profile, configuration,
// notices), the order counts and the shop options, over any text; and the shop options as the
// client saves them and the platform hands them back read back as they were.

#include <fuzzer/FuzzedDataProvider.h>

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

namespace {

QString XmlEscaped(QString text) {
  return text.replace(u'&', QStringLiteral("&amp;"))
      .replace(u'<', QStringLiteral("&lt;"))
      .replace(u'>', QStringLiteral("&gt;"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // From the input's end, so that the seeds' replies stay whole at its start.
  TTradeOptions saved;
  saved.PartSendGoods = in.ConsumeBool();
  saved.OrderDelay = in.ConsumeIntegral<qint32>();
  const QByteArray body = fuzz::Bytes(in.ConsumeRemainingBytesAsString());
  const QString reply = QString::fromUtf8(body);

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

  // The platform keeps the comment as the client sends it (line breaks as "#13" and "#10",
  // so a "#" of the comment's own is left out here) and answers it escaped as XML.
  saved.CommentText = reply.left(64).remove(u'#');
  const QString answer = u"<lumora><status>1</status><commenttext>" +
                         XmlEscaped(EncodeCommentText(saved.CommentText)) + u"</commenttext><param>" +
                         QString::fromLatin1(TradeParamText(saved)) + u"</param></lumora>";
  TTradeOptions read;
  ReadShopConfig(answer, read);
  Require(read.CommentText == saved.CommentText, "the comment reads back");
  Require(read.PartSendGoods == saved.PartSendGoods && read.OrderDelay == saved.OrderDelay,
          "the delivery options read back");
  return 0;
}
