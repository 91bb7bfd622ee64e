// TOP's replies and the container's pages: the error readers (XML and JSON), the session
// refresh reply, the container's redirect, the agreement page, the verification link and the
// authorisation manager. Any text must read without fault; a redirect made of a session,
// a refresh token and two lifetimes reads back as those.

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "common/base/exception.h"
#include "common/crypto/base64.h"
#include "common/text/url.h"
#include "common/top/topcall.h"
#include "common/top/toprefresh.h"
#include "common/web/authmanager.h"
#include "common/web/taobaoapiparam.h"
#include "common/web/topauthorize.h"
#include "fuzzcheck.h"

using namespace lumora;
using lumora::fuzz::Require;

namespace {

// Only ASCII digits, letters, "_" and "-" pass; the test builds its sessions and tokens from these
// alone and demands the same of what ReadTopRedirect returns.
bool SessionChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
}

// Every other byte is dropped, so the result may be empty.
QByteArray SessionChars(QByteArray text) {
  text.removeIf([](char c) { return !SessionChar(c); });
  return text;
}

// Every reader is run over the same text; most results are discarded, and only an accepted
// redirect and a found verification link are checked.
void ReadAny(const QString& text, const QString& host) {
  (void)ParseTOPError(text);
  (void)ParseTOPJsonError(text);
  // TOPErrorMessage is only reached for text that IsTOPErrorReply accepts, so ParseTOPErrorReply
  // sees only text that is taken for an error reply.
  if (IsTOPErrorReply(text)) (void)TOPErrorMessage(ParseTOPErrorReply(text));
  TTOPSessionParam refreshed;
  (void)ParseTOPRefreshReply(text, refreshed);

  TTaobaoAPIParam param;
  try {
    // An accepted redirect must carry a non-empty session, session and token made only of session
    // characters, and both lifetimes within 1 to the largest qint32.
    if (ReadTopRedirect(text, param)) {
      Require(!param.Session.isEmpty(), "a redirect that reads has a session");
      for (const char c : QByteArray(param.Session + param.RefreshToken))
        Require(SessionChar(c), "only session characters");
      for (const qint64 lifetime : {param.ExpiresIn, param.ReExpiresIn})
        Require(lifetime >= 1 && lifetime <= std::numeric_limits<qint32>::max(), "lifetimes in range");
    }
  } catch (const Exception&) {
    // A lifetime that is missing or out of range: the authorisation fails with its message.
  }

  (void)FindAgreementSign(text);
  // A non-empty link must parse in strict mode, be http or https, and lie on the given host.
  const QString link = FindSecondVerifyUrl(text, host);
  if (!link.isEmpty()) {
    const QUrl url(link, QUrl::StrictMode);
    Require(url.scheme() == u"http" || url.scheme() == u"https", "a verification link is http or https");
    // Parsing "//" + host as a URL takes the host through the same parsing as the link's host, so
    // both are compared in parsed form, ignoring case.
    Require(url.host().compare(QUrl(u"//" + host).host(), Qt::CaseInsensitive) == 0,
            "a verification link is on the verification host");
  }
  (void)ReadAuthManagerPage(text);
  (void)ReadTbToken(text);
}

}  // namespace

// The round-trip values come first (session, token, two lifetimes, whether to URL-encode, a host)
// and the rest of the input is the free text for ReadAny.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const QByteArray session = SessionChars(fuzz::Bytes(in.ConsumeRandomLengthString(24)));
  const QByteArray token = SessionChars(fuzz::Bytes(in.ConsumeRandomLengthString(24)));
  // Lifetimes are drawn from 1 to the largest qint32, the range ReadAny demands of an accepted
  // redirect, so the built redirect stays within what reading accepts.
  const qint64 expires = in.ConsumeIntegralInRange<qint64>(1, std::numeric_limits<qint32>::max());
  const qint64 reExpires = in.ConsumeIntegralInRange<qint64>(1, std::numeric_limits<qint32>::max());
  const bool urlEncoded = in.ConsumeBool();
  const QString host = fuzz::Text(in.ConsumeRandomLengthString(16));
  const QString text = fuzz::Text(in.ConsumeRemainingBytesAsString());

  // An empty host is replaced by a fixed name so FindSecondVerifyUrl always has a host to match.
  ReadAny(text, host.isEmpty() ? QStringLiteral("verify.test") : host);

  // With no session left after filtering, the round trip is skipped, since a redirect that reads
  // must have a session.
  if (session.isEmpty()) return 0;
  // Lifetimes 3600 and 7200 with token "ab", for example, give
  // "expires_in=3600&re_expires_in=7200&refresh_token=ab" before Base64.
  const QByteArray parameters = Base64Encode("expires_in=" + QByteArray::number(expires) + "&re_expires_in=" +
                                             QByteArray::number(reExpires) + "&refresh_token=" + token);
  // Half the cases URL-encode the Base64 text with no extra kept characters, so both raw and
  // escaped top_parameters are read; session and sign follow it.
  const QByteArray redirect = "http://container.test/callback?top_appkey=12&top_parameters=" +
                              (urlEncoded ? UrlEncode(parameters, "") : parameters) +
                              "&top_session=" + session + "&top_sign=x%3D";
  TTaobaoAPIParam param;
  // The redirect must read, and session, token and both lifetimes must come back exactly as they
  // were put in.
  Require(ReadTopRedirect(QString::fromLatin1(redirect), param), "a redirect with a session reads");
  Require(param.Session == session && param.RefreshToken == token, "the session and token read back");
  Require(param.ExpiresIn == expires && param.ReExpiresIn == reExpires, "the lifetimes read back");
  return 0;
}
