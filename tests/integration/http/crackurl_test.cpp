/*
 * Checks CrackUrl, which splits an http or https URL into scheme, host, port, user name, password
 * and object name, and the message format of TWinHttpException. The accepted cases cover the
 * default ports 80 and 443, an upper-case scheme, a bracketed IPv6 host, credentials, dot segments
 * kept as written, a dropped fragment and a missing path that becomes "/". Every rejected input
 * must throw a TWinHttpException that names WinHttpCrackUrl.
 */
#include <gtest/gtest.h>

#include "common/http/winhttpsession.h"

namespace lumora {
namespace {

TEST(CrackUrl, SplitsHttpAndHttpsUrls) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    quint16 port;
    const char* user;
    const char* password;
    const char* object;
  } cases[] = {
      {"http://gw.example.com/router/rest?a=1&b=%2F", "http", "gw.example.com", 80, "", "",
       "/router/rest?a=1&b=%2F"},
      {"https://gw.example.com", "https", "gw.example.com", 443, "", "", "/"},
      {"HTTPS://Host.Example.com:8443/x", "https", "Host.Example.com", 8443, "", "", "/x"},
      {"http://127.0.0.1:8080/es/login?x=1", "http", "127.0.0.1", 8080, "", "", "/es/login?x=1"},
      {"http://bob:secret@h/p", "http", "h", 80, "bob", "secret", "/p"},
      {"http://[::1]:81/v6", "http", "::1", 81, "", "", "/v6"},
      {"http://h/a/../b/./c", "http", "h", 80, "", "", "/a/../b/./c"},
      {"http://h/item.htm?id=5#reviews", "http", "h", 80, "", "", "/item.htm?id=5"},
      {"http://h?q=1", "http", "h", 80, "", "", "/?q=1"},
  };
  for (const Case& c : cases) {
    // The URL is added to any failure message, so a failing case in the loop can be identified.
    SCOPED_TRACE(c.url);
    const TCrackedUrl parts = CrackUrl(QString::fromUtf8(c.url));
    EXPECT_EQ(parts.Scheme, QLatin1String(c.scheme));
    EXPECT_EQ(parts.Host, QLatin1String(c.host));
    EXPECT_EQ(parts.Port, c.port);
    EXPECT_EQ(parts.UserName, QLatin1String(c.user));
    EXPECT_EQ(parts.Password, QLatin1String(c.password));
    EXPECT_EQ(parts.ObjectName, QLatin1String(c.object));
  }
}

// The object name is returned as it was given, with no percent-encoding, so the blank and the
// Chinese characters come through unchanged.
TEST(CrackUrl, KeepsSpacesAndNonAsciiInTheObject) {
  const TCrackedUrl parts = CrackUrl(QStringLiteral("http://h/search?q=a b&w=中文"));
  EXPECT_EQ(parts.ObjectName, QStringLiteral("/search?q=a b&w=中文"));
}

// These inputs have no scheme, an unsupported scheme (ftp, mailto), no host, or a port above
// 65535. The only outcome counted as correct is a TWinHttpException. A normal return is recorded
// as "accepted".
TEST(CrackUrl, RefusesWhatItCannotParse) {
  for (const char* url : {"", "not a url", "www.example.com/no-scheme", "ftp://example.com/file", "http://",
                          "http://host:99999/", "mailto:someone@example.com"}) {
    SCOPED_TRACE(url);
    try {
      CrackUrl(QString::fromUtf8(url));
      ADD_FAILURE() << "accepted";
    } catch (const TWinHttpException& e) {
      EXPECT_EQ(e.ApiName(), QStringLiteral("WinHttpCrackUrl"));
      // The message starts with the API name, the same code that ErrorCode returns in parentheses,
      // and a colon, so the text form is used here.
      EXPECT_TRUE(e.Message().startsWith(QStringLiteral("WinHttpCrackUrl(") + QString::number(e.ErrorCode()) +
                                         QStringLiteral("): ")))
          << e.what();
    }
  }
}

// With a text, the message reads "Api(code): text". Without one it reads "Api error(code)."
// instead, and ClassName reports the exception type.
TEST(WinHttpException, MessageFormats) {
  const TWinHttpException withText(QStringLiteral("WinHttpConnect"), 7,
                                   QStringLiteral("Couldn't connect to server"));
  EXPECT_EQ(withText.Message(), QStringLiteral("WinHttpConnect(7): Couldn't connect to server"));
  EXPECT_EQ(withText.ErrorCode(), 7);
  EXPECT_STREQ(withText.ClassName(), "TWinHttpException");
  const TWinHttpException bare(QStringLiteral("WinHttpOpen"), 2);
  EXPECT_EQ(bare.Message(), QStringLiteral("WinHttpOpen error(2)."));
}

}  // namespace
}  // namespace lumora
