#pragma once

// The main window's rules that need no widget: the one-second tick with its notice and
// order-count marks, the rotation of the notice line, and the texts and addresses the window
// builds.

#include <QByteArray>
#include <QSet>
#include <QString>

#include "app/notifications.h"
#include "common/platform/serverclock.h"
#include "common/platform/userinfo.h"
#include "common/shops/shop.h"

namespace lumora {

class TMainWindowLogic {
 public:
  static constexpr quint32 kNoticeIntervalMs = 10000;
  static constexpr quint32 kOrderIntervalMs = 120000;

  explicit TMainWindowLogic(const TTimeSource& time = SystemTimeSource());

  // Sets both marks to now (at sign-in, when the timer starts).
  void StartMarks();

  struct TTickWork {
    bool nextNotice = false;     // more than 10 s since the notice mark
    bool refreshOrders = false;  // more than 120 s since the order mark
  };
  // One tick of the timer: what is due, moving the marks of what is. Tick counts wrap at
  // 2^32, so the elapsed time is their unsigned difference.
  TTickWork Tick();

  // The notice rotation over a list of count notices. The tag is the index of the next one.
  // Returns the index to show now and moves the tag past it; -1 when the list is empty (the
  // line is hidden). A tag outside the list starts over at 0.
  int NextNoticeIndex(int count);
  // The notice on the line (tag - 1), or -1 when that is outside a list of count notices.
  int ShownNoticeIndex(int count) const;
  int NoticeTag() const { return noticeTag_; }

  // What a click on the notice line opens: the shown notice's own address when it has one,
  // else its page on the platform; nothing when no notice of the list is shown. A click on
  // the notice icon opens the platform's list (a page with an empty id).
  struct TNoticeClick {
    enum class TOpen { Nothing, Link, NoticePage };
    TOpen open = TOpen::Nothing;
    QString target;  // the address, or the notice's id
  };
  TNoticeClick NoticeLineClick(const TNoticeList& notices) const;
  static TNoticeClick NoticeIconClick() { return {TNoticeClick::TOpen::NoticePage, QString()}; }

  // One session check per shop at a time, so that two checks never spend the same refresh
  // token: Begin is false while a check of that nick (any letter case) is under way.
  bool BeginSessionCheck(const QString& nick);
  void EndSessionCheck(const QString& nick);

 private:
  const TTimeSource* time_;
  quint32 noticeMark_ = 0;
  quint32 orderMark_ = 0;
  int noticeTag_ = 0;
  QSet<QString> checking_;  // nicks in lower case
};

// The current shop after the shop list changed: the nick stays while it names a bound shop;
// otherwise the platform's default shop, else the first one, else none (empty).
QString ChooseCurrentShop(const TMyTaobaoShopList& shops, const QString& current);

// A hint that shows text as it is: Qt takes a hint that looks like markup for rich text, so
// such a text is converted to the markup that shows it literally; any other stays as it is.
QString PlainToolTip(const QString& text);

// Applies a finished session check of shop: checkedSession is the session it probed, result
// a TTOPSessionCheckCode, renewed the new values when the check renewed the session. A
// session stored meanwhile (a refresh during another call, a new authorisation) is not
// judged by a check of the old one: the shop stays as it is. True when the renewed session
// was stored and must be uploaded to the platform.
bool ApplySessionCheck(TMyTaobaoShop& shop, const QByteArray& checkedSession, int result,
                       const TTOPParam& renewed);

// The security menu's captions: "解绑手机" for a bound (11-digit) mobile number, else
// "绑定手机"; "解绑密保卡" for a bound card (neither empty nor "N"), else "绑定密保卡".
QString MobileMenuCaption(const QByteArray& mobile);
QString SafeCardMenuCaption(const QByteArray& safeCard);

// A menu entry's caption showing text as it is ("&" is no mnemonic).
QString MenuCaption(const QString& text);

// The shop a choice in the switcher makes current: the bound shop named chosen, or none
// (nothing to do) when chosen is empty, is the current nick or names no bound shop.
const TMyTaobaoShop* ShopToSwitchTo(const TMyTaobaoShopList& shops, const QString& chosen,
                                    const QString& current);

// The balance as the top bar shows it: three decimals ("0.000").
QString BalanceText(double balance);

// The platform's notice page for the signed-in user: one notice (id not empty) or the list.
// r (milliseconds since 1970-01-01 UTC) keeps the address from being cached.
QString NoticePageUrl(const QString& host, const QByteArray& userName, const QByteArray& passDigest,
                      const QString& id, qint64 utcMs);

// "了解更多": the search engine's query address, the name in UTF-8, URL-encoded keeping
// "*._-", and the engine's option suffix.
QString WebSearchUrl(const QString& queryAddress, const QString& name, const QString& suffix);
// The same with the addresses of the program-wide settings ([hosts] WebSearchURL and
// WebSearchSuffix) and the product's name.
QString WebSearchUrl();

// What the window updates on a change notification; the other notifications concern the
// account tab and the pages.
enum class TMainWindowUpdate {
  Nothing,
  Balance,        // the balance line
  UserInfo,       // name, balance, profile entry, avatar, mobile caption, notice icon
  MobileCaption,  // the security menu's mobile entry
  SafeCardCaption,
  Shops,           // the switcher's entries, then the current shop
  CurrentShop,     // the shop nick, its session check and the avatar
  DealerOrders,    // the dealer tab with its bought products
  SupplierOrders,  // the supplier tab with its sold goods
  IssueItem,       // the supplier tab listing a Taobao item
  AccountTab,      // the account tab (mmtAskPostUserInfo: the profile form while it is incomplete)
};
TMainWindowUpdate UpdateFor(TMulticastMessageType type);

// The item page the listing form is given at mmtAskIssueItem: the Taobao item page base, then
// "/item.htm?id=" and the id (URL-encoded).
QString IssueItemLink(const QString& itemPageBase, const QString& itemId);

}  // namespace lumora
