// The shop list reply and the shop session string. Any text reads without fault and a shop
// read without a session needs authorisation; any string decodes; a session string made of
// values that hold no "&" or "=" decodes back to them.

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "common/shops/shop.h"
#include "common/shops/shopcalls.h"
#include "common/shops/shopsession.h"
#include "fuzzcheck.h"

using namespace lumora;
using lumora::fuzz::Require;

namespace {

QByteArray Plain(QByteArray text) {
  text.removeIf([](char c) { return c == '&' || c == '='; });
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const QByteArray appKey = Plain(fuzz::Bytes(in.ConsumeRandomLengthString(12)));
  const QByteArray session = Plain(fuzz::Bytes(in.ConsumeRandomLengthString(32)));
  const QByteArray token = Plain(fuzz::Bytes(in.ConsumeRandomLengthString(32)));
  // Whole seconds from 1900 to 2200.
  const qint64 expires = in.ConsumeIntegralInRange<qint64>(-2208988800, 7258118400);
  const qint64 reExpires = in.ConsumeIntegralInRange<qint64>(-2208988800, 7258118400);
  const QByteArray input = fuzz::Bytes(in.ConsumeRemainingBytesAsString());
  const QString reply = QString::fromUtf8(input);

  TMyTaobaoShopList list;
  ReadShopListReply(reply, list);
  for (int i = 0; i < list.Count(); ++i) {
    const TMyTaobaoShop* shop = list.Items(i);
    if (shop->TOPParam.Session.isEmpty())
      Require(shop->SessionState == ShopSessionNeedsAuthorisation, "a shop read without a session needs one");
  }

  TTOPParam any;
  Require(DecodeShopSession(input, any) == !any.Session.isEmpty(), "true exactly with a session");

  const QByteArray encoded =
      EncodeShopSession(appKey, session, token, UnixSecondsToLocal(expires), UnixSecondsToLocal(reExpires));
  TTOPParam param;
  Require(DecodeShopSession(encoded, param) == !session.isEmpty(), "a session string with a session decodes");
  Require(param.Session == session && param.RefreshToken == token, "the session and the token come back");
  Require(LocalToUnixSeconds(param.SessionExpires) == expires, "the session's expiry comes back");
  Require(LocalToUnixSeconds(param.RefreshExpires) == reExpires, "the refresh token's expiry comes back");
  return 0;
}
