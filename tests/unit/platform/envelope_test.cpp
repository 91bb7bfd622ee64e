/*
 * Pins down the platform request envelope byte for byte. BuildPlatformQuery turns a path and
 * name/value lists into a sorted, encoded query, a sign base and a signature. Further tests cover
 * the password digests, the reversible password transform, the checks that return a user-facing
 * message, the request serial, and TServerClock. TServerClock reports either local time or a
 * server time carried forward by a millisecond tick; TFixedTime sets each of its readings by hand.
 */
#include "common/platform/envelope.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "common/base/exception.h"
#include "common/crypto/des.h"
#include "common/crypto/pack6.h"
#include "common/platform/serverclock.h"
#include "common/text/codepage.h"

namespace lumora {
namespace {

constexpr qint64 kTimestamp = 1700000000;
// MD5 of "demo1234" and the default password salt, computed outside the program.
const QByteArray kDemoDigest = "9d9be3f66d5b2dd32e666284ed00c791";

// Names and values are parallel lists matched by index; query and signBase are the exact bytes
// expected back.
struct QueryCase {
  const char* name;
  QString path;
  QByteArray client;
  QByteArray signKind;
  QByteArray secret;
  QByteArrayList names;
  QByteArrayList values;
  QByteArray query;  // without the signature pair
  QByteArray signBase;
  QByteArray signature;  // computed outside the program
};

// The builder adds client (when given), format=xml, timestamp and ver=4, leaves out empty values
// such as memo, and sorts by raw bytes, so Z comes before a and a before ab. Values are
// form-encoded: a space becomes +, and & and = become %26 and %3D. The sign base percent-encodes
// the path and the '?', '=' and '&' joining the pairs, keeps each value's own encoding, and ends
// in %26 plus the secret only when a secret is given.
TEST(BuildPlatformQuery, ByteForByte) {
  const QueryCase cases[] = {
      {"sign-in: prefix sorts first, secret closes the base",
       QStringLiteral("/es/login"),
       "40",
       "signpass",
       kDemoDigest,
       {"username", "password2", "clientver"},
       {"dealer@example.com", "Habc", "1.09"},
       "client=40&clientver=1.09&format=xml&password2=Habc&timestamp=1700000000&username=dealer%40example."
       "com&ver=4",
       "%2Fes%2Flogin%3Fclient%3D40%26clientver%3D1.09%26format%3Dxml%26password2%3DHabc%26timestamp%"
       "3D1700000000"
       "%26username%3Ddealer%40example.com%26ver%3D4%26" +
           kDemoDigest,
       "1566bb41976a2825ba896b72d8b6baaf"},
      {"sign: empty value left out, blank, & and =, byte order, base ends with the last pair",
       QStringLiteral("/kd/product_type"),
       "40",
       "sign",
       QByteArray(),
       {"ab", "a", "Z", "memo"},
       {"p&q=r", "x y", "1", ""},
       "Z=1&a=x+y&ab=p%26q%3Dr&client=40&format=xml&timestamp=1700000000&ver=4",
       "%2Fkd%2Fproduct_type%3FZ%3D1%26a%3Dx+y%26ab%3Dp%26q%3Dr%26client%3D40%26format%3Dxml"
       "%26timestamp%3D1700000000%26ver%3D4",
       "eb2ac5125ef11d1e9bbbae85e261e460"},
      {"no client, UTF-8 value",
       QStringLiteral("/es/reg"),
       QByteArray(),
       "sign",
       QByteArray(),
       {"name"},
       {QString::fromUtf8("张").toUtf8()},
       "format=xml&name=%E5%BC%A0&timestamp=1700000000&ver=4",
       "%2Fes%2Freg%3Fformat%3Dxml%26name%3D%E5%BC%A0%26timestamp%3D1700000000%26ver%3D4",
       "ca4f68971f7f40bbcc5fe759839114cc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TPlatformQuery q =
        BuildPlatformQuery(c.path, c.client, c.signKind, c.secret, c.names, c.values, kTimestamp);
    EXPECT_EQ(q.SignBase, c.signBase);
    EXPECT_EQ(q.Signature, c.signature);
    // The sent query is the unsigned query followed by the pair named by signKind, so the
    // signature is not part of its own sign base.
    EXPECT_EQ(q.Query, c.query + '&' + c.signKind + '=' + c.signature);
  }
}

// Two names with one value must throw Exception with this message rather than build a query from
// the shorter list.
TEST(BuildPlatformQuery, UnequalListsAreRefused) {
  try {
    BuildPlatformQuery(QStringLiteral("/es/login"), "40", "sign", {}, {"a", "b"}, {"1"}, kTimestamp);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("number of names does not match number of values."));
  }
}

TEST(PasswordDigests, UseTheAgreedSalts) {
  EXPECT_EQ(PasswordDigest("demo1234"), kDemoDigest);
  EXPECT_EQ(PayPasswordDigest("demo1234"), QByteArray("3504fdca124dfa81d460c9c25c1af7e1"));
}

// The transform is checked by reversing it with Unpack6 and DesDecryptHex, not against stored
// bytes. Its output is H followed by lowercase hex in whole 16-digit groups, it never contains the
// password, and an empty password gives an empty result.
TEST(PasswordTransform, ThePlatformCanReadItBack) {
  const QByteArray passwords[] = {"demo1234", "a", "sixteen-bytes-pw",
                                  WideToSys(QString::fromUtf8("密码123"))};
  for (const QByteArray& password : passwords) {
    SCOPED_TRACE(password.toStdString());
    const QByteArray transform = PasswordTransform(password);
    ASSERT_TRUE(transform.startsWith('H'));
    const QByteArray hex = transform.mid(1);
    EXPECT_EQ(hex.size() % 16, 0);
    EXPECT_EQ(hex, hex.toLower());
    EXPECT_FALSE(transform.contains(password));
    EXPECT_EQ(Unpack6(DesDecryptHex(hex, "Hk3z!")), password);
  }
  EXPECT_TRUE(PasswordTransform(QByteArray()).isEmpty());
}

struct CheckCase {
  const char* name;
  QString password;
  bool ok;
};

// Length is counted in system code page bytes, where each Chinese character is two bytes. So two
// Chinese characters and a letter make 2+2+1 = 5 and fail the 6-to-16 range. The three-argument
// overload puts the caller's field name into the message.
TEST(CheckLoginPassword, CountsSystemCodePageBytes) {
  const CheckCase cases[] = {
      {"6 bytes", QStringLiteral("abcdef"), true},
      {"16 bytes", QStringLiteral("abcdefghijklmnop"), true},
      {"5 bytes", QStringLiteral("abcde"), false},
      {"17 bytes", QStringLiteral("abcdefghijklmnopq"), false},
      {"three Chinese characters are 6 bytes", QString::fromUtf8("密码好"), true},
      {"two Chinese and one ASCII are 5 bytes", QString::fromUtf8("密码a"), false},
      {"nine Chinese characters are 18 bytes", QString::fromUtf8("一二三四五六七八九"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString message;
    EXPECT_EQ(CheckLoginPassword(c.password, message), c.ok);
    EXPECT_EQ(
        message,
        c.ok ? QString() : QString::fromUtf8("您输入的【登录密码】长度不符合规定（6～16位），请重新输入！"));
  }
  QString message;
  EXPECT_FALSE(CheckLoginPassword(QStringLiteral("abc"), QString::fromUtf8("新密码"), message));
  EXPECT_EQ(message, QString::fromUtf8("您输入的【新密码】长度不符合规定（6～16位），请重新输入！"));
}

TEST(CheckPayPassword, EightToSixteenBytes) {
  const CheckCase cases[] = {
      {"8 bytes", QStringLiteral("abcdefgh"), true},
      {"16 bytes", QStringLiteral("abcdefghijklmnop"), true},
      {"7 bytes", QStringLiteral("abcdefg"), false},
      {"17 bytes", QStringLiteral("abcdefghijklmnopq"), false},
      {"four Chinese characters are 8 bytes", QString::fromUtf8("一二三四"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString message;
    EXPECT_EQ(CheckPayPassword(c.password, message), c.ok);
    EXPECT_EQ(
        message,
        c.ok ? QString() : QString::fromUtf8("您输入的【交易密码】长度不符合规定（8～16位），请重新输入！"));
  }
}

TEST(CheckAccount, WantsAnEmailAddress) {
  QString message;
  EXPECT_TRUE(CheckAccount(QStringLiteral("dealer@example.com"), message));
  EXPECT_TRUE(message.isEmpty());
  const QString bad[] = {QStringLiteral("13800138000"), QStringLiteral("dealer@example"), QString()};
  for (const QString& account : bad) {
    SCOPED_TRACE(account.toStdString());
    EXPECT_FALSE(CheckAccount(account, message));
    EXPECT_TRUE(message.startsWith(QString::fromUtf8("您输入的账号不正确，请重新输入，格式如: ")));
    EXPECT_TRUE(message.endsWith(QString::fromUtf8("！")));
  }
}

// A clock whose readings the test sets.
class TFixedTime final : public TTimeSource {
 public:
  qint64 UtcMs() const override { return utcMs; }
  quint32 TickMs() const override { return tick; }
  // Wall-clock milliseconds since the epoch, next to a 32-bit millisecond tick that tests may wrap
  // on purpose.
  qint64 utcMs = 0;
  quint32 tick = 0;
};

// The serial is local time down to three-digit milliseconds, then v and the user id, so 45 ms is
// written as 045 in 20240305070809045v10086.
TEST(RequestSerial, LocalTimeToTheMillisecondAndTheUserId) {
  TFixedTime time;
  time.utcMs = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 45)).toMSecsSinceEpoch();  // local time
  const TServerClock clock(time, true);
  EXPECT_EQ(RequestSerial(clock, "10086"), QByteArray("20240305070809045v10086"));
  time.utcMs = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)).toMSecsSinceEpoch();
  EXPECT_EQ(RequestSerial(clock, "7"), QByteArray("20241231235959999v7"));
}

// With the local clock chosen, Timestamp is 1700000000999 ms cut to whole seconds, 1700000000, and
// the server time changes neither it nor Now.
TEST(ServerClock, LocalClockIgnoresTheServerTime) {
  TFixedTime time;
  time.utcMs = 1700000000999;
  TServerClock clock(time, true);
  clock.SetServerTime(1600000000000);
  time.tick += 5000;
  EXPECT_EQ(clock.Timestamp(), 1700000000);
  EXPECT_EQ(clock.Now().toMSecsSinceEpoch(), 1700000000999);
  // The server's own reading stays available to whoever asks for it.
  EXPECT_EQ(clock.ServerClockMs(), 1600000005000);
}

// Before SetServerTime the server reading is 0 and Timestamp uses local time. After it, elapsed
// time is the unsigned tick difference: 0xFFFFFF00 to 0x100 is 256 + 256 = 512 ms. The jump in
// utcMs is ignored, and 1000 more ticks move Timestamp by one second.
TEST(ServerClock, ServerTimeAdvancesWithTheTicks) {
  TFixedTime time;
  time.utcMs = 1700000000000;
  time.tick = 0xFFFFFF00u;
  TServerClock clock(time, false);
  EXPECT_EQ(clock.ServerClockMs(), 0);
  EXPECT_EQ(clock.Timestamp(), 1700000000);  // not set yet: the local clock
  clock.SetServerTime(1600000000000);
  time.tick = 0x100u;  // wrapped: 512 ms later
  time.utcMs += 999999;
  EXPECT_EQ(clock.ServerClockMs(), 1600000000512);
  EXPECT_EQ(clock.Timestamp(), 1600000000);
  time.tick += 1000;
  EXPECT_EQ(clock.Timestamp(), 1600000001);
}

}  // namespace
}  // namespace lumora
