// The window's rules without widgets: which panel shows, the panel look, the nick hosting
// sends and the 20-second rule.

#include <gtest/gtest.h>

#include "common/shops/hosting.h"
#include "forms/shops/myshopslogic.h"

namespace lumora {
namespace {

// A true first argument always gives Loading, whatever the second says. Otherwise the second
// argument chooses between Shops and LoadError.
TEST(HostingRules, TheDisplayFollowsTheListsLoad) {
  EXPECT_EQ(MyShopsView(true, false), TMyShopsView::Loading);
  EXPECT_EQ(MyShopsView(true, true), TMyShopsView::Loading) << "a reload shows the loading panel again";
  EXPECT_EQ(MyShopsView(false, true), TMyShopsView::Shops);
  EXPECT_EQ(MyShopsView(false, false), TMyShopsView::LoadError);
}

// For 29.9 days, the remaining 29 days 21.6 hours round down to 29 days. The expiry is now plus
// 2583360 s, which is 2027-01-14 07:36:00. States 10 and -10 count as hosted, while -9 and 0 do
// not.
TEST(HostingRules, ThePanelLook) {
  // now is passed in, so the day counts and the expired cases do not depend on the clock.
  const QDateTime now(QDate(2026, 12, 15), QTime(10, 0, 0));
  const QString offline = QStringLiteral("未启动托管");
  struct Case {
    const char* name;
    qint32 state;
    QDateTime expires;
    bool hosted;
    QString status;
    QString hint;
  } cases[] = {
      {"29.9 days", 10, now.addSecs(qint64(29.9 * 86400)), true, QStringLiteral("29天后需重启"),
       QStringLiteral("离线托管到期时间\r\n2027-01-14 07:36:00")},
      {"state -10 counts as hosted", -10, now.addDays(3), true, QStringLiteral("3天后需重启"),
       QStringLiteral("离线托管到期时间\r\n2026-12-18 10:00:00")},
      {"less than a day", 10, now.addSecs(3600), true, QStringLiteral("0天后需重启"),
       QStringLiteral("离线托管到期时间\r\n2026-12-15 11:00:00")},
      {"expired", 10, now.addSecs(-2 * 86400 - 5), true, QStringLiteral("托管已到期，需重启"),
       QStringLiteral("离线托管到期时间\r\n2026-12-13 09:59:55")},
      {"ends now", 10, now, true, QStringLiteral("托管已到期，需重启"),
       QStringLiteral("离线托管到期时间\r\n2026-12-15 10:00:00")},
      {"no expiry", 10, QDateTime(), true, QStringLiteral("正在离线托管"),
       QStringLiteral("到期时间未知，请重新启动托管！")},
      {"expiry 0", 10, QDateTime::fromSecsSinceEpoch(0), true, QStringLiteral("正在离线托管"),
       QStringLiteral("到期时间未知，请重新启动托管！")},
      {"stopped", -9, now.addDays(20), false, offline, QStringLiteral("未启动离线托管")},
      {"never started", 0, QDateTime(), false, offline, QStringLiteral("未启动离线托管")},
  };
  for (const Case& c : cases) {
    // An expiry at or before now reads as expired. An invalid expiry, or epoch 0, gives the
    // unknown-expiry texts, and the hint's two lines are joined by \r\n.
    const TShopPanelLook look = ShopPanelLook(c.state, c.expires, now);
    EXPECT_EQ(look.Hosted, c.hosted) << c.name;
    EXPECT_EQ(look.Picture, c.hosted ? QStringLiteral("WWONLINE") : QStringLiteral("WWOFFLINE")) << c.name;
    EXPECT_EQ(look.Status, c.status) << c.name;
    EXPECT_EQ(look.Hint, c.hint) << c.name;
  }
}

// Only ASCII A–Z are lowered. The full-width Ａ and the Chinese text pass through unchanged.
TEST(HostingRules, TheNickIsSentWithAsciiLettersLowerCased) {
  EXPECT_EQ(HostingNick(QStringLiteral("Lumora_Demo_SHOP")), QStringLiteral("lumora_demo_shop"));
  EXPECT_EQ(HostingNick(QStringLiteral("店铺ＡBc9")), QStringLiteral("店铺Ａbc9"))
      << "full-width letters stay";
}

// Nicks are compared without regard to ASCII case: the mark made under "Shop_A" blocks both
// "shop_a" and "SHOP_A". A different shop is not affected.
TEST(HostingRules, TwentySecondsBetweenRequestsOfAShop) {
  const QDateTime t(QDate(2026, 12, 15), QTime(10, 0, 0));
  THostingRequestTimes times;
  EXPECT_TRUE(times.Allowed(QStringLiteral("shop_a"), t)) << "a shop without a request may go at once";
  times.Mark(QStringLiteral("Shop_A"), t);
  struct Case {
    const char* nick;
    qint64 afterMs;
    bool allowed;
  } cases[] = {
      {"shop_a", 0, false},    {"SHOP_A", 10000, false}, {"shop_a", 19999, false},
      {"shop_a", 20000, true}, {"shop_a", 60000, true},  {"shop_b", 0, true},
  };
  // The bound is inclusive: 19999 ms after the mark is refused and 20000 ms is allowed.
  for (const Case& c : cases)
    EXPECT_EQ(times.Allowed(QString::fromLatin1(c.nick), t.addMSecs(c.afterMs)), c.allowed)
        << c.nick << " after " << c.afterMs << " ms";
  // A later request starts the wait again.
  times.Mark(QStringLiteral("shop_a"), t.addSecs(30));
  // Marked at +30 s, so +45 s is only 15 s later and is refused, while +50 s is exactly 20 s and
  // is allowed.
  EXPECT_FALSE(times.Allowed(QStringLiteral("shop_a"), t.addSecs(45)));
  EXPECT_TRUE(times.Allowed(QStringLiteral("shop_a"), t.addSecs(50)));
}

// The base address gets the page path and ?t= with the millisecond value appended, with no extra
// slash added.
TEST(HostingRules, TheAddressPage) {
  EXPECT_EQ(DeliverAddressUrl(QStringLiteral("https://127.0.0.1:4431"), 1765792800123),
            QStringLiteral("https://127.0.0.1:4431/member/fresh/deliver_address.htm?t=1765792800123"));
}

}  // namespace
}  // namespace lumora
