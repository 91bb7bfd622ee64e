/*
 * Scrapes the TOP container's authorisation manager pages by plain text search and carries out the
 * renewal before hosting. ReadAuthManagerPage splits a page into entries, and SpanNumber pulls
 * each entry's days, hours and minutes. FindAuthApp walks the pages through a fetch function it is
 * given, so the parsing runs the same with or without a network; ScanAuthManager and CancelAuthApp
 * supply that fetch and the cancel request over a signed-in TWinHttpSession.
 * RenewHostingAuthorization chains scan, the day comparison and the cancel. The cancel needs the
 * _tb_token_ from a freshly fetched manager page, so that fetch must come first.
 */
#include "common/web/authmanager.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>
#include <exception>

#include "common/base/report.h"
#include "common/http/winhttpsession.h"
#include "common/settings/settings.h"

namespace lumora {

namespace {

// The literal ends with the opening quote of data-id, so the application id starts right after it.
const QString kEntryStart = QStringLiteral("<li class=\"J_Authapp\" data-id=\"");
const QString kAppKeyLink = QStringLiteral("/container/transform?appkey=");

// The whole number behind the opening tag of the span of class cls, up to "</span>"; 0 when
// the entry has none.
int SpanNumber(QStringView entry, QStringView cls) {
  // The closing quote makes the class match whole: a search for "day" does not hit class="days",
  // and a span listing several classes is not found either.
  const QString open = QStringLiteral("<span class=\"") + cls + u'"';
  qsizetype at = entry.indexOf(open);
  if (at < 0) return 0;
  // The search for '>' starts after the class text, so any attributes that follow the class are
  // skipped.
  at = entry.indexOf(u'>', at + open.size());
  if (at < 0) return 0;
  const qsizetype end = entry.indexOf(QStringLiteral("</span>"), at + 1);
  if (end < 0) return 0;
  bool ok = false;
  // For example, " 12 " gives 12, while an empty or non-numeric text gives 0.
  const int value = entry.mid(at + 1, end - at - 1).trimmed().toInt(&ok);
  return ok ? value : 0;
}

// A tick count for the pages' cache breaker.
QString Tick() { return QString::number(QDateTime::currentMSecsSinceEpoch()); }

QString ManagerUrl(const QString& containerUrl) {
  return containerUrl + QStringLiteral("/container/authManager");
}

}  // namespace

// Each entry runs from just after its data-id quote to the next entry start or the page end, so a
// field found in it never comes from the following entry. A page without the marker gives an empty
// list.
QList<TTOPAuthApp> ReadAuthManagerPage(const QString& page) {
  QList<TTOPAuthApp> apps;
  qsizetype at = page.indexOf(kEntryStart);
  while (at >= 0) {
    const qsizetype idStart = at + kEntryStart.size();
    const qsizetype next = page.indexOf(kEntryStart, idStart);
    const QStringView entry = QStringView(page).mid(idStart, (next < 0 ? page.size() : next) - idStart);
    TTOPAuthApp app;
    const qsizetype quote = entry.indexOf(u'"');
    // Without a closing quote, the whole rest of the entry becomes the id.
    app.AppId = entry.left(quote < 0 ? entry.size() : quote).toLatin1();
    if (const qsizetype link = entry.indexOf(kAppKeyLink); link >= 0) {
      const QStringView rest = entry.mid(link + kAppKeyLink.size());
      qsizetype end = 0;
      while (end < rest.size() && rest[end] != u'"' && rest[end] != u'\'') ++end;
      app.AppKey = rest.left(end).toLatin1();
    }
    app.Days = SpanNumber(entry, u"day");
    app.Hours = SpanNumber(entry, u"hour");
    app.Minutes = SpanNumber(entry, u"minute");
    apps << app;
    // A next of -1 ends the loop after the last entry.
    at = next;
  }
  return apps;
}

QString ReadTbToken(const QString& page) {
  // The input's attributes in any order: find the tag that names the field, then its value.
  qsizetype at = 0;
  while ((at = page.indexOf(QStringLiteral("<input"), at)) >= 0) {
    const qsizetype end = page.indexOf(u'>', at);
    // An input tag that is never closed ends the search with an empty result.
    if (end < 0) return {};
    const QStringView tag = QStringView(page).mid(at, end - at);
    // Moving at past the tag keeps the loop from finding the same tag again.
    at = end;
    if (!tag.contains(QStringLiteral("name=\"_tb_token_\"")) &&
        !tag.contains(QStringLiteral("name='_tb_token_'")))
      continue;
    for (const QChar quote : {u'"', u'\''}) {
      const QString open = QStringLiteral("value=") + quote;
      const qsizetype value = tag.indexOf(open);
      if (value < 0) continue;
      const qsizetype close = tag.indexOf(quote, value + open.size());
      if (close < 0) continue;
      return tag.mid(value + open.size(), close - value - open.size()).toString();
    }
    // The first input named _tb_token_ decides the result: when it has no quoted value, the result
    // is empty and later inputs are not tried.
    return {};
  }
  return {};
}

bool AuthCancelSucceeded(const QString& reply) {
  // The lookahead rejects longer numbers: "state":1 and "state" : 1 match, but "state":10 and
  // "state":"1" do not.
  static const QRegularExpression state(QStringLiteral("\"state\"\\s*:\\s*1(?![0-9])"));
  return state.match(reply).hasMatch();
}

std::optional<TTOPAuthApp> FindAuthApp(const QByteArray& appId,
                                       const std::function<QString(int page)>& fetchPage) {
  // Pages are numbered from 1. The first matching entry wins, and an empty page ends the scan, so
  // no further pages are fetched.
  for (int page = 1; page <= AuthManagerMaxPages; ++page) {
    const QList<TTOPAuthApp> apps = ReadAuthManagerPage(fetchPage(page));
    if (apps.isEmpty()) break;
    for (const TTOPAuthApp& app : apps)
      if (app.AppId == appId) return app;
  }
  return std::nullopt;
}

std::optional<TTOPAuthApp> ScanAuthManager(TWinHttpSession& http, const QString& containerUrl,
                                           const QByteArray& appId) {
  const QString manager = ManagerUrl(containerUrl);
  // The lambda holds http and manager by reference. FindAuthApp calls it only during this call, so
  // both references stay valid.
  return FindAuthApp(appId, [&](int page) {
    // The t= tick makes every page URL differ, which breaks caches.
    return http.GetText(
        manager + QStringLiteral("?t=") + Tick() + QStringLiteral("&curPage=") + QString::number(page),
        manager);
  });
}

bool CancelAuthApp(TWinHttpSession& http, const QString& containerUrl, const QString& accountHost,
                   const QByteArray& appId) {
  const QString manager = ManagerUrl(containerUrl);
  // The token is read from a fresh GET of the manager page. That GET passes the account host's
  // session manager page as its second argument.
  const QString token =
      ReadTbToken(http.GetText(manager, accountHost + QStringLiteral("/apps/session_manager.htm")));
  // Without a token no cancel request is sent.
  if (token.isEmpty()) return false;
  const QString reply =
      http.GetText(manager + QStringLiteral("?action=cancel&appId=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(appId))) +
                       QStringLiteral("&_tb_token_=") + QString::fromLatin1(QUrl::toPercentEncoding(token)) +
                       QStringLiteral("&t=") + Tick(),
                   manager);
  return AuthCancelSucceeded(reply);
}

TAuthRenewal RenewHostingAuthorization(TWinHttpSession& http) {
  // The settings are read once, so the scan and the cancel use the same container URL and
  // application id.
  const TSettings settings = ProgramSettings();
  const QString container = settings.ReadString(TSetting::TOPAuthContainerURL);
  const QByteArray appId = settings.ReadString(TSetting::TOPAppId).toLatin1();
  try {
    const std::optional<TTOPAuthApp> app = ScanAuthManager(http, container, appId);
    if (!app) return TAuthRenewal::NotListed;
    // Only Days is compared. With HostingRenewDays at 15, an entry showing 14 days 23 hours is
    // cancelled, while 15 days 0 hours is kept.
    if (app->Days >= HostingRenewDays) return TAuthRenewal::KeptTerm;
    if (CancelAuthApp(http, container, settings.ReadString(TSetting::TaobaoAccountHost), appId))
      return TAuthRenewal::Cancelled;
    // A cancel that the reply does not confirm is logged and ends as Failed, just like an
    // exception.
    DebugOutput(QStringLiteral("authManager: the cancel of application %1 was not confirmed")
                    .arg(QString::fromLatin1(appId)));
  } catch (const std::exception& e) {
    // Only std::exception is caught here and turned into Failed; other exceptions pass through to
    // the caller.
    ReportException(QStringLiteral("authManager"), e);
  }
  return TAuthRenewal::Failed;
}

}  // namespace lumora
