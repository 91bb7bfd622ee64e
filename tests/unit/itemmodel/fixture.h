#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <ostream>

#include "support/testmain.h"

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << '"' << bytes.toStdString() << '"'; }

namespace lumora::test {

// A TOP reply from tests/unit/itemmodel/data, decoded as the transport decodes replies.
inline QString ItemFixture(const char* name) {
  QFile f(SourceDir() + QStringLiteral("/tests/unit/itemmodel/data/") + QLatin1StringView(name));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

}  // namespace lumora::test
