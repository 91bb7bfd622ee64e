/*
 * Loads and saves the account-wide trade options through the platform's /kd/shop_config calls and
 * keeps one program-wide copy of them. Loading signs a GET with the password digest, takes the
 * reply's tips as the message and parses the texts and the Base64 param block into the options
 * only when the reply carries status 1. Saving sends the product name as title keyword, the
 * comment with its line breaks escaped, and the param block from TradeParamText as a POST. The
 * loaded flag is a file-level boolean kept apart from the options record.
 */
#include "common/shops/tradeoptions.h"

#include "common/crypto/base64.h"
#include "common/platform/platformclient.h"
#include "common/settings/programvalues.h"
#include "common/text/tags.h"
#include "common/top/itemmodel.h"

namespace lumora {

namespace {

// Set by SetTradeOptionsLoaded and read by TradeOptionsLoaded; nothing in this file changes it on
// its own.
bool loaded = false;

// Sent as the title keyword: the platform marks the hosted shops' orders with the product name.
constexpr char kProductName[] = "Lumora";

// The text behind open up to the next "</", empty when open is missing.
QString TextBehind(const QString& reply, QLatin1StringView open) {
  const qsizetype at = reply.indexOf(open);
  if (at < 0) return {};
  const qsizetype start = at + open.size();
  // Only the first opening tag counts, and the value ends at the first "</" of any tag, so a value
  // that itself holds "</" is cut there.
  const qsizetype end = reply.indexOf(QLatin1String("</"), start);
  return reply.mid(start, end < 0 ? -1 : end - start);
}

// The value behind name up to the next "&" in a decoded parameter text.
QString ParamValue(const QString& text, QLatin1StringView name) {
  const qsizetype at = text.indexOf(name);
  if (at < 0) return {};
  const qsizetype start = at + name.size();
  const qsizetype end = text.indexOf(u'&', start);
  return text.mid(start, end < 0 ? -1 : end - start);
}

// A substring test, so the status must appear exactly as written, with no spaces or attributes
// inside the tag.
bool IsSuccess(const QString& reply) { return reply.contains(QLatin1String("<status>1</status>")); }

}  // namespace

TTradeOptions& TradeOptions() {
  static TTradeOptions options;
  return options;
}

bool TradeOptionsLoaded() { return loaded; }
void SetTradeOptionsLoaded(bool value) { loaded = value; }

QByteArray TradeParamText(const TTradeOptions& options) {
  // Example: PartSendGoods true and OrderDelay 30 give "psg=1&d=30" before encoding.
  const QByteArray text =
      QByteArray(options.PartSendGoods ? "psg=1&d=" : "psg=0&d=") + QByteArray::number(options.OrderDelay);
  return Base64Encode(text);
}

QString EncodeCommentText(const QString& text) {
  QString encoded = text;
  // CR is replaced before LF, so a "\r\n" line break becomes "#13#10".
  encoded.replace(u'\r', QLatin1String("#13"));
  encoded.replace(u'\n', QLatin1String("#10"));
  return encoded;
}

QString DecodeCommentText(const QString& text) {
  QString decoded = text;
  decoded.replace(QLatin1String("#13"), QLatin1String("\r"));
  decoded.replace(QLatin1String("#10"), QLatin1String("\n"));
  return decoded;
}

void ReadShopConfig(const QString& reply, TTradeOptions& options) {
  options.TitleKeyword = DecodeBasicEntities(TextBehind(reply, QLatin1String("<titlekeyword>")));
  options.CommentText =
      DecodeCommentText(DecodeBasicEntities(TextBehind(reply, QLatin1String("<commenttext>"))));
  // Only the exact text "1" turns automatic rating on; anything else, a missing tag included,
  // turns it off.
  options.AutoComment = TextBehind(reply, QLatin1String("<autocomment>")) == u"1";
  const QString param = TagText(reply, "<param>", "</param>");
  // Without a param block the part-shipment flag and the delay keep the values options already
  // had, while the three texts above are always overwritten.
  if (param.isEmpty()) return;
  // The param is Base64 text, so Latin-1 keeps its bytes; the decoded bytes are read as UTF-8.
  const QString decoded = QString::fromUtf8(Base64Decode(param.toLatin1()));
  const QString psg = ParamValue(decoded, QLatin1String("psg=")).toLower();
  // Both "true" in any letter case and "1" enable part shipment; "psg=1&d=30" gives true and a
  // delay of 30.
  options.PartSendGoods = psg == u"true" || psg == u"1";
  bool ok = false;
  const int delay = ParamValue(decoded, QLatin1String("d=")).toInt(&ok);
  // A missing or non-numeric delay becomes 0 rather than keeping the old value.
  options.OrderDelay = ok ? delay : 0;
}

bool LoadShopConfig(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                    TTradeOptions& options, QString& message) {
  const QString reply =
      platform.CallPlatform(QStringLiteral("/kd/shop_config"), QByteArray(ClientId),
                            QByteArrayLiteral("signpass"), passDigest, {"username"}, {userName});
  // The tips are taken before the status check, so a failed call still hands back the platform's
  // explanation.
  message = TagText(reply, "<tips>", "</tips>");
  // The options stay untouched on failure, so a caller can pass the program-wide record directly.
  if (!IsSuccess(reply)) return false;
  ReadShopConfig(reply, options);
  return true;
}

bool LoadShopConfig(const QByteArray& userName, const QByteArray& passDigest, TTradeOptions& options,
                    QString& message) {
  return LoadShopConfig(Platform(), userName, passDigest, options, message);
}

bool SaveShopConfig(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                    const TTradeOptions& options, QString& message) {
  const QString reply = platform.CallPlatform(
      QStringLiteral("/kd/shop_config_edit"), QByteArray(ClientId), QByteArrayLiteral("signpass"), passDigest,
      {"username", "titlekeyword", "autocomment", "commenttext", "param"},
      {userName, QByteArray(kProductName), options.AutoComment ? "1" : "0",
       EncodeCommentText(options.CommentText).toUtf8(), TradeParamText(options)},
      /*post=*/true);
  message = TagText(reply, "<tips>", "</tips>");
  return IsSuccess(reply);
}

bool SaveShopConfig(const QByteArray& userName, const QByteArray& passDigest, const TTradeOptions& options,
                    QString& message) {
  return SaveShopConfig(Platform(), userName, passDigest, options, message);
}

}  // namespace lumora
