// A new security card's serial: the first 12 capital hexadecimal digits of a GUID's text, or,
// when no GUID can be made, the server's day, hour and minute and six random capital letters.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include "common/security/safecard.h"

namespace lumora {
namespace {

const QDateTime kServerNow(QDate(2026, 12, 7), QTime(9, 5, 41));

TEST(CardSerial, TheFirstTwelveDigitsOfTheGuidOrTheServerTimeAndSixLetters) {
  struct TCase {
    const char* guid;
    const char* expected;  // a pattern
  };
  const TCase cases[] = {
      {"{3f2504e0-4f89-11d3-9a0c-0305e82c3301}", "^3F2504E04F89$"},
      {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", "^3F2504E04F89$"},
      {"{00000000-0000-0000-0000-000000000000}", "^070905[A-Z]{6}$"},  // no GUID was made
      {"", "^070905[A-Z]{6}$"},
      {"{3f2504e0-4f89}", "^070905[A-Z]{6}$"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.guid);
    const QByteArray serial = CardSerialFrom(QString::fromLatin1(c.guid), kServerNow);
    EXPECT_TRUE(
        QRegularExpression(QString::fromLatin1(c.expected)).match(QString::fromLatin1(serial)).hasMatch())
        << serial.constData();
  }
}

TEST(CardSerial, NewSerialsAreTwelveCapitalHexDigitsAndDiffer) {
  QSet<QByteArray> seen;
  for (int i = 0; i < 50; ++i) {
    const QByteArray serial = NewCardSerial();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9A-F]{12}$")).match(QString::fromLatin1(serial)).hasMatch())
        << serial.constData();
    seen.insert(serial);
  }
  EXPECT_EQ(seen.size(), 50);
}

}  // namespace
}  // namespace lumora
