#pragma once

// The one place where text changes its encoding. Byte text is in the system code page
// (GBK, code page 936) unless a caller says UTF-8; UTF-16 text is QString.

#include <QByteArray>
#include <QString>

namespace lumora {

constexpr int CP_SYSTEM = 0;  // "the system code page" in calls that take a code page
constexpr int CP_GBK = 936;
constexpr int CP_UTF8 = 65001;

// Converts bytes of the given code page to UTF-16. 0 is the system code page; an unknown
// code page (-1, what CharsetToCodePage gives for a name it does not know) gives an empty
// text, and a code page without a converter here is read as the system code page. Invalid
// bytes become U+FFFD or "?" as the converter decides; the conversion never fails.
QString ToWide(const QByteArray& bytes, int codePage);
QString ToWide(const char* bytes, qsizetype length, int codePage);
QString Utf8ToWide(const QByteArray& bytes);

// Each UTF-16 code unit on its own (surrogate halves become two three-byte sequences).
QByteArray WideToUtf8(const QString& text);

// System code page <-> UTF-16. Characters without a mapping become "?".
QString SysToWide(const QByteArray& bytes);
QByteArray WideToSys(const QString& text);

// UTF-16 to bytes of another code page (characters without a mapping become "?");
// an unknown code page gives an empty result.
QByteArray FromWide(const QString& text, int codePage);

// The iconv name of a Windows code page, or an empty name when there is none.
QByteArray IconvNameOfCodePage(int codePage);

}  // namespace lumora
