/*
 * Wraps the platform's account calls. Each call signs a request through TPlatformClient, takes
 * <tips> as message, and only on "<status>1</status>" reads the reply into the caller's objects
 * with the reader functions. The notice list is the one call that passes no signing values. Each
 * overload without a client passes Platform(). Transport exceptions pass through unchanged; Login
 * catches them only to wipe the password transform and then rethrows.
 */
#include "common/platform/accountcalls.h"

#include "common/base/files.h"
#include "common/platform/envelope.h"
#include "common/platform/hostlist.h"
#include "common/platform/platformclient.h"
#include "common/settings/programvalues.h"
#include "common/text/codepage.h"
#include "common/text/datetime.h"
#include "common/text/strings.h"
#include "common/text/tags.h"

namespace lumora {

namespace {

// A literal substring match: "<status> 1</status>" or "<status>01</status>" counts as failure.
bool IsSuccess(const QString& reply) { return reply.contains(QLatin1String("<status>1</status>")); }

QString Tips(const QString& reply) { return TagText(reply, "<tips>", "</tips>"); }

// For the fields kept as bytes: the tag's text converted to the system code page.
QByteArray SysTag(const QString& reply, const char* open, const char* close) {
  return WideToSys(TagText(reply, open, close));
}

// Each comma entry of the tag's text, in order, as system code page bytes.
QByteArrayList CommaList(const QString& reply, const char* open, const char* close) {
  QByteArrayList list;
  for (const QString& entry : SplitCommaEntries(TagText(reply, open, close))) list.append(WideToSys(entry));
  return list;
}

// Every signed call carries ClientId as client and signs under "signpass" with the password digest
// as secret.
QString SignedCall(TPlatformClient& platform, const QString& path, const QByteArray& passDigest,
                   const QByteArrayList& names, const QByteArrayList& values) {
  return platform.CallPlatform(path, QByteArray(ClientId), QByteArrayLiteral("signpass"), passDigest, names,
                               values);
}

}  // namespace

bool Login(TPlatformClient& platform, const QByteArray& clientVersion, const QByteArray& account,
           const QByteArray& password, QString& message, TUserInfo& user) {
  // The digest is both this call's secret and, on success, user.PassDigest, so later calls sign
  // without the password.
  const QByteArray digest = PasswordDigest(password);
  QByteArray transform = PasswordTransform(password);
  QString reply;
  // The transform is as secret as the password. The catch wipes it on any exception and rethrows
  // the same exception; the normal path wipes it right after.
  try {
    reply = platform.CallPlatform(
        QStringLiteral("/es/login"), QByteArray(ClientId), QByteArrayLiteral("signpass"), digest,
        {"username", "password2", "clientver"}, {account, transform, clientVersion});
  } catch (...) {
    WipeText(transform);
    throw;
  }
  WipeText(transform);

  // Set before the status check, so a refused login still reports the platform's tips.
  message = Tips(reply);
  if (!IsSuccess(reply)) return false;
  user.UserName = SysTag(reply, "<u>", "</u>");
  user.PassDigest = digest;
  user.LastLoginTime = SysTag(reply, "<lt>", "</lt>");
  user.LastLoginPlace = TagText(reply, "<lc>", "</lc>");
  user.LastLoginIp = SysTag(reply, "<li>", "</li>");
  user.CurrentIp = SysTag(reply, "<ip>", "</ip>");
  user.SafeCard = SysTag(reply, "<sa>", "</sa>");
  user.LoginCount = TagIntDef(reply, "<co>", "</co>");
  return true;
}

bool Login(const QByteArray& clientVersion, const QByteArray& account, const QByteArray& password,
           QString& message, TUserInfo& user) {
  return Login(Platform(), clientVersion, account, password, message, user);
}

void ReadUserInfoReply(const QString& reply, TUserInfo& user, int& cartCount) {
  user.UserId = SysTag(reply, "<o>", "</o>");
  user.Supplier = TagIntDef(reply, "<su>", "</su>");
  // Case-insensitive for the whole string, so "<N>y</N>" also counts as complete.
  user.ProfileComplete = reply.contains(QLatin1String("<n>Y</n>"), Qt::CaseInsensitive);
  user.RealName = TagText(reply, "<r>", "</r>");
  user.IdCard = SysTag(reply, "<i>", "</i>");
  user.QQ = SysTag(reply, "<q>", "</q>");
  // The Wangwang name has always passed through the system code page on its way in.
  user.Wangwang = SysToWide(SysTag(reply, "<w>", "</w>"));
  user.Mobile = SysTag(reply, "<z>", "</z>");
  user.City = TagText(reply, "<a>", "</a>");
  const QString sex = TagText(reply, "<s>", "</s>");
  // "1" gives 1 and "2" gives 2; "", "0" or " 1" give 0.
  user.Sex = sex == QLatin1String("1") ? 1 : sex == QLatin1String("2") ? 2 : 0;
  user.Balance = TagFloatDef(reply, "<b>", "</b>");
  TDateTime signUp = 0;
  // Assigned only when ParseDateTime succeeds, so a blank or malformed <t> keeps the previous
  // sign-up time.
  if (ParseDateTime(TagText(reply, "<t>", "</t>"), signUp)) user.SignUpTime = signUp;
  // Written on every read, whether or not <cc> is present.
  cartCount = TagIntDef(reply, "<cc>", "</cc>");
}

bool LoadUserInfo(TPlatformClient& platform, const QByteArray& account, const QByteArray& passDigest,
                  QString& message, int& cartCount, TUserInfo& user) {
  const QString reply = SignedCall(platform, QStringLiteral("/es/login_userinfo"), passDigest,
                                   {"do", "username"}, {"edit", account});
  message = Tips(reply);
  if (!IsSuccess(reply)) return false;
  // On failure this is skipped, so neither user nor cartCount changes.
  ReadUserInfoReply(reply, user, cartCount);
  return true;
}

bool LoadUserInfo(const QByteArray& account, const QByteArray& passDigest, QString& message, int& cartCount,
                  TUserInfo& user) {
  return LoadUserInfo(Platform(), account, passDigest, message, cartCount, user);
}

void ReadConfigReply(const QString& reply, TESConfig& config) {
  // Each list is replaced as a whole, never merged with the old one.
  config.Taobao = CommaList(reply, "<taobao>", "</taobao>");
  config.Paipai = CommaList(reply, "<paipai>", "</paipai>");
  config.ForbidCategory = CommaList(reply, "<forbid_category>", "</forbid_category>");
}

bool LoadConfig(TPlatformClient& platform, const QByteArray& account, const QByteArray& passDigest,
                TESConfig& config, QString& message) {
  const QString reply =
      SignedCall(platform, QStringLiteral("/es/config"), passDigest, {"username"}, {account});
  message = Tips(reply);
  if (!IsSuccess(reply)) return false;
  ReadConfigReply(reply, config);
  return true;
}

bool LoadConfig(const QByteArray& account, const QByteArray& passDigest, TESConfig& config,
                QString& message) {
  return LoadConfig(Platform(), account, passDigest, config, message);
}

void ParseNoticeList(const QString& reply, TNoticeList& list) {
  const QLatin1String listOpen("<list>"), listClose("</list>"), itemOpen("<l>"), itemClose("</l>");
  const qsizetype listAt = reply.indexOf(listOpen);
  // A reply without "<list>" or without a later "</list>" leaves the list untouched.
  if (listAt < 0) return;
  qsizetype pos = listAt + listOpen.size();
  const qsizetype listEnd = reply.indexOf(listClose, pos);
  if (listEnd < 0) return;
  // Each pass finds the next "<l>" and its "</l>". An item without a closing tag stops parsing,
  // and the items already appended stay.
  while (pos < listEnd) {
    const qsizetype openAt = reply.indexOf(itemOpen, pos);
    if (openAt < 0) break;
    const qsizetype itemStart = openAt + itemOpen.size();
    const qsizetype itemEnd = reply.indexOf(itemClose, itemStart);
    if (itemEnd < 0) break;
    // The tag readers count from 1 and include upTo: the item runs over positions
    // itemStart + 1 .. itemEnd, and one more takes in the "<" of its "</l>", which ends a
    // title or content without a closing tag of its own.
    const qsizetype from = itemStart + 1;
    TNotice notice;
    notice.Id = TagText(reply, "<id>", "</id>", from, itemEnd);
    notice.Title = TextUntil(reply, "<title>", "<", false, from, itemEnd + 1);
    notice.Content = TextUntil(reply, "<content>", "<", false, from, itemEnd + 1);
    // Only content with both "[url]" and "[/url]" becomes a link; the trimmed text between them is
    // kept and the content is emptied.
    const QStringView link = TagTextView(notice.Content, "[url]", "[/url]");
    if (!link.isNull()) {
      notice.Link = Trim(link);
      notice.Content.clear();
    }
    list.append(notice);
    // Resumes after this item's "</l>" so the next search cannot find the same item.
    pos = itemEnd + itemClose.size();
  }
}

bool LoadNotices(TPlatformClient& platform, TNoticeList& list, QString& message) {
  // The path carries its own query string, and no client, secret or names are passed.
  const QString reply =
      platform.SendPlatformRequest(false, QStringLiteral("/es/article_announce?type=12"), QByteArray());
  message = Tips(reply);
  if (!IsSuccess(reply)) return false;
  // The list is not cleared first, so the notices are added after whatever it already holds.
  ParseNoticeList(reply, list);
  return true;
}

bool LoadNotices(TNoticeList& list, QString& message) { return LoadNotices(Platform(), list, message); }

bool UnreadNoticeCount(TPlatformClient& platform, const QByteArray& account, const QByteArray& passDigest,
                       int& count, QString& message) {
  const QString reply =
      SignedCall(platform, QStringLiteral("/kd/announce_unread_count"), passDigest, {"username"}, {account});
  message = Tips(reply);
  if (!IsSuccess(reply)) return false;
  // Written only on success; on failure the caller's count keeps its value.
  count = TagIntDef(reply, "<count>", "</count>");
  return true;
}

bool UnreadNoticeCount(const QByteArray& account, const QByteArray& passDigest, int& count,
                       QString& message) {
  return UnreadNoticeCount(Platform(), account, passDigest, count, message);
}

}  // namespace lumora
