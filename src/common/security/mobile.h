#pragma once

// The mobile numbers the platform sends its codes to: the carrier table that makes a number
// valid, the fixed-line area codes, and how the client keeps a bound number.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace lumora {

// The carrier of an 11-digit mobile number by its first three digits ("联通", "电信",
// "移动"); empty when the text is no such number.
QString MobileCarrier(QStringView number);
// A valid mobile number: 11 digits whose first three name a carrier.
bool IsValidMobile(QStringView number);

// The name ("省 市") of a fixed-line area code given without its leading "0": the four
// two-digit codes of the cities under the state, then the three-digit codes. Empty when
// unknown.
QString AreaName(QStringView code);

// What a typed phone number is, only to move the focus on: a mobile number gets its carrier;
// a fixed line ("0" and 11 or 12 digits) gets "电信" when its area code is known; anything
// else nothing.
QString PhoneCarrier(QStringView number);

// The account has a bound mobile number when the user record's Mobile has 11 characters.
bool HasBoundMobile(const QByteArray& mobile);
// How the client keeps a number it has just bound: the first five characters, "****" and the
// last two.
QByteArray MaskMobile(const QByteArray& number);
// What the user record holds after an unbinding.
inline constexpr char kUnboundMobile[] = "0";

}  // namespace lumora
