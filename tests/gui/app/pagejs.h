#pragma once

// Reading and driving a hosted page from a browser test: a script's value, an element's
// text, a click.

#include <QString>
#include <QVariant>
#include <QWebEnginePage>
#include <memory>
#include <optional>

#include "gui/app/waitfor.h"

namespace lumora::test {

// The value of a script in the page, as text; a null text when no answer came.
inline QString Js(QWebEnginePage* page, const QString& script) {
  auto answer = std::make_shared<std::optional<QString>>();
  page->runJavaScript(script, [answer](const QVariant& value) { *answer = value.toString(); });
  WaitFor([&] { return answer->has_value(); }, 10000);
  return answer->value_or(QString());
}

inline QString Text(QWebEnginePage* page, const char* id) {
  return Js(page,
            QStringLiteral("(function(){var e=document.getElementById('%1');return e?e.textContent:null;})()")
                .arg(QString::fromLatin1(id)));
}

inline bool WaitText(QWebEnginePage* page, const char* id, const QString& expected, int ms = 15000) {
  return WaitFor([&] { return Text(page, id) == expected; }, ms);
}

inline void Click(QWebEnginePage* page, const char* id) {
  Js(page, QStringLiteral("document.getElementById('%1').click();").arg(QString::fromLatin1(id)));
}

}  // namespace lumora::test
