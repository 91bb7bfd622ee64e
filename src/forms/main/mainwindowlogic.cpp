/*
 * Keeps the main window's timer marks, notice rotation and per-shop session-check bookkeeping in
 * TMainWindowLogic, beside free functions that turn shop lists, account fields and notification
 * types into captions, addresses and update choices. Tick moves only the marks that fell due,
 * starting from the values StartMarks set. NoticeLineClick reads back the tag that NextNoticeIndex
 * advanced, so a click refers to the notice last handed out. Each BeginSessionCheck that returns
 * true must be followed by EndSessionCheck for the same nick, because only End removes the nick
 * from the set.
 */
#include "forms/main/mainwindowlogic.h"

#include <QTextDocument>
#include <QUrl>

#include "common/security/safecard.h"
#include "common/settings/settings.h"
#include "common/text/codepage.h"
#include "common/text/url.h"
#include "common/top/sessioncheck.h"

namespace lumora {

TMainWindowLogic::TMainWindowLogic(const TTimeSource& time) : time_(&time) {}

void TMainWindowLogic::StartMarks() {
  const quint32 now = time_->TickMs();
  noticeMark_ = now;
  orderMark_ = now;
}

TMainWindowLogic::TTickWork TMainWindowLogic::Tick() {
  const quint32 now = time_->TickMs();
  TTickWork work;
  // The difference is taken modulo 2^32, so a wrap stays correct: a mark of 2^32-2000 with now
  // 9000 gives 11000 ms, which is due. Exactly 10000 ms is not yet due.
  if (quint32(now - noticeMark_) > kNoticeIntervalMs) {
    noticeMark_ = now;
    work.nextNotice = true;
  }
  if (quint32(now - orderMark_) > kOrderIntervalMs) {
    orderMark_ = now;
    work.refreshOrders = true;
  }
  return work;
}

int TMainWindowLogic::NextNoticeIndex(int count) {
  if (count <= 0) return -1;
  // With count 3 the calls return 0, 1, 2, and then the tag of 3 restarts at 0. A list that shrank
  // (tag 5, count 2) also restarts at 0.
  if (noticeTag_ < 0 || noticeTag_ >= count) noticeTag_ = 0;
  return noticeTag_++;
}

int TMainWindowLogic::ShownNoticeIndex(int count) const {
  // The tag already points past the notice handed out. A tag of 0 (no call yet, or the list
  // emptied) therefore gives -1.
  const int shown = noticeTag_ - 1;
  return shown >= 0 && shown < count ? shown : -1;
}

TMainWindowLogic::TNoticeClick TMainWindowLogic::NoticeLineClick(const TNoticeList& notices) const {
  const int index = ShownNoticeIndex(notices.size());
  if (index < 0) return {};
  const TNotice& notice = notices[index];
  // A notice's own link takes precedence over its page on the platform.
  if (!notice.Link.isEmpty()) return {TNoticeClick::TOpen::Link, notice.Link};
  return {TNoticeClick::TOpen::NoticePage, notice.Id};
}

QString ChooseCurrentShop(const TMyTaobaoShopList& shops, const QString& current) {
  // An empty current nick skips the lookup and falls through to the default shop.
  if (!current.isEmpty() && shops.FindByNick(current)) return current;
  if (const TMyTaobaoShop* shop = shops.FirstDefault()) return shop->Nick;
  return shops.Count() > 0 ? shops.Items(0)->Nick : QString();
}

QString BalanceText(double balance) { return QString::number(balance, 'f', 3); }

bool ApplySessionCheck(TMyTaobaoShop& shop, const QByteArray& checkedSession, int result,
                       const TTOPParam& renewed) {
  // If the stored session differs from the one probed, the result is discarded and the shop is
  // left untouched.
  if (shop.TOPParam.Session != checkedSession) return false;
  switch (result) {
    case tscValid:
      shop.SessionState = ShopSessionValid;
      return false;
    case tscRefreshed:
      // Only this case replaces the parameters, and it is the only true return, so the caller
      // uploads only then.
      shop.TOPParam = renewed;
      shop.SessionState = ShopSessionValid;
      return true;
    // Any other code, including unknown ones, marks the shop as needing authorisation.
    default:
      shop.SessionState = ShopSessionNeedsAuthorisation;
      return false;
  }
}

bool TMainWindowLogic::BeginSessionCheck(const QString& nick) {
  // Keys are lower-cased, so "Shop" and "shop" count as one check.
  const QString key = nick.toLower();
  if (checking_.contains(key)) return false;
  checking_.insert(key);
  return true;
}

void TMainWindowLogic::EndSessionCheck(const QString& nick) { checking_.remove(nick.toLower()); }

const TMyTaobaoShop* ShopToSwitchTo(const TMyTaobaoShopList& shops, const QString& chosen,
                                    const QString& current) {
  if (chosen.isEmpty() || chosen == current) return nullptr;
  return shops.FindByNick(chosen);
}

QString MobileMenuCaption(const QByteArray& mobile) {
  // Only the length is tested: any 11-byte value counts as bound.
  return mobile.size() == 11 ? QStringLiteral("解绑手机") : QStringLiteral("绑定手机");
}

QString SafeCardMenuCaption(const QByteArray& safeCard) {
  return HasSafeCard(safeCard) ? QStringLiteral("解绑密保卡") : QStringLiteral("绑定密保卡");
}

// Doubling each ampersand makes Qt show it literally, so "A&B" becomes "A&&B".
QString MenuCaption(const QString& text) { return QString(text).replace(u'&', QStringLiteral("&&")); }

QString PlainToolTip(const QString& text) {
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

QString NoticePageUrl(const QString& host, const QByteArray& userName, const QByteArray& passDigest,
                      const QString& id, qint64 utcMs) {
  // The name and the id come from outside: encoded, so that neither can add parameters.
  QString url = QStringLiteral("http://") + host + QStringLiteral("/html/notice.jsp?username=") +
                QString::fromLatin1(UrlEncode(SysToWide(userName).toUtf8(), "@*._-")) +
                QStringLiteral("&pass=") + QString::fromLatin1(UrlEncode(passDigest, "*._-"));
  // Without an id, the address opens the notice list.
  if (!id.isEmpty()) url += QStringLiteral("&id=") + QString::fromLatin1(UrlEncode(id.toUtf8(), "*._-"));
  return url + QStringLiteral("&r=") + QString::number(utcMs);
}

QString WebSearchUrl(const QString& queryAddress, const QString& name, const QString& suffix) {
  return queryAddress + QString::fromLatin1(UrlEncode(name.toUtf8(), "*._-")) + suffix;
}

QString WebSearchUrl() {
  const TSettings settings = ProgramSettings();
  return WebSearchUrl(settings.ReadString(TSetting::WebSearchURL), QStringLiteral("Lumora"),
                      settings.ReadString(TSetting::WebSearchSuffix));
}

// Each notification not listed maps to Nothing.
TMainWindowUpdate UpdateFor(TMulticastMessageType type) {
  switch (type) {
    case mmtBalanceChanged:
      return TMainWindowUpdate::Balance;
    case mmtUserInfoChanged:
      return TMainWindowUpdate::UserInfo;
    case mmtUserMobileChanged:
      return TMainWindowUpdate::MobileCaption;
    case mmtSafeCardChanged:
      return TMainWindowUpdate::SafeCardCaption;
    case mmtMyShopsChanged:
      return TMainWindowUpdate::Shops;
    case mmtCurrentShopChanged:
      return TMainWindowUpdate::CurrentShop;
    case mmtShowDealerOrder:
      return TMainWindowUpdate::DealerOrders;
    case mmtShowSupplierOrder:
      return TMainWindowUpdate::SupplierOrders;
    case mmtAskIssueItem:
      return TMainWindowUpdate::IssueItem;
    case mmtAskPostUserInfo:
      return TMainWindowUpdate::AccountTab;
    default:
      return TMainWindowUpdate::Nothing;
  }
}

QString IssueItemLink(const QString& itemPageBase, const QString& itemId) {
  QString base = itemPageBase;
  while (base.endsWith(u'/')) base.chop(1);
  return base + QStringLiteral("/item.htm?id=") + QString::fromLatin1(QUrl::toPercentEncoding(itemId));
}

}  // namespace lumora
