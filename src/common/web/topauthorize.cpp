/*
 * Runs the TOP container authorisation of an app key through a TContainerTransport. Authorize asks
 * the container without following redirects. A redirect, or a body already carrying top_session=,
 * goes straight to Finish; otherwise the page's agreementsign is posted back, and a missing
 * redirect after that means a second verification page, whose link is stored in the state.
 * AfterVerification must then be called with that same state: it reports success to the container
 * and posts the agreement again. Finish parses top_session and the base64 top_parameters from the
 * redirect and, when a secret is set, checks through the seller check that the session belongs to
 * a shop.
 */
#include "common/web/topauthorize.h"

#include <QUrl>
#include <limits>

#include "common/base/exception.h"
#include "common/crypto/base64.h"
#include "common/http/winhttpsession.h"
#include "common/settings/settings.h"
#include "common/text/url.h"
#include "common/top/toprefresh.h"

namespace lumora {

const QString TopAuthNoAgreementSign = QStringLiteral("API授权失败：没有找到agreementsign！");
const QString TopAuthFailed = QStringLiteral("API授权失败！");
const QString TopAuthUnexpectedPrefix = QStringLiteral("API授权失败：非预期的重定向：");
const QString TopAuthNoShop = QStringLiteral("该帐号没有开店！");

namespace {

class THttpContainerTransport : public TContainerTransport {
 public:
  // The session is shared, so it stays alive as long as the transport does.
  explicit THttpContainerTransport(std::shared_ptr<TWinHttpSession> http) : http_(std::move(http)) {}
  QString GetNoRedirect(const QString& url, const QString& referrer, QString& location) override {
    return http_->GetTextNoRedirect(url, referrer, location);
  }
  QString Get(const QString& url, const QString& referrer) override { return http_->GetText(url, referrer); }
  QString PostFormNoRedirect(const QString& url, const QString& referrer, QString& location,
                             const QByteArray& body) override {
    return http_->PostFormNoRedirect(url, referrer, location, {}, body);
  }

 private:
  std::shared_ptr<TWinHttpSession> http_;
};

// UTF-8, then percent-encoded keeping "*._-".
QByteArray Encoded(const QString& value) { return UrlEncode(value.toUtf8(), "*._-"); }

// The text behind "name=" where name stands as a whole field name (at the start, or after a
// character that cannot be part of a name), up to the next "&" or the end; null when absent.
QString FieldValue(const QString& text, const QString& name) {
  // A hit must start a field name. In "xtop_session=1&top_session=2" the first hit follows "x" and
  // is skipped, giving "2"; a hit after "?", "&" or "#" counts. The value is returned undecoded.
  const QString key = name + u'=';
  qsizetype from = 0;
  while ((from = text.indexOf(key, from)) >= 0) {
    const bool boundary =
        from == 0 || !(text[from - 1].isLetterOrNumber() || text[from - 1] == u'_' || text[from - 1] == u'-');
    if (boundary) {
      const qsizetype start = from + key.size();
      const qsizetype end = text.indexOf(u'&', start);
      return text.mid(start, end < 0 ? -1 : end - start);
    }
    from += key.size();
  }
  return {};
}

// Characters kept in a session or refresh token; with CutAt, "abc%26x" gives "abc".
bool SessionChar(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' ||
         c == u'-';
}

bool Base64Char(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'+' ||
         c == u'/' || c == u'=';
}

// Keeps only the leading run of characters that keep accepts; text starting with any other
// character gives empty.
QString CutAt(const QString& text, bool (*keep)(QChar)) {
  qsizetype end = 0;
  while (end < text.size() && keep(text[end])) ++end;
  return text.left(end);
}

// A lifetime of top_parameters: a decimal number of seconds, 1 .. 2^31 - 1.
qint64 Lifetime(const QString& name, const QString& value, bool present) {
  bool ok = false;
  const qint64 seconds = value.toLongLong(&ok);
  // A missing or non-numeric value throws the generic message. "0" or "2147483648" throws the
  // range message, while "7200" returns 7200.
  if (!present || !ok) throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(value));
  if (seconds < 1 || seconds > std::numeric_limits<qint32>::max())
    throw Exception(QStringLiteral("API授权失败：%1超出范围：%2").arg(name, value));
  return seconds;
}

}  // namespace

TTopAuthorizeHosts ProgramTopAuthorizeHosts() {
  const TSettings settings = ProgramSettings();
  TTopAuthorizeHosts hosts;
  hosts.ContainerUrl = settings.ReadString(TSetting::TOPAuthContainerURL);
  while (hosts.ContainerUrl.endsWith(u'/')) hosts.ContainerUrl.chop(1);
  hosts.VerifyHost = settings.ReadString(TSetting::TaobaoVerifyHost);
  return hosts;
}

std::unique_ptr<TContainerTransport> HttpContainerTransport(std::shared_ptr<TWinHttpSession> http) {
  return std::make_unique<THttpContainerTransport>(std::move(http));
}

bool TopSellerCheck(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                    QString& nick) {
  TTOPError error;
  // Without a refresh token: a fresh session that does not work is no reason to renew it.
  return GetSellerNick(appKey, secret, session, {}, nullptr, error, nick) && !nick.isEmpty();
}

QString FindAgreementSign(const QString& page) {
  // Single quotes are tried first, then double. The text must read exactly name=, quote,
  // agreementsign, quote, one space, value=, quote.
  for (const QChar quote : {u'\'', u'"'}) {
    const QString pattern = QStringLiteral("name=%1agreementsign%1 value=%1").arg(quote);
    const qsizetype at = page.indexOf(pattern);
    if (at < 0) continue;
    const qsizetype start = at + pattern.size();
    const qsizetype end = page.indexOf(quote, start);
    // A pattern whose value is never closed falls through to the other quote style.
    if (end >= 0) return page.mid(start, end - start);
  }
  return {};
}

QString FindSecondVerifyUrl(const QString& page, const QString& verifyHost) {
  if (verifyHost.isEmpty()) return {};
  // The "//" prefix lets QUrl read a bare "host" or "host:port" as an authority.
  const QUrl wanted(QStringLiteral("//") + verifyHost);
  if (!wanted.isValid() || wanted.host().isEmpty()) return {};
  for (const QString& scheme : {QStringLiteral("http"), QStringLiteral("https")}) {
    for (const QChar quote : {u'\'', u'"'}) {
      const QString pattern = quote + scheme + QStringLiteral("://") + verifyHost;
      qsizetype from = 0;
      while ((from = page.indexOf(pattern, from, Qt::CaseInsensitive)) >= 0) {
        const qsizetype start = from + 1;
        const qsizetype end = page.indexOf(quote, start);
        if (end < 0) break;
        const QString link = page.mid(start, end - start);
        const QUrl url(link, QUrl::StrictMode);
        // Ports default to the scheme's own on both sides, so setting "host:8443" accepts only
        // links with an explicit 8443.
        const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
        if (url.isValid() && url.scheme() == scheme && url.userInfo().isEmpty() &&
            url.host().compare(wanted.host(), Qt::CaseInsensitive) == 0 &&
            url.port(defaultPort) == wanted.port(defaultPort))
          return link;
        // The search resumes at the closing quote, which can itself open the next match.
        from = end;
      }
    }
  }
  return {};
}

bool ReadTopRedirect(const QString& text, TTaobaoAPIParam& param) {
  const QString session = CutAt(FieldValue(text, QStringLiteral("top_session")), SessionChar);
  // No top_session means false; a present session with bad lifetimes throws instead.
  if (session.isEmpty()) return false;
  QString encoded = FieldValue(text, QStringLiteral("top_parameters"));
  // top_parameters is percent-decoded only when it contains "%", then cut to base64 characters and
  // decoded into a query text of its own.
  if (encoded.contains(u'%')) encoded = QString::fromLatin1(UrlDecode(encoded.toLatin1()));
  const QString decoded = QString::fromUtf8(Base64Decode(CutAt(encoded, Base64Char).toLatin1()));
  QString refreshToken, expiresIn, reExpiresIn;
  bool hasExpires = false, hasReExpires = false;
  // In that text, pairs without "=" are skipped; the first expires_in and re_expires_in count, and
  // for refresh_token the first one with a non-empty cut value counts.
  for (const QString& pair : decoded.split(u'&')) {
    const qsizetype equals = pair.indexOf(u'=');
    if (equals < 0) continue;
    const QStringView name = QStringView(pair).left(equals);
    const QString value = pair.mid(equals + 1);
    if (name == u"refresh_token" && refreshToken.isEmpty()) refreshToken = CutAt(value, SessionChar);
    if (name == u"expires_in" && !hasExpires) {
      expiresIn = value;
      hasExpires = true;
    }
    if (name == u"re_expires_in" && !hasReExpires) {
      reExpiresIn = value;
      hasReExpires = true;
    }
  }
  // Both lifetimes are checked before param is written, so a throw leaves param untouched. A
  // missing refresh token is accepted and stays empty.
  const qint64 expires = Lifetime(QStringLiteral("expires_in"), expiresIn, hasExpires);
  const qint64 reExpires = Lifetime(QStringLiteral("re_expires_in"), reExpiresIn, hasReExpires);
  param.Session = session.toLatin1();
  param.RefreshToken = refreshToken.toLatin1();
  param.ExpiresIn = expires;
  param.ReExpiresIn = reExpires;
  return true;
}

TTopAuthorizer::TTopAuthorizer(TContainerTransport& transport, TTopAuthorizeHosts hosts, QByteArray appKey,
                               QByteArray secret, TSellerCheck sellerCheck)
    : transport_(transport),
      hosts_(std::move(hosts)),
      appKey_(std::move(appKey)),
      secret_(std::move(secret)),
      sellerCheck_(std::move(sellerCheck)) {}

QString TTopAuthorizer::ContainerPath(const QString& path) const { return hosts_.ContainerUrl + path; }

QString TTopAuthorizer::FirstUrl() const {
  return ContainerPath(QStringLiteral("/container?appkey=")) +
         QString::fromLatin1(Encoded(QString::fromUtf8(appKey_)));
}

QByteArray TTopAuthorizer::AgreementBody(const QString& sign) const {
  return "appkey=" + Encoded(QString::fromUtf8(appKey_)) + "&agreement=true&agreementsign=" + Encoded(sign);
}

bool TTopAuthorizer::Finish(const QString& redirect, TTopAuthorizeState& state) {
  // An empty redirect gives the generic failure; text without a usable top_session gives the
  // unexpected-redirect message followed by the text itself.
  if (redirect.isEmpty()) {
    state.Message = TopAuthFailed;
    return false;
  }
  TTaobaoAPIParam param;
  if (!ReadTopRedirect(redirect, param)) {
    state.Message = TopAuthUnexpectedPrefix + redirect;
    return false;
  }
  // The seller check runs only when a secret is set; without one, SellerNick keeps its earlier
  // value.
  if (!secret_.isEmpty()) {
    QString nick;
    if (!sellerCheck_ || !sellerCheck_(appKey_, secret_, param.Session, nick) || nick.isEmpty()) {
      state.Message = TopAuthNoShop;
      return false;
    }
    state.SellerNick = nick;
  }
  // Param is stored only after every check has passed.
  state.Param = param;
  return true;
}

bool TTopAuthorizer::Authorize(TTopAuthorizeState& state) {
  // Only VerifyUrl and Message are cleared; AgreementSign, Param and SellerNick keep earlier
  // values until overwritten.
  state.VerifyUrl.clear();
  state.Message.clear();
  try {
    const QString firstUrl = FirstUrl();
    QString location;
    const QString body = transport_.GetNoRedirect(firstUrl, {}, location);
    QString redirect = location;
    // With no Location header, the body decides: containing top_session= it is treated as the
    // redirect, otherwise as the agreement page. An empty body with no location reaches Finish as
    // a failure.
    if (location.isEmpty() && !body.isEmpty()) {
      if (body.contains(QLatin1String("top_session="))) {
        redirect = body;
      } else {
        // Stored in the state because AfterVerification posts it again.
        state.AgreementSign = FindAgreementSign(body);
        if (state.AgreementSign.isEmpty()) {
          state.Message = TopAuthNoAgreementSign;
          return false;
        }
        const QString reply =
            transport_.PostFormNoRedirect(ContainerPath(QStringLiteral("/container")), firstUrl, redirect,
                                          AgreementBody(state.AgreementSign));
        // No redirect after the agreement means a second verification is required. A found
        // VerifyUrl with an empty message tells the caller to show that page; an empty VerifyUrl
        // reports failure.
        if (redirect.isEmpty()) {
          state.VerifyUrl = FindSecondVerifyUrl(reply, hosts_.VerifyHost);
          if (state.VerifyUrl.isEmpty()) state.Message = TopAuthFailed;
          return false;
        }
      }
    }
    return Finish(redirect, state);
  } catch (const Exception& e) {
    // Exceptions, including Lifetime's range errors thrown inside Finish, become the message, and
    // VerifyUrl is cleared so a failed call never asks for verification.
    state.VerifyUrl.clear();
    state.Message = e.Message();
  } catch (const std::exception& e) {
    state.VerifyUrl.clear();
    state.Message = QString::fromLocal8Bit(e.what());
  }
  return false;
}

bool TTopAuthorizer::AfterVerification(TTopAuthorizeState& state) {
  state.Message.clear();
  try {
    // Needs the AgreementSign and VerifyUrl left by an Authorize that stopped at verification. The
    // success page is fetched with the verification page as referrer, and its body is ignored.
    transport_.Get(ContainerPath(QStringLiteral("/second_verify_mid.html?type=success")), state.VerifyUrl);
    QString redirect;
    // The agreement is posted again with FirstUrl as referrer; only the Location header matters,
    // and it goes to Finish.
    transport_.PostFormNoRedirect(ContainerPath(QStringLiteral("/container")), FirstUrl(), redirect,
                                  AgreementBody(state.AgreementSign));
    return Finish(redirect, state);
  } catch (const Exception& e) {
    state.Message = e.Message();
  } catch (const std::exception& e) {
    state.Message = QString::fromLocal8Bit(e.what());
  }
  return false;
}

}  // namespace lumora
