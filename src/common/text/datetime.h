#pragma once

// The program's date-time value: days since 1899-12-30 00:00, the time of day as the fraction.
// Before that day the whole part counts backwards while the fraction still counts forwards
// (-1.25 is 1899-12-29 06:00). The value carries no time zone: whether it is UTC or local
// time is up to the caller.

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringView>

namespace lumora {

using TDateTime = double;

inline constexpr TDateTime kUnixEpochDays = 25569.0;  // 1970-01-01
inline constexpr qint64 kMsPerDay = 86'400'000;

// False when the fields do not make a valid date and time of day (years 1 to 9999).
bool EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                    TDateTime& value);
// The fields of a value, to the millisecond; false for values outside years 1 to 9999.
bool DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec);

// Collects up to six groups of decimal digits (year, month, day, hour, minute, second; the
// missing ones are 0), whatever separates them. False (and value 0) with fewer than three
// groups or when they do not make a valid date-time.
bool ParseDateTime(QStringView text, TDateTime& value);
bool ParseDateTime(QByteArrayView text, TDateTime& value);

// "yyyy-mm-dd hh:nn:ss" for values of 1 or more, an empty text for smaller ones.
QString FormatDateTimeText(TDateTime value);

// The system clock as UTC.
TDateTime NowUtc();
// Adds or subtracts the offset of the current time zone from UTC: the standard offset, with
// no daylight saving, whatever the date.
TDateTime UtcToLocal(TDateTime value);
TDateTime LocalToUtc(TDateTime value);
// The standard offset of the current time zone from UTC in seconds (east positive).
int StandardUtcOffsetSeconds();

qint64 DateTimeToUnixMs(TDateTime value);
TDateTime UnixMsToDateTime(qint64 ms);

// The rest of the program uses QDateTime: the value's fields are taken as a time in `zone`
// (Qt::LocalTime or Qt::UTC); an invalid QDateTime gives 0 and a value outside years 1 to
// 9999 an invalid QDateTime.
QDateTime ToQDateTime(TDateTime value, Qt::TimeSpec zone = Qt::LocalTime);
// The fields of dt as it shows them in its own time zone.
TDateTime FromQDateTime(const QDateTime& dt);

}  // namespace lumora
