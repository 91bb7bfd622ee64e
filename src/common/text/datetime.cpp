/*
 * Converts the program's day-count date-time to and from calendar fields, text, Unix milliseconds
 * and QDateTime. Arithmetic never touches the stored value directly: ToLinear maps it onto one
 * straight day line and FromLinear maps the result back. Days are counted as Qt Julian day numbers
 * relative to day 0, so QDate supplies the calendar rules; parsing and FromQDateTime end in
 * EncodeDateTime, while formatting and ToQDateTime start from DecodeDateTime.
 */
#include "common/text/datetime.h"

#include <QTimeZone>
#include <cmath>
#include <limits>

namespace lumora {

namespace {

// Qt Julian day number of day 0 (1899-12-30); subtracting it turns a QDate into a day count.
constexpr qint64 kJulianDay18991230 = 2415019;

// Days on one straight line (-0.75 is 1899-12-29 06:00), which is what arithmetic needs.
double ToLinear(TDateTime v) {
  if (v >= 0) return v;
  // Before day 0 the whole part counts back and the fraction forward: -1.25 gives whole -1, then
  // -1 + (-1 - -1.25) = -0.75.
  const double whole = std::trunc(v);
  return whole + (whole - v);
}
TDateTime FromLinear(double l) {
  if (l >= 0) return l;
  // Inverse of ToLinear: -0.75 has floor -1 and fraction 0.25, giving -1 - 0.25 = -1.25; a whole
  // negative day such as -2.0 stays as it is.
  const double whole = std::floor(l);
  const double frac = l - whole;
  return frac == 0 ? whole : whole - frac;
}

constexpr char16_t CodeOf(QChar c) { return c.unicode(); }
constexpr char16_t CodeOf(char c) { return static_cast<unsigned char>(c); }

template <class View>
bool ParseIn(View text, TDateTime& value) {
  value = 0;
  int fields[6] = {0, 0, 0, 0, 0, 0};
  int count = 0;
  bool inGroup = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = CodeOf(text[i]);
    if (c >= '0' && c <= '9') {
      if (!inGroup) {
        if (count == 6) break;
        ++count;
        inGroup = true;
      }
      int& f = fields[count - 1];
      // Anything that large is no date field; keep it large so that the check refuses it.
      f = f > 100000 ? f : f * 10 + (c - '0');
    } else {
      inGroup = false;
    }
  }
  // Example: "2024-03-05 7:8" gives the fields 2024, 3, 5, 7, 8, 0.
  if (count < 3) return false;
  return EncodeDateTime(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], 0, value);
}

}  // namespace

bool EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                    TDateTime& value) {
  value = 0;
  if (year < 1 || year > 9999) return false;
  const QDate date(year, month, day);
  if (!date.isValid() || !QTime::isValid(hour, minute, second, msec)) return false;
  const qint64 days = date.toJulianDay() - kJulianDay18991230;
  // Milliseconds since midnight in 64 bits; 1900-01-01 12:00 gives 2 days and 43,200,000 ms, so
  // the value is 2.5.
  const qint64 ms = ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
  value = FromLinear(double(days) + double(ms) / double(kMsPerDay));
  return true;
}

bool DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec) {
  year = month = day = hour = minute = second = msec = 0;
  // Years 1 to 9999 lie well inside this; the check keeps llround defined.
  if (!std::isfinite(value) || std::abs(value) > 3.0e6) return false;
  // Rounds to the nearest millisecond, so a fraction a hair below midnight becomes the next day.
  const qint64 total = std::llround(ToLinear(value) * double(kMsPerDay));
  qint64 days = total / kMsPerDay;
  qint64 ms = total % kMsPerDay;
  // Division truncates toward zero, and this makes it floor division: linear -0.75 gives total
  // -64,800,000, corrected to day -1 and 21,600,000 ms (06:00).
  if (ms < 0) {
    ms += kMsPerDay;
    --days;
  }
  const QDate date = QDate::fromJulianDay(kJulianDay18991230 + days);
  if (!date.isValid() || date.year() < 1 || date.year() > 9999) return false;
  year = date.year();
  month = date.month();
  day = date.day();
  hour = int(ms / 3'600'000);
  minute = int(ms / 60'000 % 60);
  second = int(ms / 1000 % 60);
  msec = int(ms % 1000);
  return true;
}

bool ParseDateTime(QStringView text, TDateTime& value) { return ParseIn(text, value); }
bool ParseDateTime(QByteArrayView text, TDateTime& value) { return ParseIn(text, value); }

QString FormatDateTimeText(TDateTime value) {
  int y, mo, d, h, mi, s, ms;
  if (!(value >= 1) || !DecodeDateTime(value, y, mo, d, h, mi, s, ms)) return {};
  return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
}

TDateTime NowUtc() { return UnixMsToDateTime(QDateTime::currentMSecsSinceEpoch()); }

int StandardUtcOffsetSeconds() {
  return QTimeZone::systemTimeZone().standardTimeOffset(QDateTime::currentDateTimeUtc());
}

TDateTime UtcToLocal(TDateTime value) {
  // Shifting on the linear scale keeps results right across day 0; an offset of 28,800 s adds a
  // third of a day.
  return FromLinear(ToLinear(value) + StandardUtcOffsetSeconds() / 86400.0);
}

TDateTime LocalToUtc(TDateTime value) {
  return FromLinear(ToLinear(value) - StandardUtcOffsetSeconds() / 86400.0);
}

qint64 DateTimeToUnixMs(TDateTime value) {
  const double ms = (ToLinear(value) - kUnixEpochDays) * double(kMsPerDay);
  // NaN gives 0; the clamps sit just inside the qint64 range so llround stays defined. Example:
  // 25569.5 gives 43,200,000.
  if (std::isnan(ms)) return 0;
  if (ms >= 9.2e18) return std::numeric_limits<qint64>::max();
  if (ms <= -9.2e18) return std::numeric_limits<qint64>::min();
  return std::llround(ms);
}

TDateTime UnixMsToDateTime(qint64 ms) { return FromLinear(kUnixEpochDays + double(ms) / double(kMsPerDay)); }

QDateTime ToQDateTime(TDateTime value, Qt::TimeSpec zone) {
  int y, mo, d, h, mi, s, ms;
  if (!DecodeDateTime(value, y, mo, d, h, mi, s, ms)) return {};
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), zone);
}

TDateTime FromQDateTime(const QDateTime& dt) {
  if (!dt.isValid()) return 0;
  const QDate date = dt.date();
  const QTime time = dt.time();
  TDateTime v = 0;
  // The result is ignored: on failure, such as a year above 9999, EncodeDateTime has already set v
  // to 0.
  EncodeDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(),
                 time.msec(), v);
  return v;
}

}  // namespace lumora
