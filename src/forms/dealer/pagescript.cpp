/*
 * Builds platform page addresses and the scripts run in hosted pages, and tells apart the
 * documents a page shows, so that late script answers can be dropped. PageDocument attaches a
 * TDocumentCounter to a page the first time it is asked. CallPageFunction reads that count before
 * running its script and compares it again when the answer arrives.
 */
#include "forms/dealer/pagescript.h"

#include <QDateTime>
#include <QPointer>
#include <QVariantMap>
#include <QWebEnginePage>

#include "common/platform/accountstate.h"
#include "common/platform/platformclient.h"
#include "common/platform/userinfo.h"

namespace lumora {

namespace {

// Watches one page's main-frame address; a child of the page.
class TDocumentCounter : public QObject {
 public:
  // The count starts at zero when the counter is first attached, taking the page's address at that
  // moment as its base; a change of fragment alone, such as "#do=close", never moves it.
  explicit TDocumentCounter(QWebEnginePage* page) : QObject(page), base_(Base(page->url())) {
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
      const QUrl base = Base(url);
      if (base == base_) return;
      base_ = base;
      ++count_;
    });
  }
  quint64 Count() const { return count_; }

 private:
  static QUrl Base(const QUrl& url) { return url.adjusted(QUrl::RemoveFragment); }
  QUrl base_;
  quint64 count_ = 0;
};

// One counter per page: later calls find the direct child created by the first call, so every
// caller sees the same count.
TDocumentCounter* CounterOf(QWebEnginePage* page) {
  auto* counter = page->findChild<TDocumentCounter*>(QString(), Qt::FindDirectChildrenOnly);
  return counter ? counter : new TDocumentCounter(page);
}

}  // namespace

QString JsString(const QString& text) {
  QString out;
  out.reserve(text.size() + 2);
  out += u'"';
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    switch (c.unicode()) {
      case u'\\':
        out += QLatin1String("\\\\");
        break;
      case u'"':
        out += QLatin1String("\\\"");
        break;
      case u'\r':
        out += QLatin1String("\\r");
        break;
      case u'\n':
        out += QLatin1String("\\n");
        break;
      case 0x2028:
        out += QLatin1String("\\u2028");
        break;
      case 0x2029:
        out += QLatin1String("\\u2029");
        break;
      case u'/':
        // Only a slash right after "<" is escaped: "</script>" becomes "<\/script>", while "a/b"
        // stays as it is.
        out += i > 0 && text[i - 1] == u'<' ? QStringLiteral("\\/") : QStringLiteral("/");
        break;
      default:
        out += c;
    }
  }
  out += u'"';
  return out;
}

QString PageAddress(const QString& host, const QString& path, const QByteArray& userName,
                    const QByteArray& passDigest, qint64 utcMs) {
  // toPercentEncoding leaves only unreserved characters as they are, so an "&" or "=" in the name
  // or digest cannot start another parameter.
  const auto encode = [](const QByteArray& value) { return QString::fromLatin1(value.toPercentEncoding()); };
  // A path with a query of its own ("/html/report.jsp?do=suggest") gets the account after it.
  const QString join = path.contains(u'?') ? QStringLiteral("&username=") : QStringLiteral("?username=");
  return QStringLiteral("http://") + host + path + join + encode(userName) + QStringLiteral("&pass=") +
         encode(passDigest) + QStringLiteral("&r=") + QString::number(utcMs);
}

QString PageAddress(const QString& path) {
  const TUserInfo& user = ProgramUser();
  return PageAddress(BestHost(), path, user.UserName, user.PassDigest, QDateTime::currentMSecsSinceEpoch());
}

bool RunPageScript(QWebEnginePage* page, const QString& script) {
  if (!page || page->url().isEmpty()) return false;
  // The wrapper swallows script errors, and true means only that the script was handed over, not
  // that it ran.
  page->runJavaScript(QStringLiteral("try{") + script + QStringLiteral("}catch(e){}"));
  return true;
}

void CallPageFunction(QWebEnginePage* page, const QString& name, TPageFunctionDone done) {
  if (!page) return;
  // Read before the script starts; when the answer comes, a different count means the page has
  // shown another document in between, and done is not called.
  const quint64 document = PageDocument(page);
  // The page's own function, looked up in its window; its value as text, an absent value as
  // an empty text.
  const QString script =
      QStringLiteral(
          "(function(){try{var f=window[%1];if(typeof f!=='function')return {ok:false};"
          "var r=f.call(window);return {ok:true,value:(r===undefined||r===null)?'':String(r)};}"
          "catch(e){return {ok:false};}})()")
          .arg(JsString(name));
  QPointer<QWebEnginePage> alive(page);
  page->runJavaScript(script, [alive, document, done = std::move(done)](const QVariant& result) {
    if (!alive || PageDocument(alive) != document) return;
    const QVariantMap map = result.toMap();
    done(map.value(QStringLiteral("ok")).toBool(), map.value(QStringLiteral("value")).toString());
  });
}

quint64 PageDocument(QWebEnginePage* page) { return page ? CounterOf(page)->Count() : 0; }

}  // namespace lumora
