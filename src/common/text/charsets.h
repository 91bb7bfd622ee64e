#pragma once

// Character-set names (as web pages and mail headers give them) and Windows code pages.

#include <QAnyStringView>
#include <QByteArray>

namespace lumora {

// The Windows code page of a character-set name ("utf-8" -> 65001, "GBK" -> 936), ASCII
// letters compared without case; -1 when the name is unknown.
int CharsetToCodePage(QAnyStringView name);

// The usual name of a code page ("gb2312" for 936), empty when there is none.
QByteArray CodePageToCharset(int codePage);

}  // namespace lumora
