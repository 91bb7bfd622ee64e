/*
 * Checks TDateTime, a double counting days since 1899-12-30 with the time of day as its fraction,
 * and the functions around it. They encode and decode calendar fields, parse digit groups from
 * text, and format as yyyy-MM-dd hh:mm:ss. They also convert to and from Unix milliseconds and
 * QDateTime, and shift between UTC and the zone set through TZ. Make wraps EncodeDateTime and
 * records a test failure if the fields are rejected.
 */
#include "common/text/datetime.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>

using namespace lumora;

namespace {

TDateTime Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  // Starts at -1, so a failed call that writes nothing still differs from every valid result
  // checked.
  TDateTime v = -1;
  EXPECT_TRUE(EncodeDateTime(y, mo, d, h, mi, s, ms, v));
  return v;
}

TEST(DateTime, DaysSince18991230) {
  EXPECT_DOUBLE_EQ(Make(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(Make(1899, 12, 31), 1.0);
  EXPECT_DOUBLE_EQ(Make(1970, 1, 1), 25569.0);
  // 2000-01-01 is 36526 days after the base day, and noon adds 0.5.
  EXPECT_DOUBLE_EQ(Make(2000, 1, 1, 12), 36526.5);
  EXPECT_DOUBLE_EQ(Make(2024, 2, 29, 6), 45351.25);
  // Before the base day the whole part counts back while the fraction counts forward.
  EXPECT_DOUBLE_EQ(Make(1899, 12, 29, 6), -1.25);
  int y, mo, d, h, mi, s, ms;
  ASSERT_TRUE(DecodeDateTime(-1.25, y, mo, d, h, mi, s, ms));
  EXPECT_EQ(QDate(y, mo, d), QDate(1899, 12, 29));
  EXPECT_EQ(h, 6);
}

TEST(ParseDateTime, DigitGroupsInOrder) {
  struct Case {
    const char* name;
    const char* text;
    bool ok;
    const char* formatted;
  };
  // Any non-digits separate the groups, and the first six are year, month, day, hour, minute and
  // second. Missing time groups become 0, fewer than three groups fail, and later groups are
  // ignored.
  const Case cases[] = {
      {"full", "2024-02-29 13:05:09", true, "2024-02-29 13:05:09"},
      {"any separators", "2024/1/5 7.8", true, "2024-01-05 07:08:00"},
      {"date only", "2023-12-31", true, "2023-12-31 00:00:00"},
      {"only the first six groups count", "2024-01-15T10:20:30.123Z", true, "2024-01-15 10:20:30"},
      {"two groups", "2024-01", false, ""},
      {"no digits", "today", false, ""},
      {"not a leap year", "2023-02-29", false, ""},
      {"month 13", "2024-13-01", false, ""},
      {"hour 24", "2024-01-15 24:00:00", false, ""},
      {"second 60", "2024-01-15 23:59:60", false, ""},
      {"year 0", "0-1-1", false, ""},
      {"huge year", "99999999999999999999-1-1", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDateTime v = -1;
    EXPECT_EQ(ParseDateTime(QString::fromLatin1(c.text), v), c.ok);
    // A failed parse leaves 0, which formats as empty text.
    EXPECT_EQ(FormatDateTimeText(v), QString::fromLatin1(c.formatted));
    if (!c.ok) {
      EXPECT_EQ(v, 0.0);
    }
    TDateTime bytesValue = -1;
    // The byte-string overload must give the same value as the Qt-string one.
    EXPECT_EQ(ParseDateTime(QByteArray(c.text), bytesValue), c.ok);
    EXPECT_EQ(bytesValue, v);
  }
}

TEST(FormatDateTimeText, SmallValuesAndRounding) {
  EXPECT_EQ(FormatDateTimeText(0.0), QString());
  // Anything below 1.0 formats as empty text.
  EXPECT_EQ(FormatDateTimeText(0.999), QString());
  EXPECT_EQ(FormatDateTimeText(-5.0), QString());
  EXPECT_EQ(FormatDateTimeText(1.0), QStringLiteral("1899-12-31 00:00:00"));
  // Seconds are cut, not rounded up into the next day.
  EXPECT_EQ(FormatDateTimeText(Make(2024, 12, 31, 23, 59, 59, 999)), QStringLiteral("2024-12-31 23:59:59"));
  // A value a hair below a whole second still shows that second.
  EXPECT_EQ(FormatDateTimeText(Make(2024, 1, 1, 10, 0, 1) - 1e-11), QStringLiteral("2024-01-01 10:00:01"));
  // Values too large for a calendar date also give empty text.
  EXPECT_EQ(FormatDateTimeText(1e300), QString());
}

TEST(UnixMs, BothWays) {
  EXPECT_EQ(DateTimeToUnixMs(25569.0), 0);
  // 25569 is 1970-01-01, so 25570.5 is one and a half days on: 86,400,000 + 43,200,000 ms.
  EXPECT_EQ(DateTimeToUnixMs(25570.5), 86'400'000 + 43'200'000);
  EXPECT_DOUBLE_EQ(UnixMsToDateTime(86'400'000), 25570.0);
  // The round trips include a negative value and the last second of 9999-12-31.
  for (const qint64 ms : {1'700'000'000'123LL, -1'000LL, 0LL, 253'402'300'799'000LL}) {
    SCOPED_TRACE(ms);
    EXPECT_EQ(DateTimeToUnixMs(UnixMsToDateTime(ms)), ms);
  }
  // Before 1899-12-30 as well.
  const qint64 expected = QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC).toMSecsSinceEpoch();
  EXPECT_EQ(DateTimeToUnixMs(-1.25), expected);
  EXPECT_DOUBLE_EQ(UnixMsToDateTime(expected), -1.25);
}

TEST(DateTime, NowUtcIsTheSystemClockInUtc) {
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  const qint64 now = DateTimeToUnixMs(NowUtc());
  const qint64 after = QDateTime::currentMSecsSinceEpoch();
  // One millisecond of slack allows for rounding in the day fraction.
  EXPECT_GE(now, before - 1);
  EXPECT_LE(now, after + 1);
}

class TimeZoneTest : public testing::Test {
 protected:
  void SetZone(const char* zone) {
    qputenv("TZ", zone);
    // tzset makes the C library read TZ again.
    tzset();
  }
  void TearDown() override {
    if (old_.isNull())
      qunsetenv("TZ");
    else
      qputenv("TZ", old_);
    tzset();
  }

 private:
  // Captured when the fixture is built, before any SetZone call; a null value means TZ was unset.
  QByteArray old_ = qgetenv("TZ");
};

TEST_F(TimeZoneTest, StandardOffsetWithoutDaylightSaving) {
  struct Case {
    const char* zone;
    double hours;
  };
  // New York keeps daylight saving for half the year; the standard offset stays -5 whatever
  // the season.
  const Case cases[] = {{"Asia/Shanghai", 8}, {"America/New_York", -5}, {"UTC", 0}, {"Asia/Kolkata", 5.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    SetZone(c.zone);
    // The test is skipped when the zone's data is not installed, rather than checking the wrong
    // zone.
    if (QTimeZone::systemTimeZoneId() != QByteArray(c.zone)) GTEST_SKIP() << "zone data missing";
    // One date in January and one in July, so that both seasons must give the standard offset.
    for (const TDateTime utc : {Make(2024, 1, 15, 12), Make(2024, 7, 15, 12)}) {
      EXPECT_NEAR(UtcToLocal(utc) - utc, c.hours / 24, 1e-9);
      // LocalToUtc must undo UtcToLocal.
      EXPECT_NEAR(LocalToUtc(UtcToLocal(utc)), utc, 1e-9);
    }
  }
}

TEST(DateTime, QDateTimeBothWays) {
  const TDateTime v = Make(2024, 3, 1, 8, 9, 10, 11);
  const QDateTime utc = ToQDateTime(v, Qt::UTC);
  EXPECT_EQ(utc, QDateTime(QDate(2024, 3, 1), QTime(8, 9, 10, 11), Qt::UTC));
  // Without a time spec, the result is local time with the same clock fields.
  EXPECT_EQ(ToQDateTime(v).timeSpec(), Qt::LocalTime);
  EXPECT_EQ(ToQDateTime(v).time(), QTime(8, 9, 10, 11));
  EXPECT_DOUBLE_EQ(FromQDateTime(utc), v);
  EXPECT_FALSE(ToQDateTime(1e300).isValid());
  // Huge values and NaN give an invalid QDateTime.
  EXPECT_FALSE(ToQDateTime(std::numeric_limits<double>::quiet_NaN()).isValid());
  // An invalid QDateTime converts to 0.
  EXPECT_EQ(FromQDateTime(QDateTime()), 0.0);
}

}  // namespace
