// The shop list: reading the platform's list reply, the nick rule, Assign's copy rules and
// the hosted count.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>

#include "common/crypto/base64.h"
#include "common/shops/shop.h"
#include "common/shops/shopcalls.h"
#include "common/shops/shopsession.h"
#include "common/text/codepage.h"

namespace lumora {
namespace {

// The refresh token is the session text plus "-r", so tests can check both fields from one
// argument; expiries default to fixed Unix seconds.
QString Session(const char* session, qint64 expires = 1800000000, qint64 reExpires = 1900000000) {
  return QString::fromLatin1(EncodeShopSession("21436587", session, QByteArray(session) + "-r",
                                               UnixSecondsToLocal(expires), UnixSecondsToLocal(reExpires)));
}

// Wraps the body in a reply with status 1 and empty tips.
QString Reply(const QString& body) {
  return QStringLiteral("<lumora><status>1</status><tips></tips>") + body + QStringLiteral("</lumora>");
}

std::unique_ptr<TMyTaobaoShop> Shop(const char* nick, int state = 0) {
  auto shop = std::make_unique<TMyTaobaoShop>();
  shop->Nick = QString::fromUtf8(nick);
  shop->State = state;
  return shop;
}

// The list already holds one shop, so the two parsed entries must be appended after it at indexes
// 1 and 2.
TEST(ShopListReply, ReadsEveryFieldOfEachEntryInOrder) {
  TMyTaobaoShopList list;
  list.Add(Shop("already there"));
  ReadShopListReply(Reply(QStringLiteral("<list><l><seller>lumora_demo_shop</seller><state>10</state>"
                                         "<default>1</default><session>") +
                          Session("s1") +
                          QStringLiteral("</session><expire>1750000000</expire></l>"
                                         "<l><seller>二号店</seller><state>-9</state><default>0</default>"
                                         "<session>") +
                          Session("s2") + QStringLiteral("</session><expire>0</expire></l></list>")),
                    list);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Items(0)->Nick, QStringLiteral("already there"));  // appended, not replaced

  const TMyTaobaoShop& first = *list.Items(1);
  EXPECT_EQ(first.Nick, QStringLiteral("lumora_demo_shop"));
  EXPECT_EQ(first.State, 10);
  EXPECT_TRUE(first.IsDefault);
  EXPECT_EQ(first.TOPParam.Session, QByteArray("s1"));
  EXPECT_EQ(first.TOPParam.RefreshToken, QByteArray("s1-r"));
  EXPECT_EQ(first.TOPParam.SessionExpires.toSecsSinceEpoch(), 1800000000);
  EXPECT_EQ(first.TOPParam.RefreshExpires.toSecsSinceEpoch(), 1900000000);
  EXPECT_EQ(first.HostingExpires.toSecsSinceEpoch(), 1750000000);
  // A session that decodes leaves the state Unknown rather than marking it valid.
  EXPECT_EQ(first.SessionState, ShopSessionUnknown);

  const TMyTaobaoShop& second = *list.Items(2);
  EXPECT_EQ(second.Nick, QStringLiteral("二号店"));
  EXPECT_EQ(second.State, -9);
  EXPECT_FALSE(second.IsDefault);
  EXPECT_EQ(second.TOPParam.Session, QByteArray("s2"));
  // <expire>0</expire>: no hosting expiry.
  EXPECT_FALSE(second.HostingExpires.isValid());
}

TEST(ShopListReply, EntriesAsThePlatformMayWriteThem) {
  // Valid Base64 whose text has no session= field, so decoding fails and the entry needs
  // authorisation.
  const QString noSessionText = QString::fromLatin1(Base64Encode("key=1&expires_at=5&refresh_token=r"));
  struct Case {
    const char* name;
    QString body;
    int count;
    // of the first record, when there is one
    QString nick;
    int state;
    bool isDefault;
    QByteArray session;
    quint8 sessionState;
    qint64 hostingExpires;  // 0: invalid
  };
  // An entry counts only inside a closed list and when closed before the list ends; a value
  // without its closing tag ends at the next tag or at the entry's end; only the exact text 1 sets
  // default; blanks around an expiry are ignored; a state or expiry that is no number gives 0 or
  // no expiry.
  const Case cases[] = {
      {"no list", QStringLiteral("<l><seller>a</seller></l>"), 0, {}, 0, false, "", 0, 0},
      {"list never closed", QStringLiteral("<list><l><seller>a</seller></l>"), 0, {}, 0, false, "", 0, 0},
      {"empty list", QStringLiteral("<list></list>"), 0, {}, 0, false, "", 0, 0},
      {"entry never closed", QStringLiteral("<list><l><seller>a</seller></list>"), 0, {}, 0, false, "", 0, 0},
      {"entry closed only behind the list",
       QStringLiteral("<list><l><seller>a</seller></list></l>"),
       0,
       {},
       0,
       false,
       "",
       0,
       0},
      {"only a nick", QStringLiteral("<list><l><seller>a</seller></l></list>"), 1, QStringLiteral("a"), 0,
       false, "", ShopSessionNeedsAuthorisation, 0},
      {"session without session=",
       QStringLiteral("<list><l><seller>a</seller><session>") + noSessionText +
           QStringLiteral("</session></l></list>"),
       1, QStringLiteral("a"), 0, false, "", ShopSessionNeedsAuthorisation, 0},
      {"session that is no Base64",
       QStringLiteral("<list><l><seller>a</seller><session>not base64!</session></l></list>"), 1,
       QStringLiteral("a"), 0, false, "", ShopSessionNeedsAuthorisation, 0},
      {"values without closing tags",
       QStringLiteral("<list><l><seller>b<state>-10<expire>1750000000</expire></l>"
                      "</list>"),
       1, QStringLiteral("b"), -10, false, "", ShopSessionNeedsAuthorisation, 1750000000},
      {"value up to the entry's end", QStringLiteral("<list><l><seller>c</l></list>"), 1, QStringLiteral("c"),
       0, false, "", ShopSessionNeedsAuthorisation, 0},
      {"state that is no number", QStringLiteral("<list><l><seller>d</seller><state>x</state></l></list>"), 1,
       QStringLiteral("d"), 0, false, "", ShopSessionNeedsAuthorisation, 0},
      {"expire with blanks",
       QStringLiteral("<list><l><seller>e</seller><expire> 1750000000 </expire></l></list>"), 1,
       QStringLiteral("e"), 0, false, "", ShopSessionNeedsAuthorisation, 1750000000},
      {"expire that is no number",
       QStringLiteral("<list><l><seller>f</seller><expire>soon</expire></l></list>"), 1, QStringLiteral("f"),
       0, false, "", ShopSessionNeedsAuthorisation, 0},
      {"default other than 1",
       QStringLiteral("<list><l><seller>g</seller><default>true</default><session>") + Session("s") +
           QStringLiteral("</session></l></list>"),
       1, QStringLiteral("g"), 0, false, "s", ShopSessionUnknown, 0},
      {"tags outside the entry are not read",
       QStringLiteral("<seller>outside</seller><state>10</state><list><l></l><l><seller>h</seller></l></list>"
                      "<default>1</default>"),
       2, QString(), 0, false, "", ShopSessionNeedsAuthorisation, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMyTaobaoShopList list;
    ReadShopListReply(Reply(c.body), list);
    ASSERT_EQ(list.Count(), c.count);
    // Cases with no entry have no record to check.
    if (c.count == 0) continue;
    const TMyTaobaoShop& shop = *list.Items(0);
    EXPECT_EQ(shop.Nick, c.nick);
    EXPECT_EQ(shop.State, c.state);
    EXPECT_EQ(shop.IsDefault, c.isDefault);
    EXPECT_EQ(shop.TOPParam.Session, c.session);
    EXPECT_EQ(shop.SessionState, c.sessionState);
    // The effective state must equal the stored one here because a session is only present when it
    // decoded.
    EXPECT_EQ(shop.EffectiveSessionState(), c.sessionState);
    if (c.hostingExpires == 0)
      EXPECT_FALSE(shop.HostingExpires.isValid());
    else
      EXPECT_EQ(shop.HostingExpires.toSecsSinceEpoch(), c.hostingExpires);
  }
}

// Both entries are kept, but every lookup ignores case and returns the first, state 1.
TEST(ShopList, NicksDifferingOnlyInCaseAreOneShopAndTheFirstWins) {
  TMyTaobaoShopList list;
  ReadShopListReply(Reply(QStringLiteral("<list><l><seller>Shop_One</seller><state>1</state></l>"
                                         "<l><seller>shop_one</seller><state>2</state></l></list>")),
                    list);
  ASSERT_EQ(list.Count(), 2);
  for (const QString& nick :
       {QStringLiteral("shop_one"), QStringLiteral("SHOP_ONE"), QStringLiteral("Shop_One")}) {
    SCOPED_TRACE(nick.toStdString());
    EXPECT_EQ(list.IndexOfNick(nick), 0);
    ASSERT_NE(list.FindByNick(nick), nullptr);
    EXPECT_EQ(list.FindByNick(nick)->State, 1);
  }
  // A shorter nick is no match: the whole nick is compared, not a prefix.
  EXPECT_EQ(list.IndexOfNick(QStringLiteral("shop_on")), -1);
  EXPECT_EQ(list.FindByNick(QStringLiteral("shop_two")), nullptr);
}

TEST(ShopList, CaseIsFoldedOnlyForSingleByteLetters) {
  // Two GBK characters whose second bytes are "A" and "a": different characters, and so
  // different shops, though a byte-wise fold would make them equal.
  const QString upper = SysToWide(QByteArray("\x81\x41"));
  const QString lower = SysToWide(QByteArray("\x81\x61"));
  // Both byte pairs must decode to a single character, so the test is about one double-byte
  // character and not two letters.
  ASSERT_EQ(upper.size(), 1);
  ASSERT_NE(upper, lower);
  EXPECT_FALSE(SameShopNick(upper, lower));
  // Single-byte letters after that character are still folded.
  EXPECT_TRUE(SameShopNick(upper + QStringLiteral("Ab"), upper + QStringLiteral("aB")));
  EXPECT_TRUE(SameShopNick(QStringLiteral("淘宝店X"), QStringLiteral("淘宝店x")));
  EXPECT_FALSE(SameShopNick(QStringLiteral("淘宝店"), QStringLiteral("淘宝铺")));
  EXPECT_FALSE(SameShopNick(QStringLiteral("abc"), QStringLiteral("abcd")));
}

TEST(ShopList, FirstDefaultAndHostedCount) {
  TMyTaobaoShopList list;
  EXPECT_EQ(list.FirstDefault(), nullptr);
  EXPECT_EQ(list.HostedCount(), 0);
  // Each shop's nick is its state number; exactly two of these seven states count as hosted.
  for (int state : {-10, 10, -9, 0, 1, 9, -11}) list.Add(Shop(QByteArray::number(state).constData(), state));
  EXPECT_EQ(list.HostedCount(), 2);
  EXPECT_EQ(list.FirstDefault(), nullptr);
  list.Items(4)->IsDefault = true;
  list.Items(5)->IsDefault = true;
  // Index 4 and 5 are both default; the earlier one is returned.
  EXPECT_EQ(list.FirstDefault(), list.Items(4));
}

// The source shop carries platform values, a checked session state, a picture and two cached
// lists, so each kind of field can be checked after Assign.
TEST(ShopList, AssignCopiesThePlatformsValuesAndDropsStateAndCaches) {
  TMyTaobaoShopList source;
  TMyTaobaoShop* shop = source.Add(Shop("src", 10));
  shop->IsDefault = true;
  shop->HostingExpires = UnixSecondsToLocal(1750000000);
  shop->TOPParam.Session = "s";
  shop->TOPParam.RefreshToken = "r";
  shop->TOPParam.SessionExpires = UnixSecondsToLocal(1800000000);
  shop->TOPParam.RefreshExpires = UnixSecondsToLocal(1900000000);
  shop->SessionState = ShopSessionValid;
  shop->HeadImage = "\x89PNG picture";
  auto category = std::make_shared<TSellerCat>();
  auto deliveryTemplate = std::make_shared<TDeliveryTemplate>();
  shop->SellerCats = {category};
  shop->DeliveryTemplates = {deliveryTemplate};
  source.Add(Shop("second", -9));

  TMyTaobaoShopList target;
  target.Add(Shop("stale"));
  target.Assign(source);

  // Assign replaces the target's old shops rather than appending to them, and makes new objects
  // rather than sharing the source's.
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(target.FindByNick(QStringLiteral("stale")), nullptr);
  const TMyTaobaoShop& copy = *target.Items(0);
  EXPECT_NE(&copy, shop);
  EXPECT_EQ(copy.Nick, QStringLiteral("src"));
  EXPECT_EQ(copy.State, 10);
  EXPECT_TRUE(copy.IsDefault);
  EXPECT_EQ(copy.HostingExpires, shop->HostingExpires);
  EXPECT_EQ(copy.TOPParam.Session, QByteArray("s"));
  EXPECT_EQ(copy.TOPParam.RefreshToken, QByteArray("r"));
  EXPECT_EQ(copy.TOPParam.SessionExpires, shop->TOPParam.SessionExpires);
  EXPECT_EQ(copy.TOPParam.RefreshExpires, shop->TOPParam.RefreshExpires);
  // Session state returns to Unknown, and the picture and both cached lists are empty in the copy.
  EXPECT_EQ(copy.SessionState, ShopSessionUnknown);
  EXPECT_TRUE(copy.HeadImage.isEmpty());
  EXPECT_TRUE(copy.SellerCats.isEmpty());
  EXPECT_TRUE(copy.DeliveryTemplates.isEmpty());
  // The copy keeps no reference to the cached entries.
  EXPECT_EQ(category.use_count(), 2);
  EXPECT_EQ(deliveryTemplate.use_count(), 2);
  EXPECT_EQ(target.Items(1)->Nick, QStringLiteral("second"));

  // Freeing the source list drops its references.
  source.Clear();
  EXPECT_EQ(source.Count(), 0);
  // After Clear only the local pointer holds the category, while the target's copy stays usable
  // because it never shared it.
  EXPECT_EQ(category.use_count(), 1);
  EXPECT_EQ(target.Items(0)->Nick, QStringLiteral("src"));
}

}  // namespace
}  // namespace lumora
