#pragma once

// Reading values out of the XML replies of the platform and of TOP, and out of web pages, by
// literal tag search: the text between the first opening tag (from "from" on, inside "upTo")
// and the closing tag behind it. Tags are compared exactly (letter case matters); nothing is
// decoded (no entities, no CDATA). Positions are 1-based as in common/text/strings.h.
//
//   if (TagText(reply, "<status>", "</status>") == u"1") ...
//   qint64 id = TagInt64Def(reply, "<num_iid>", "</num_iid>");

#include <QAnyStringView>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace lumora {

// The value as a part of text (no copy): text must outlive it. A null view when not found.
// An empty open tag starts the value at "from"; an empty close tag runs it to "upTo". The
// closing tag is searched inside "upTo" as well, so a value never leaves the given range.
QStringView TagTextView(QStringView text, QAnyStringView open, QAnyStringView close, qsizetype from = 1,
                        qsizetype upTo = 0);
QByteArrayView TagTextView(QByteArrayView text, QByteArrayView open, QByteArrayView close, qsizetype from = 1,
                           qsizetype upTo = 0);

// The value, empty when not found.
QString TagText(QStringView text, QAnyStringView open, QAnyStringView close, qsizetype from = 1,
                qsizetype upTo = 0);
QByteArray TagText(QByteArrayView text, QByteArrayView open, QByteArrayView close, qsizetype from = 1,
                   qsizetype upTo = 0);

// The value without the characters of code 32 and below at both ends.
QString TagTextTrim(QStringView text, QAnyStringView open, QAnyStringView close, qsizetype from = 1,
                    qsizetype upTo = 0);
QByteArray TagTextTrim(QByteArrayView text, QByteArrayView open, QByteArrayView close, qsizetype from = 1,
                       qsizetype upTo = 0);

// The trimmed value parsed as ParseInt / ParseInt64 / ParseFloat do; false and value 0 when
// the tag is missing or its value is not wholly a number.
bool TagInt(QStringView text, QAnyStringView open, QAnyStringView close, int& value, qsizetype from = 1,
            qsizetype upTo = 0);
bool TagInt(QByteArrayView text, QByteArrayView open, QByteArrayView close, int& value, qsizetype from = 1,
            qsizetype upTo = 0);
bool TagInt64(QStringView text, QAnyStringView open, QAnyStringView close, qint64& value, qsizetype from = 1,
              qsizetype upTo = 0);
bool TagInt64(QByteArrayView text, QByteArrayView open, QByteArrayView close, qint64& value,
              qsizetype from = 1, qsizetype upTo = 0);
bool TagFloat(QStringView text, QAnyStringView open, QAnyStringView close, double& value, qsizetype from = 1,
              qsizetype upTo = 0);
bool TagFloat(QByteArrayView text, QByteArrayView open, QByteArrayView close, double& value,
              qsizetype from = 1, qsizetype upTo = 0);

// The same parses, 0 when there is no number.
int TagIntDef(QStringView text, QAnyStringView open, QAnyStringView close, qsizetype from = 1,
              qsizetype upTo = 0);
int TagIntDef(QByteArrayView text, QByteArrayView open, QByteArrayView close, qsizetype from = 1,
              qsizetype upTo = 0);
qint64 TagInt64Def(QStringView text, QAnyStringView open, QAnyStringView close, qsizetype from = 1,
                   qsizetype upTo = 0);
qint64 TagInt64Def(QByteArrayView text, QByteArrayView open, QByteArrayView close, qsizetype from = 1,
                   qsizetype upTo = 0);
double TagFloatDef(QStringView text, QAnyStringView open, QAnyStringView close, qsizetype from = 1,
                   qsizetype upTo = 0);
double TagFloatDef(QByteArrayView text, QByteArrayView open, QByteArrayView close, qsizetype from = 1,
                   qsizetype upTo = 0);

// The text behind the first open (inside from .. upTo; an empty open starts at from) up to,
// not including, the first character that is one of stopChars, searched up to upTo. When no
// stop character is found the value runs to the end of the text only if upTo is the end of
// the text and toEndIfMissing is set; otherwise it is empty. Used with the stop character "<"
// to read a value whose closing tag is not trusted.
QString TextUntil(QStringView text, QAnyStringView open, QAnyStringView stopChars, bool toEndIfMissing,
                  qsizetype from = 1, qsizetype upTo = 0);
QByteArray TextUntil(QByteArrayView text, QByteArrayView open, QByteArrayView stopChars, bool toEndIfMissing,
                     qsizetype from = 1, qsizetype upTo = 0);
QString TextUntilTrim(QStringView text, QAnyStringView open, QAnyStringView stopChars, bool toEndIfMissing,
                      qsizetype from = 1, qsizetype upTo = 0);
QByteArray TextUntilTrim(QByteArrayView text, QByteArrayView open, QByteArrayView stopChars,
                         bool toEndIfMissing, qsizetype from = 1, qsizetype upTo = 0);
// The trimmed value as a 32-bit integer; false and value 0 when it is not one.
bool TextUntilInt(QStringView text, QAnyStringView open, QAnyStringView stopChars, bool toEndIfMissing,
                  int& value, qsizetype from = 1, qsizetype upTo = 0);
bool TextUntilInt(QByteArrayView text, QByteArrayView open, QByteArrayView stopChars, bool toEndIfMissing,
                  int& value, qsizetype from = 1, qsizetype upTo = 0);

}  // namespace lumora
