// The account calls against lumora-sandbox: profile, client configuration, notices, unread
// count.

#include "common/platform/accountcalls.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "accountsandbox.h"
#include "common/platform/envelope.h"
#include "common/text/datetime.h"

namespace lumora {
namespace {

// The demo password of every sandbox account used here; calls receive its PasswordDigest, never
// the plain text.
const QByteArray kPassword = "demo1234";

using AccountCalls = test::AccountSandboxTest;

// A date EncodeDateTime rejects fails the test and yields 0.
TDateTime At(int year, int month, int day, int hour, int minute, int second) {
  TDateTime value = 0;
  EXPECT_TRUE(EncodeDateTime(year, month, day, hour, minute, second, 0, value));
  return value;
}

// Each case is what the sandbox holds for one account; the phone-number account has no profile, so
// its text fields are empty, its sex is 0 and only a masked mobile comes back.
TEST_F(AccountCalls, ProfileRefreshFillsTheUserRecordFromTheAccount) {
  struct Case {
    const char* account;
    QByteArray userId;
    int supplier;
    bool profileComplete;
    QString realName;
    QByteArray idCard;
    QByteArray qq;
    QString wangwang;
    QByteArray mobile;
    QString city;
    quint8 sex;
    double balance;
    TDateTime signUp;
    int cartCount;
  };
  const Case cases[] = {
      {"dealer@example.com", "10001", 0, true, QStringLiteral("张三"), "330106********1234", "10001001",
       QStringLiteral("示例分销商"), "13800****01", QStringLiteral("杭州"), 1, 1000.0,
       At(2012, 3, 15, 10, 20, 30), 3},
      {"supplier@example.com", "10002", 1, true, QStringLiteral("李四"), "440104********5678", "10002002",
       QStringLiteral("示例供货商"), "13900****02", QStringLiteral("广州"), 2, 5000.0,
       At(2011, 11, 2, 14, 5, 0), 0},
      // No profile yet and sex "0".
      // The platform shows a bound number masked.
      {"13800138000", "10003", 0, false, QString(), "", "", QString(), "13800****00", QString(), 0, 0.0,
       At(2013, 6, 10, 8, 0, 0), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account);
    TUserInfo user;
    user.UserName = c.account;
    user.PassDigest = PasswordDigest(kPassword);
    user.SafeCard = "N";
    user.LoginCount = 7;
    // Values preset to differ from the expected ones prove the refresh writes them: Sex 2 and
    // ProfileComplete true must become 0 and false for the third account, and cart -1 must be
    // replaced by the count.
    user.Sex = 2;  // must be overwritten, also with 0
    user.ProfileComplete = true;
    QString message;
    int cart = -1;
    ASSERT_TRUE(LoadUserInfo(*client_, c.account, user.PassDigest, message, cart, user))
        << message.toStdString();
    EXPECT_EQ(user.UserId, c.userId);
    EXPECT_EQ(user.Supplier, c.supplier);
    EXPECT_EQ(user.ProfileComplete, c.profileComplete);
    EXPECT_EQ(user.RealName, c.realName);
    EXPECT_EQ(user.IdCard, c.idCard);
    EXPECT_EQ(user.QQ, c.qq);
    EXPECT_EQ(user.Wangwang, c.wangwang);
    EXPECT_EQ(user.Mobile, c.mobile);
    EXPECT_EQ(user.City, c.city);
    EXPECT_EQ(user.Sex, c.sex);
    EXPECT_DOUBLE_EQ(user.Balance, c.balance);
    EXPECT_DOUBLE_EQ(user.SignUpTime, c.signUp);
    EXPECT_EQ(cart, c.cartCount);
    // The sign-in's fields are not the refresh's business.
    EXPECT_EQ(user.UserName, QByteArray(c.account));
    EXPECT_EQ(user.SafeCard, QByteArray("N"));
    EXPECT_EQ(user.LoginCount, 7);
  }
}

// Each refused call must return false with a message and leave its output exactly as preset: user
// record, cart, config list and count.
TEST_F(AccountCalls, RefusedCallsLeaveTheirTargetsAlone) {
  const QByteArray wrong = PasswordDigest("not-the-password");
  TUserInfo user;
  user.UserId = "keep";
  user.Balance = 12.5;
  int cart = 9;
  QString message;
  EXPECT_FALSE(LoadUserInfo(*client_, "dealer@example.com", wrong, message, cart, user));
  EXPECT_FALSE(message.isEmpty());
  EXPECT_EQ(user.UserId, QByteArray("keep"));
  EXPECT_DOUBLE_EQ(user.Balance, 12.5);
  EXPECT_EQ(cart, 9);

  TESConfig config;
  config.ForbidCategory = {"1"};
  message.clear();
  EXPECT_FALSE(LoadConfig(*client_, "dealer@example.com", wrong, config, message));
  EXPECT_FALSE(message.isEmpty());
  EXPECT_EQ(config.ForbidCategory, QByteArrayList{"1"});

  int count = 4;
  message.clear();
  EXPECT_FALSE(UnreadNoticeCount(*client_, "nobody@example.com", PasswordDigest(kPassword), count, message));
  EXPECT_FALSE(message.isEmpty());
  EXPECT_EQ(count, 4);
}

TEST_F(AccountCalls, ConfigurationListsFollowThePlatform) {
  const QByteArray digest = PasswordDigest(kPassword);
  // Values are comma-separated, so "50010,50011" becomes two entries, and an empty "paipai" must
  // clear the client's preset "stale" entry rather than keep it.
  Admin("/admin/config",
        {{"taobao", "taobao.com,tmall.com"}, {"paipai", ""}, {"forbid_category", "50010,50011"}});
  TESConfig config;
  config.Paipai = {"stale"};
  QString message;
  ASSERT_TRUE(LoadConfig(*client_, "dealer@example.com", digest, config, message)) << message.toStdString();
  EXPECT_EQ(config.Taobao, (QByteArrayList{"taobao.com", "tmall.com"}));
  EXPECT_TRUE(config.Paipai.isEmpty());
  EXPECT_EQ(config.ForbidCategory, (QByteArrayList{"50010", "50011"}));

  // An empty list on the platform empties the client's.
  Admin("/admin/config", {{"forbid_category", ""}});
  ASSERT_TRUE(LoadConfig(*client_, "dealer@example.com", digest, config, message)) << message.toStdString();
  EXPECT_TRUE(config.ForbidCategory.isEmpty());
  EXPECT_EQ(config.Taobao, (QByteArrayList{"taobao.com", "tmall.com"}));
}

TEST_F(AccountCalls, NoticesAreAppendedAsThePlatformWroteThem) {
  const QByteArray added = Admin(
      "/admin/notice",
      {{"title", QStringLiteral("维护通知")}, {"content", QStringLiteral("今晚 22:00 起停机维护一小时。")}});
  // The new notice's id is the trimmed reply after its first three characters.
  const QString addedId = QString::fromLatin1(added.trimmed().mid(3));
  ASSERT_FALSE(addedId.isEmpty()) << added.constData();

  // A notice already in the list stays first, showing LoadNotices appends rather than replaces; at
  // least five entries means the preset one, the added one and the three looked up below.
  TNoticeList notices{TNotice{QStringLiteral("0"), QStringLiteral("已有"), {}, QStringLiteral("x")}};
  QString message;
  ASSERT_TRUE(LoadNotices(*client_, notices, message)) << message.toStdString();
  ASSERT_GE(notices.size(), 5);
  EXPECT_EQ(notices.first().Title, QStringLiteral("已有"));

  const auto find = [&notices](const QString& title) -> const TNotice* {
    for (const TNotice& n : notices) {
      if (n.Title == title) return &n;
    }
    return nullptr;
  };
  // Newest first: the notice just added comes right behind the one that was there.
  EXPECT_EQ(notices[1].Id, addedId);
  EXPECT_EQ(notices[1].Content, QStringLiteral("今晚 22:00 起停机维护一小时。"));
  EXPECT_TRUE(notices[1].Link.isEmpty());

  // Links must point at the loopback host on any port with a one-digit id.
  static const QRegularExpression address(
      QStringLiteral(R"(^http://127\.0\.0\.1:\d+/html/notice\.jsp\?id=\d$)"));
  // "[url] address [/url]", with blanks inside, and a raw "&" in the title as the platform
  // sends it (no entity for the client to show).
  const TNotice* linked = find(QStringLiteral("新品上架 & 限时折扣"));
  ASSERT_NE(linked, nullptr) << "the title arrives with its ampersand unescaped";
  EXPECT_TRUE(address.match(linked->Link).hasMatch()) << linked->Link.toStdString();
  EXPECT_TRUE(linked->Content.isEmpty());

  const TNotice* release = find(QStringLiteral("客户端1.09版发布"));
  ASSERT_NE(release, nullptr);
  EXPECT_TRUE(release->Link.endsWith(QStringLiteral("/html/notice.jsp?id=2"))) << release->Link.toStdString();
  EXPECT_TRUE(release->Content.isEmpty());

  const TNotice* plain = find(QStringLiteral("平台春节放假安排"));
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->Link.isEmpty());
  EXPECT_TRUE(plain->Content.startsWith(QStringLiteral("春节期间")));
}

TEST_F(AccountCalls, UnreadNoticesAreCountedPerAccount) {
  struct Case {
    const char* account;
    int count;
  };
  // Counts differ per account, so a call returning one fixed number would fail at least one case.
  const Case cases[] = {{"dealer@example.com", 2}, {"supplier@example.com", 0}, {"13800138000", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account);
    int count = -1;
    QString message;
    ASSERT_TRUE(UnreadNoticeCount(*client_, c.account, PasswordDigest(kPassword), count, message))
        << message.toStdString();
    EXPECT_EQ(count, c.count);
  }
}

}  // namespace
}  // namespace lumora
