/*
 * Wraps the platform's shop-seller calls. ListShopSellers posts to the list path and parses the
 * <list> reply into records. Add, edit, start and stop all post to the edit path, with a "do"
 * field naming the action. Every call goes through ShopCall, which signs with the pass digest,
 * takes the <tips> text as message and treats <status>1</status> as success. The overloads without
 * a client use Platform().
 */
#include "common/shops/shopcalls.h"

#include <memory>

#include "common/base/files.h"
#include "common/platform/envelope.h"
#include "common/platform/platformclient.h"
#include "common/settings/programvalues.h"
#include "common/shops/shopsession.h"
#include "common/text/codepage.h"
#include "common/text/tags.h"

namespace lumora {

namespace {

const QString kListPath = QStringLiteral("/kd/shop_seller_list");
const QString kEditPath = QStringLiteral("/kd/shop_seller_edit");

// Success is a plain substring test. Any reply without that exact text, including an empty one,
// counts as failure.
bool IsSuccess(const QString& reply) { return reply.contains(QLatin1String("<status>1</status>")); }

QString Tips(const QString& reply) { return TagText(reply, "<tips>", "</tips>"); }

// Sends one call and reads its envelope. When password is given, its transform goes into
// values[passIndex]; made here, the list holds the only copy, which is wiped whatever happens.
bool ShopCall(TPlatformClient& platform, const QString& path, const QByteArray& passDigest,
              const QByteArrayList& names, QByteArrayList values, QString& message,
              const QByteArray* password = nullptr, qsizetype passIndex = -1, QString* replyOut = nullptr) {
  // passIndex must point at the "pass" slot of names: 3 for add and edit, 4 for start.
  if (password) values[passIndex] = PasswordTransform(*password);
  QString reply;
  try {
    reply = platform.CallPlatform(path, QByteArray(ClientId), QByteArrayLiteral("signpass"), passDigest,
                                  names, values);
  } catch (...) {
    // The slot is wiped before the exception is rethrown, so a failed call leaves no transform in
    // the list.
    if (password) WipeText(values[passIndex]);
    throw;
  }
  if (password) WipeText(values[passIndex]);
  // message is filled on failure too, from the same reply.
  message = Tips(reply);
  if (replyOut) *replyOut = reply;
  return IsSuccess(reply);
}

// One shop entry, searched only inside itself.
std::unique_ptr<TMyTaobaoShop> ReadShopEntry(QStringView entry) {
  auto shop = std::make_unique<TMyTaobaoShop>();
  // Only this entry's text is searched, so a missing tag cannot pick up the next shop's value.
  shop->Nick = TextUntil(entry, "<seller>", "<", true);
  // A missing or non-numeric state leaves 0.
  int state = 0;
  TextUntilInt(entry, "<state>", "<", true, state);
  shop->State = state;
  shop->IsDefault = entry.contains(QLatin1String("<default>1</default>"));
  // A session string is Base64: ASCII whatever the code page.
  DecodeShopSession(TextUntil(entry, "<session>", "<", true).toLatin1(), shop->TOPParam);
  qint64 expire = 0;
  // An absent expire, or 0, leaves HostingExpires invalid. Any other value is converted from Unix
  // seconds to local time.
  if (TagInt64(entry, "<expire>", "</expire>", expire) && expire != 0)
    shop->HostingExpires = UnixSecondsToLocal(expire);
  // A record without a session starts as needing authorisation; otherwise it stays Unknown.
  if (shop->TOPParam.Session.isEmpty()) shop->SessionState = ShopSessionNeedsAuthorisation;
  return shop;
}

}  // namespace

// Appends to list without clearing it. Nothing is added when <list> is missing or no </list>
// follows it.
void ReadShopListReply(const QString& reply, TMyTaobaoShopList& list) {
  const QLatin1String listOpen("<list>"), listClose("</list>"), itemOpen("<l>"), itemClose("</l>");
  const qsizetype listAt = reply.indexOf(listOpen);
  if (listAt < 0) return;
  const qsizetype bodyStart = listAt + listOpen.size();
  const qsizetype bodyEnd = reply.indexOf(listClose, bodyStart);
  if (bodyEnd <= bodyStart) return;
  const QStringView body = QStringView(reply).sliced(bodyStart, bodyEnd - bodyStart);
  qsizetype pos = 0;
  // Example: a body of "<l>A</l><l>B" adds A, then finds no </l> after B and stops, so a cut-off
  // last entry is dropped.
  while (true) {
    const qsizetype openAt = body.indexOf(itemOpen, pos);
    if (openAt < 0) break;
    const qsizetype entryStart = openAt + itemOpen.size();
    const qsizetype entryEnd = body.indexOf(itemClose, entryStart);
    if (entryEnd < 0) break;
    list.Add(ReadShopEntry(body.sliced(entryStart, entryEnd - entryStart)));
    // The next search starts after this entry's closing tag, so entries are read in reply order.
    pos = entryEnd + itemClose.size();
  }
}

bool ListShopSellers(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                     TMyTaobaoShopList& list, QString& message) {
  QString reply;
  if (!ShopCall(platform, kListPath, passDigest, {"username"}, {userName}, message, nullptr, -1, &reply))
    return false;
  // The list is filled only when the call succeeded. A failed call leaves it as it was.
  ReadShopListReply(reply, list);
  return true;
}

bool ListShopSellers(const QByteArray& userName, const QByteArray& passDigest, TMyTaobaoShopList& list,
                     QString& message) {
  return ListShopSellers(Platform(), userName, passDigest, list, message);
}

bool AddShopSeller(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                   const QString& nick, const QByteArray& password, const QByteArray& sessionString,
                   QString& message) {
  // The empty fourth value is the pass slot that ShopCall fills and wipes.
  return ShopCall(platform, kEditPath, passDigest, {"do", "username", "seller", "pass", "session2"},
                  {"add", userName, WideToUtf8(nick), {}, sessionString}, message, &password, 3);
}

bool AddShopSeller(const QByteArray& userName, const QByteArray& passDigest, const QString& nick,
                   const QByteArray& password, const QByteArray& sessionString, QString& message) {
  return AddShopSeller(Platform(), userName, passDigest, nick, password, sessionString, message);
}

bool EditShopSeller(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                    const QString& nick, const QByteArray& password, const QByteArray& sessionString,
                    bool isDefault, QString& message) {
  return ShopCall(platform, kEditPath, passDigest,
                  {"do", "username", "seller", "pass", "session2", "default"},
                  {"edit",
                   userName,
                   WideToUtf8(nick),
                   {},
                   sessionString,
                   isDefault ? QByteArrayLiteral("1") : QByteArrayLiteral("0")},
                  message, &password, 3);
}

bool EditShopSeller(const QByteArray& userName, const QByteArray& passDigest, const QString& nick,
                    const QByteArray& password, const QByteArray& sessionString, bool isDefault,
                    QString& message) {
  return EditShopSeller(Platform(), userName, passDigest, nick, password, sessionString, isDefault, message);
}

bool StartShopHosting(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                      const QString& nick, const QByteArray& password, const QDateTime& hostingExpires,
                      const QByteArray& sessionString, QString& message) {
  // Sends the "status" action with shop "1", status "-10" and the expiry as Unix seconds. The
  // password goes into the fifth slot, index 4.
  return ShopCall(platform, kEditPath, passDigest,
                  {"do", "username", "shop", "seller", "pass", "expire", "session", "status"},
                  {"status",
                   userName,
                   "1",
                   WideToUtf8(nick),
                   {},
                   QByteArray::number(LocalToUnixSeconds(hostingExpires)),
                   sessionString,
                   "-10"},
                  message, &password, 4);
}

bool StartShopHosting(const QByteArray& userName, const QByteArray& passDigest, const QString& nick,
                      const QByteArray& password, const QDateTime& hostingExpires,
                      const QByteArray& sessionString, QString& message) {
  return StartShopHosting(Platform(), userName, passDigest, nick, password, hostingExpires, sessionString,
                          message);
}

bool StopShopHosting(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                     const QString& nick, QString& message) {
  // Stopping sends status "-9" with no password, session or expiry.
  return ShopCall(platform, kEditPath, passDigest, {"do", "username", "shop", "seller", "status"},
                  {"status", userName, "1", WideToUtf8(nick), "-9"}, message);
}

bool StopShopHosting(const QByteArray& userName, const QByteArray& passDigest, const QString& nick,
                     QString& message) {
  return StopShopHosting(Platform(), userName, passDigest, nick, message);
}

}  // namespace lumora
