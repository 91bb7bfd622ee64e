/*
 * Runs TWinHttpSession against a local test server whose routes are registered once for the suite.
 * They serve compressed, oversized, slow, redirecting, cookie-setting and echoing replies. The
 * echo routes store what they received in a shared capture under a mutex. The flaky routes count
 * attempts per key. Together these let tests check request bodies, headers and retry counts after
 * a call returns. A second group uses a keep-alive server that counts requests and connections, to
 * check how each thread keeps, reuses and drops its own connection.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArrayList>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/http/winhttpsession.h"
#include "testcompress.h"
#include "testserver.h"

namespace lumora {
namespace {

using test::Compress;
using test::TFraming;

// The User-Agent line the session must send by default, checked in SendsItsOwnHeadersOnly.
constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0)";
const QByteArray kGbkWord = "\xd6\xd0\xce\xc4";  // 中文
// The text that kGbkWord must decode to.
const QString kWord = QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87");

// httplib takes and returns std::string, so bodies built as QByteArray pass through here.
std::string Std(const QByteArray& bytes) { return bytes.toStdString(); }

// What the echo route saw last.
struct TSeen {
  // Values as httplib reports them; a header that was not sent reads as an empty string.
  std::string body;
  std::string contentType;
  std::string contentLength;
};

// Written by the echo handlers on server threads and read by the test thread through Captured(),
// so every access holds the mutex.
struct TCapture {
  std::mutex mutex;
  TSeen seen;
};

class SessionTest : public testing::Test {
 protected:
  // Builds the server and both shared records before any route is added. The handlers reach
  // capture_ and attempts_ through the statics, so these must exist before Start lets requests in.
  static void SetUpTestSuite() {
    server_ = new test::TTestServer();
    capture_ = new TCapture();
    attempts_ = new TAttempts();
    httplib::Server& routes = server_->Routes();
    // Replies that carry their own Content-Encoding use a binary type, so that the test
    // server does not compress them a second time.
    const auto encoded = [](const QByteArray& body, const char* encoding) {
      // Captures the body and encoding by value, so each route keeps its own bytes after the
      // helper returns.
      return [body, encoding](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", encoding);
        res.set_content(Std(body), "application/octet-stream");
      };
    };
    routes.Get("/gzip", encoded(Compress("gzip body", TFraming::Gzip), "gzip"));
    // The encoding header here is written in mixed case, and in the next route in upper case. Both
    // must still be inflated, so names are matched without regard to case.
    routes.Get("/deflate", encoded(Compress("deflate body", TFraming::Zlib), "Deflate"));
    routes.Get("/gzip-upper", encoded(Compress("upper body", TFraming::Gzip), "GZIP"));
    // The Content-Encoding says gzip, but the body cannot be inflated; GetText must then throw
    // TGzipException.
    routes.Get("/gzip-corrupt", encoded("\x1f\x8b\x08\x00garbage, not a deflate stream", "gzip"));
    // 8 MiB of zeros compressed at level 9 is small on the wire but inflates to eight times the 1
    // MiB limit used below. Only the decoded-size check can catch it.
    routes.Get("/bomb", encoded(Compress(QByteArray(8 * 1024 * 1024, '\0'), TFraming::Gzip, 9), "gzip"));
    routes.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      // 3 MiB sent with a Content-Length, so the size is known before any data is read.
      res.set_content(std::string(3 * 1024 * 1024, 'b'), "application/octet-stream");
    });
    routes.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
      // Chunked with no length. Each call writes a 64 KiB piece until the offset reaches 3 MiB,
      // which takes 48 pieces, so the size only shows by counting what is read.
      res.set_chunked_content_provider("application/octet-stream",
                                       [](size_t offset, httplib::DataSink& sink) {
                                         if (offset >= 3 * 1024 * 1024) {
                                           sink.done();
                                         } else {
                                           const std::string piece(64 * 1024, 'c');
                                           sink.write(piece.data(), piece.size());
                                         }
                                         return true;
                                       });
    });
    routes.Get("/text", [](const httplib::Request& req, httplib::Response& res) {
      // Echoes query parameter b as the body under the Content-Type named in ct, so a test can
      // pair any header with any bytes.
      res.set_content(req.get_param_value("b"), req.get_param_value("ct").c_str());
    });
    routes.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      // An error status that still carries a body, to show the session returns it rather than
      // throwing.
      res.status = 404;
      res.set_content("no such page", "application/octet-stream");
    });
    routes.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
      // Points to a relative path; the no-redirect calls must hand this value back unchanged.
      res.status = 302;
      res.set_header("Location", "/target");
      res.set_content("moved", "application/octet-stream");
    });
    routes.Get("/target", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("arrived", "application/octet-stream");
    });
    routes.Post("/redirect307", [](const httplib::Request&, httplib::Response& res) {
      // A 307 asks the client to repeat the POST, body included, at /echo.
      res.status = 307;
      res.set_header("Location", "/echo");
      res.set_content("again", "application/octet-stream");
    });
    routes.Get("/cookie/set", [](const httplib::Request& req, httplib::Response& res) {
      // Path=/ makes the cookie go back to /cookie/get.
      res.set_header("Set-Cookie", "k=" + req.get_param_value("v") + "; Path=/");
      res.set_content("set", "application/octet-stream");
    });
    routes.Get("/cookie/get", [](const httplib::Request& req, httplib::Response& res) {
      // Replies with the Cookie header the request carried, or an empty body when none was sent.
      res.set_content(req.get_header_value("Cookie"), "application/octet-stream");
    });
    // Reads the body raw: the test server would otherwise take a multipart body apart.
    routes.Post("/echo", [](const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& read) {
      std::string body;
      read([&body](const char* data, size_t size) {
        body.append(data, size);
        return true;
      });
      {
        const std::lock_guard lock(capture_->mutex);
        // The whole TSeen is replaced at once under the lock, so a reader never sees one request's
        // body with another's headers.
        capture_->seen = {body, req.get_header_value("Content-Type"), req.get_header_value("Content-Length")};
      }
      res.set_content(body, "application/octet-stream");
    });
    routes.Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
      std::string lines;
      // One "name: value\n" line per received header; the tests look for whole lines including the
      // newline.
      for (const auto& [name, value] : req.headers) lines += name + ": " + value + "\n";
      res.set_content(lines, "text/plain");
    });
    // Fails (a gzip reply cut short) until it has been asked `fail` times for `key`.
    routes.Get("/flaky", [](const httplib::Request& req, httplib::Response& res) {
      // The attempt is counted before answering, so failed attempts show up in Count as well.
      const int attempt = attempts_->Next(req.get_param_value("key"));
      res.set_header("Content-Encoding", "gzip");
      // Attempts 1 to fail get the gzip data with its last 8 bytes cut off. Gzip ends in an 8-byte
      // trailer, so the stream stops short and inflating fails. For example, fail=2 makes the
      // third request the first good one.
      if (attempt <= std::stoi(req.get_param_value("fail"))) {
        const QByteArray partial = Compress("attempt failed", TFraming::Gzip);
        res.set_content(Std(partial.left(partial.size() - 8)), "application/octet-stream");
      } else {
        res.set_content(Std(Compress("ok after retries", TFraming::Gzip)), "application/octet-stream");
      }
    });
    // Like /flaky for a POST; every attempt's body is captured as it arrived.
    routes.Post("/flaky-echo", [](const httplib::Request& req, httplib::Response& res) {
      {
        // Captured on every attempt before counting, so after a call returns the capture holds the
        // body of the last attempt.
        const std::lock_guard lock(capture_->mutex);
        capture_->seen = {req.body, req.get_header_value("Content-Type"),
                          req.get_header_value("Content-Length")};
      }
      const int attempt = attempts_->Next(req.get_param_value("key"));
      res.set_header("Content-Encoding", "gzip");
      // The reply is the received body gzipped, so a good attempt echoes exactly what was sent.
      const QByteArray reply = Compress(QByteArray::fromStdString(req.body), TFraming::Gzip);
      if (attempt <= std::stoi(req.get_param_value("fail")))
        res.set_content(Std(reply.left(reply.size() - 8)), "application/octet-stream");
      else
        res.set_content(Std(reply), "application/octet-stream");
    });
    routes.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      // 2500 ms is longer than the 1000 ms receive timeout set in FailuresNameTheStepThatFailed,
      // so the wait for headers times out.
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      res.set_content("late", "application/octet-stream");
    });
    routes.Get("/slow-body", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [](size_t offset, httplib::DataSink& sink) {
                                         // The first call sends 10 bytes, and the next waits 2500
                                         // ms before ending. Headers and part of the body arrive,
                                         // and then reading stalls past the timeout.
                                         if (offset == 0) {
                                           sink.write("first part", 10);
                                         } else {
                                           std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                                           sink.done();
                                         }
                                         return true;
                                       });
    });
    // Started only after every route is registered.
    server_->Start();
  }

  static void TearDownTestSuite() {
    // The server is deleted ahead of the records its routes write to.
    delete server_;
    delete capture_;
    delete attempts_;
  }

  static QString Url(const char* path) { return server_->Url(QString::fromLatin1(path)); }

  // Fills only the address, verb and DefaultHeaders from the cracked URL. Every other field keeps
  // the default of THttpRequestInfo, which individual tests then change.
  static THttpRequestInfo Request(const char* path, const char* verb = "GET") {
    const TCrackedUrl parts = CrackUrl(Url(path));
    THttpRequestInfo request;
    request.Scheme = parts.Scheme;
    request.Verb = QString::fromLatin1(verb);
    request.Host = parts.Host;
    request.Port = parts.Port;
    request.ObjectName = parts.ObjectName;
    request.Headers = DefaultHeaders;
    return request;
  }

  static TSeen Captured() {
    const std::lock_guard lock(capture_->mutex);
    // Returns a copy taken under the lock, so the caller's view cannot change as later requests
    // arrive.
    return capture_->seen;
  }

  // Per-key attempt counters shared by handler threads. Each case uses its own key, so counts from
  // other cases and tests never mix.
  struct TAttempts {
    std::mutex mutex;
    std::map<std::string, int> counts;
    int Next(const std::string& key) {
      const std::lock_guard lock(mutex);
      // operator[] starts an unseen key at 0, so the first attempt for a key returns 1.
      return ++counts[key];
    }
    int Count(const std::string& key) {
      const std::lock_guard lock(mutex);
      // Reading an unseen key also inserts it at 0 and returns 0.
      return counts[key];
    }
  };

  static test::TTestServer* server_;
  static TCapture* capture_;
  static TAttempts* attempts_;
};

// Left null here and created in SetUpTestSuite.
test::TTestServer* SessionTest::server_ = nullptr;
TCapture* SessionTest::capture_ = nullptr;
SessionTest::TAttempts* SessionTest::attempts_ = nullptr;

template <typename Call>
TWinHttpException CatchWinHttp(Call&& call) {
  try {
    call();
  } catch (const TWinHttpException& e) {
    return e;
  }
  ADD_FAILURE() << "no TWinHttpException";
  return TWinHttpException(QString(), 0);
}

TEST_F(SessionTest, InflatesGzipAndDeflateReplies) {
  TWinHttpSession session;
  struct Case {
    const char* path;
    const char* body;
  } cases[] = {
      {"/gzip", "gzip body"},
      {"/deflate", "deflate body"},
      {"/gzip-upper", "upper body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // GetBytes inflates by default, so the plain text comes back whichever framing and header case
    // was used.
    EXPECT_EQ(session.GetBytes(Url(c.path)), QByteArray(c.body));
  }
}

TEST_F(SessionTest, DecompressOffHandsBackTheBytesAsSent) {
  TWinHttpSession session;
  THttpRequestInfo request = Request("/gzip");
  request.Decompress = false;
  THttpResponseInfo info;
  // With Decompress off, the result equals the compressed bytes, while ContentEncoding still
  // reports what the server sent.
  EXPECT_EQ(session.Execute(request, nullptr, &info), Compress("gzip body", TFraming::Gzip));
  EXPECT_EQ(info.ContentEncoding, QByteArray("gzip"));
}

TEST_F(SessionTest, CorruptGzipRaisesGzipException) {
  TWinHttpSession session;
  try {
    session.GetText(Url("/gzip-corrupt"));
    ADD_FAILURE() << "no exception";
  } catch (const TGzipException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("invalid gzip stream."));
  }
}

TEST_F(SessionTest, RepliesBeyondTheLimitFailWithAClearMessage) {
  THttpSessionOptions options;
  // 1 MiB, which is below both the 3 MiB replies and the 8 MiB decoded bomb.
  options.MaxBodyBytes = 1024 * 1024;
  TWinHttpSession session(options);
  struct Case {
    const char* path;
    const char* what;
  } cases[] = {
      {"/bomb", "the decoded reply is larger than the limit of 1048576 bytes"},
      {"/big", "the reply is larger than the limit of 1048576 bytes"},          // announced length
      {"/big-chunked", "the reply is larger than the limit of 1048576 bytes"},  // counted while reading
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // All three cases must fail in the read step with code 63. The message names the limit in
    // bytes, 1048576, and says whether the reply or its decoded form crossed it.
    const TWinHttpException e = CatchWinHttp([&] { session.GetBytes(Url(c.path)); });
    EXPECT_EQ(e.ApiName(), QStringLiteral("WinHttpReadData"));
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("WinHttpReadData(63): "))) << e.what();
    EXPECT_TRUE(e.Message().contains(QLatin1String(c.what))) << e.what();
  }
  // The same replies pass under the default limit.
  TWinHttpSession roomy;
  // Under the default limit, the 8 MiB decoded body and the 3 MiB chunked body both come through
  // whole.
  EXPECT_EQ(roomy.GetBytes(Url("/bomb")), QByteArray(8 * 1024 * 1024, '\0'));
  EXPECT_EQ(roomy.GetBytes(Url("/big-chunked")).size(), 3 * 1024 * 1024);
}

TEST_F(SessionTest, DecodesTextByTheReplysCharset) {
  TWinHttpSession session;
  const QByteArray meta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">";
  const QByteArray xml = "<?xml version=\"1.0\" encoding=\"GBK\"?><a>";
  struct Case {
    const char* name;
    QByteArray contentType;
    QByteArray body;
    QString expected;
  } cases[] = {
      {"header charset", "text/html; charset=GBK", kGbkWord, kWord},
      {"header charset with a parameter behind it", "text/html; charset=GBK; q=1", kGbkWord, QString()},
      {"meta tag", "text/html", meta + kGbkWord, QString::fromLatin1(meta) + kWord},
      {"xml declaration", "text/xml", xml + kGbkWord, QString::fromLatin1(xml) + kWord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Header and body both travel in the query, percent-encoded so raw bytes, spaces and quotes
    // survive; /text sends them back as Content-Type and body.
    const QString url = Url("/text?ct=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(c.contentType))) +
                        QStringLiteral("&b=") + QString::fromLatin1(c.body.toPercentEncoding());
    EXPECT_EQ(session.GetText(url), c.expected);
  }
}

TEST_F(SessionTest, ErrorStatusBodiesAreReturned) {
  TWinHttpSession session;
  THttpResponseInfo info;
  // A 404 is not thrown: the body comes back, and StatusCode reports the status.
  EXPECT_EQ(session.ExecuteText(Request("/missing"), nullptr, &info), QStringLiteral("no such page"));
  EXPECT_EQ(info.StatusCode, 404);
  EXPECT_EQ(session.GetText(Url("/missing")), QStringLiteral("no such page"));
}

TEST_F(SessionTest, RedirectsAreFollowedUnlessSwitchedOff) {
  TWinHttpSession session;
  // Starts non-empty to show that a followed redirect clears the location.
  QString location = QStringLiteral("stale");
  THttpResponseInfo info;
  EXPECT_EQ(session.ExecuteText(Request("/redirect"), &location, &info), QStringLiteral("arrived"));
  EXPECT_EQ(location, QString());
  EXPECT_EQ(info.StatusCode, 200);

  // Each no-redirect form returns the 302's own body and reports the Location value as sent, still
  // relative.
  EXPECT_EQ(session.GetTextNoRedirect(Url("/redirect"), QString(), location), QStringLiteral("moved"));
  EXPECT_EQ(location, QStringLiteral("/target"));
  // Cleared between calls so each form must set the location itself.
  location.clear();
  EXPECT_EQ(session.GetBytesNoRedirect(Url("/redirect"), QString(), location), QByteArray("moved"));
  EXPECT_EQ(location, QStringLiteral("/target"));
  QBuffer stream;
  stream.open(QIODevice::WriteOnly);
  location.clear();
  session.GetToStreamNoRedirect(Url("/redirect"), &stream, location);
  EXPECT_EQ(stream.data(), QByteArray("moved"));
  EXPECT_EQ(location, QStringLiteral("/target"));
}

TEST_F(SessionTest, PostBodyIsSentAgainOnA307) {
  TWinHttpSession session;
  QByteArray tail("-stream part");
  QBuffer stream(&tail);
  stream.open(QIODevice::ReadOnly);
  // Left at its end, so the stream part would be missing unless it is rewound before each send.
  stream.seek(tail.size());  // the session rewinds it
  THttpRequestInfo request = Request("/redirect307", "POST");
  request.Body = "head";
  request.BodyStream = &stream;
  // "head" (4 bytes) plus "-stream part" (12 bytes) gives the 16 bytes checked below. The echo
  // only sees them if the body went out again after the 307.
  EXPECT_EQ(session.Execute(request), QByteArray("head-stream part"));
  EXPECT_EQ(Captured().body, "head-stream part");
  EXPECT_EQ(Captured().contentLength, "16");
}

TEST_F(SessionTest, CookiesStayInTheirSession) {
  TWinHttpSession first;
  TWinHttpSession second;
  // The cookie lands in the first session's store only; the second session has its own and sends
  // none.
  first.GetText(Url("/cookie/set?v=one"));
  EXPECT_EQ(first.GetText(Url("/cookie/get")), QStringLiteral("k=one"));
  EXPECT_EQ(second.GetText(Url("/cookie/get")), QString());

  // Cookies off: nothing sent, and a cookie set in reply is not kept.
  THttpRequestInfo noCookies = Request("/cookie/get");
  noCookies.Cookies = false;
  EXPECT_EQ(first.ExecuteText(noCookies), QString());
  THttpRequestInfo setWithoutCookies = Request("/cookie/set?v=two");
  setWithoutCookies.Cookies = false;
  // With cookies off, the k=two set here is dropped, so the session keeps sending k=one.
  first.ExecuteText(setWithoutCookies);
  EXPECT_EQ(first.GetText(Url("/cookie/get")), QStringLiteral("k=one"));
}

TEST_F(SessionTest, SendsItsOwnHeadersOnly) {
  TWinHttpSession session;
  // The second argument becomes the Referer header.
  const QString defaults = session.GetText(Url("/headers"), QStringLiteral("http://ref.example/page"));
  for (const char* line :
       {"Accept: */*", "Accept-Encoding: gzip,deflate", "Accept-Language: *", "Cache-Control: no-cache",
        "Pragma: no-cache", "Referer: http://ref.example/page"}) {
    // Each line must appear with its newline, so a value that only starts the same way would not
    // match.
    EXPECT_TRUE(defaults.contains(QLatin1String(line) + u'\n')) << line << "\n" << defaults.toStdString();
  }
  EXPECT_TRUE(defaults.contains(QStringLiteral("User-Agent: ") + QLatin1String(kUserAgent) + u'\n'));
  // Cache-Control must appear exactly once, not once from the default headers and again from
  // NoCache.
  EXPECT_EQ(defaults.count(QStringLiteral("Cache-Control:")), 1);
  // The connection is kept for the thread's next request.
  EXPECT_FALSE(defaults.contains(QStringLiteral("Connection:"), Qt::CaseInsensitive))
      << defaults.toStdString();

  // Without header lines and NoCache, only what HTTP itself needs goes out.
  THttpRequestInfo bare = Request("/headers");
  // Both sources of extra headers are switched off; the next checks show none of them, nor
  // Content-Type or Expect, is sent.
  bare.Headers.clear();
  bare.NoCache = false;
  const QString minimal = session.ExecuteText(bare);
  for (const char* name : {"Accept:", "Pragma:", "Cache-Control:", "Content-Type:", "Referer:", "Expect:"}) {
    EXPECT_FALSE(minimal.contains(QLatin1String(name))) << name << "\n" << minimal.toStdString();
  }
  // Host is still sent, with the loopback address and a port.
  EXPECT_TRUE(minimal.contains(QStringLiteral("Host: 127.0.0.1:")));
}

TEST_F(SessionTest, PostFormSendsTheFormContentType) {
  TWinHttpSession session;
  // The form body is sent as given and echoed back; the capture shows the form Content-Type that
  // PostForm adds.
  EXPECT_EQ(session.PostForm(Url("/echo"), QString(), QString(), "a=1&b=%E4"), QStringLiteral("a=1&b=%E4"));
  EXPECT_EQ(Captured().contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(session.PostText(Url("/echo"), QString(), QStringLiteral("text/xml; charset=utf-8"),
                             QByteArray("<x/>")),
            QStringLiteral("<x/>"));
  EXPECT_EQ(Captured().contentType, "text/xml; charset=utf-8");
  QString location;
  // On a plain 200 reply, the no-redirect form leaves the location empty.
  EXPECT_EQ(session.PostFormNoRedirect(Url("/echo"), QString(), location, QString(), "c=3"),
            QStringLiteral("c=3"));
  EXPECT_EQ(location, QString());
}

TEST_F(SessionTest, MultipartBodyArrivesByteForByte) {
  // A raw server with a fixed reply, so the exact request bytes can be read back afterwards.
  test::TRawServer raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  TWinHttpSession session;
  // The length 14 is given because the data holds a zero byte. The data also holds CRLF and two
  // dashes, like the start of a boundary line, so it must be passed through untouched.
  QByteArray picture("\xff\xd8\xff\xe0\0\x10JFIF\r\n--", 14);
  QBuffer pictureStream(&picture);
  pictureStream.open(QIODevice::ReadOnly);
  // Parallel lists matched by position: text field names with their values, then file field names,
  // file names, content types and streams.
  EXPECT_EQ(session.PostMultipart(raw.Url(QStringLiteral("/upload")), QString(), "utf-8",
                                  {"app_key", "title"}, {"12345", "\xe4\xb8\xad"}, {"img"}, {"a1b2.jpg"},
                                  {"image/jpeg"}, {&pictureStream}),
            QStringLiteral("ok"));

  const QByteArray request = raw.LastRequest();
  const QByteArray prefix = "\r\nContent-Type: multipart/form-data; charset=utf-8; boundary=";
  const qsizetype at = request.indexOf(prefix);
  ASSERT_GE(at, 0) << request.constData();
  // The boundary is taken as 38 characters. The next byte must be the CR that ends the header, so
  // the boundary has exactly that length.
  const QByteArray boundary = request.mid(at + prefix.size(), 38);
  EXPECT_EQ(request.at(at + prefix.size() + 38), '\r');
  // Each part opens with CRLF, two dashes and the boundary. Text fields carry Content-Type
  // text/plain, and the file part adds its filename and type. The body closes with the boundary
  // followed by two dashes and CRLF. The body thus starts with CRLF, not with the dashes.
  const QByteArray expected =
      "\r\n--" + boundary +
      "\r\nContent-Disposition: form-data; name=\"app_key\"\r\nContent-Type: text/plain\r\n\r\n"
      "12345"
      "\r\n--" +
      boundary +
      "\r\nContent-Disposition: form-data; name=\"title\"\r\nContent-Type: text/plain\r\n\r\n"
      "\xe4\xb8\xad"
      "\r\n--" +
      boundary +
      "\r\nContent-Disposition: form-data; name=\"img\"; filename=\"a1b2.jpg\"\r\n"
      "Content-Type: image/jpeg\r\n\r\n" +
      picture + "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(raw.LastBody(), expected);
  // The announced Content-Length must match the whole multipart body byte for byte.
  const QByteArray length = "\r\nContent-Length: " + QByteArray::number(expected.size()) + "\r\n";
  EXPECT_TRUE(request.contains(length));
}

TEST_F(SessionTest, ReplyWithoutContentTypeIsReadLikeAPage) {
  const QByteArray body = "<meta content=\"text/html; charset=utf-8\">\xe4\xb8\xad\xe6\x96\x87";
  // The reply has no Content-Type line at all.
  test::TRawServer raw("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
                       body);
  TWinHttpSession session;
  THttpResponseInfo info;
  const TCrackedUrl parts = CrackUrl(raw.Url(QStringLiteral("/")));
  // Built by hand without DefaultHeaders or a verb, so the request's own defaults apply.
  THttpRequestInfo request;
  request.Scheme = parts.Scheme;
  request.Host = parts.Host;
  request.Port = parts.Port;
  request.ObjectName = parts.ObjectName;
  // The body is decoded through its meta tag, as a page would be, and the missing header shows up
  // as a null ContentType rather than an empty one.
  EXPECT_EQ(session.ExecuteText(request, nullptr, &info), QString::fromUtf8(body));
  EXPECT_TRUE(info.ContentType.isNull());
}

TEST_F(SessionTest, RetriesMakeAtMostRPlusOneAttempts) {
  TWinHttpSession session;
  enum Form { Text, Bytes, Stream };
  struct Case {
    const char* name;
    Form form;
    int failures;
    int retries;
    int attempts;
    bool succeeds;
  } cases[] = {
      {"text, r=2, always failing", Text, 99, 2, 3, false},
      {"text, r=2, third attempt succeeds", Text, 2, 2, 3, true},
      {"text, no retries", Text, 1, 0, 1, false},
      {"text, first attempt succeeds", Text, 0, 2, 1, true},
      {"bytes, r=2, always failing", Bytes, 99, 2, 3, false},
      {"bytes, r=1, second attempt succeeds", Bytes, 1, 1, 2, true},
      {"stream, r=2, always failing", Stream, 99, 2, 3, false},
      {"stream, r=2, third attempt succeeds", Stream, 2, 2, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString key =
        QString::fromLatin1(c.name).replace(u' ', u'_').replace(u',', u'_').replace(u'=', u'_');
    const QString url = Url("/flaky?key=") + key + QStringLiteral("&fail=") + QString::number(c.failures);
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    QByteArray result;
    try {
      switch (c.form) {
        case Text:
          // Converted to bytes so all three forms compare against one expected value.
          result = session.GetText(url, QString(), c.retries).toLatin1();
          break;
        case Bytes:
          result = session.GetBytes(url, QString(), c.retries);
          break;
        case Stream:
          session.GetToStream(url, &stream, QString(), c.retries);
          result = stream.data();
          break;
      }
      EXPECT_TRUE(c.succeeds) << "succeeded";
      // A stream retried after a partial write holds the good reply only.
      EXPECT_EQ(result, QByteArray("ok after retries"));
    } catch (const TGzipException&) {
      EXPECT_FALSE(c.succeeds) << "the last attempt's exception";
    }
    // The server's count shows how many requests were actually made, whether the call succeeded or
    // threw.
    EXPECT_EQ(attempts_->Count(key.toStdString()), c.attempts);
  }
}

// A pipe-like stream: read once, no way back.
class TOneWayStream : public QIODevice {
 public:
  // Opens itself read-only on construction, so it is ready to use as a request body.
  explicit TOneWayStream(QByteArray data) : data_(std::move(data)) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }
  // Adds what QIODevice has already buffered to what remains unread in data_.
  qint64 bytesAvailable() const override { return data_.size() - at_ + QIODevice::bytesAvailable(); }

 protected:
  qint64 readData(char* out, qint64 max) override {
    // Returns 0 once data_ is used up, which marks the end of the stream.
    const qint64 n = std::min(max, data_.size() - at_);
    std::memcpy(out, data_.constData() + at_, size_t(n));
    at_ += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray data_;
  qint64 at_ = 0;
};

TEST_F(SessionTest, EveryAttemptSendsTheWholeStreamBody) {
  TWinHttpSession session;
  const QByteArray body = "name=value&picture=" + QByteArray(3000, 'p');
  struct Case {
    const char* name;
    bool sequential;
  } cases[] = {{"stream that cannot seek", true}, {"file-like stream", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOneWayStream pipe(body);
    QByteArray copy = body;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QIODevice* stream = c.sequential ? static_cast<QIODevice*>(&pipe) : &buffer;
    // The key differs per case (stream_1 or stream_0), so each case gets its own fail=1 count.
    const QString url = Url("/flaky-echo?fail=1&key=stream_") + QString::number(c.sequential);
    // The first attempt's reply is cut short; the second attempt must carry the same body.
    EXPECT_EQ(session.PostText(url, QString(), QString(), stream, 1), QString::fromLatin1(body));
    // The capture holds the second attempt's body. Even the one-way stream, which cannot be
    // rewound, must have yielded the whole body again, with a matching Content-Length.
    EXPECT_EQ(Captured().body, Std(body));
    EXPECT_EQ(Captured().contentLength, std::to_string(body.size()));
  }
}

TEST_F(SessionTest, FailuresNameTheStepThatFailed) {
  const int closedPort = test::UnusedPort();
  // A raw server with an empty reply, for the case where the connection ends without an answer.
  const test::TRawServer silent{QByteArray()};
  struct Case {
    const char* name;
    std::function<void(TWinHttpSession&)> call;
    const char* api;
    int code;
  } cases[] = {
      {"connection refused",
       [closedPort](TWinHttpSession& s) {
         s.GetText(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort));
       },
       "WinHttpConnect", 7},
      {"connection closed without a reply",
       [&silent](TWinHttpSession& s) { s.GetText(silent.Url(QStringLiteral("/"))); },
       "WinHttpReceiveResponse", 52},
      {"no reply in time",
       [](TWinHttpSession& s) {
         THttpRequestInfo request = Request("/slow");
         // 1000 ms is less than the 2500 ms the /slow route waits, so the headers never arrive in
         // time.
         request.ReceiveTimeoutMs = 1000;
         s.Execute(request);
       },
       "WinHttpReceiveResponse", 28},
      {"body stalls",
       [](TWinHttpSession& s) {
         THttpRequestInfo request = Request("/slow-body");
         // Headers and the first 10 bytes arrive and the rest stalls, so the timeout comes from
         // the read step instead.
         request.ReceiveTimeoutMs = 1000;
         s.Execute(request);
       },
       "WinHttpReadData", 28},
      {"unparsable URL", [](TWinHttpSession& s) { s.GetBytes(QStringLiteral("http//nothing")); },
       "WinHttpCrackUrl", 3},
      {"empty host",
       [](TWinHttpSession& s) {
         THttpRequestInfo request = Request("/gzip");
         // No URL string is involved, yet an empty host still reports the cracking step.
         request.Host.clear();
         s.Execute(request);
       },
       "WinHttpCrackUrl", 3},
  };
  // One session serves all cases, so a failure must leave it usable for the next.
  TWinHttpSession session;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TWinHttpException e = CatchWinHttp([&] { c.call(session); });
    EXPECT_EQ(e.ApiName(), QLatin1String(c.api)) << e.what();
    EXPECT_EQ(e.ErrorCode(), c.code) << e.what();
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("%1(%2): ").arg(QLatin1String(c.api)).arg(c.code)))
        << e.what();
  }
}

TEST_F(SessionTest, ManyThreadsShareOneSession) {
  TWinHttpSession session;
  // The cookie is set before the threads start, so every cookie read expects k=shared.
  session.GetText(Url("/cookie/set?v=shared"));
  constexpr int kThreads = 8;
  constexpr int kRounds = 25;
  std::atomic<int> good{0};
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        try {
          // Alternates by the parity of t + i, so gzip and cookie requests run at the same time
          // across threads.
          const bool ok = (t + i) % 2 == 0
                              ? session.GetBytes(Url("/gzip")) == QByteArray("gzip body")
                              : session.GetText(Url("/cookie/get")) == QStringLiteral("k=shared");
          // Any wrong result or exception counts as bad, and all 8 × 25 = 200 calls must be good.
          ++(ok ? good : bad);
        } catch (const std::exception&) {
          ++bad;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(good.load(), kThreads * kRounds);
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace lumora

namespace lumora {
namespace {

// Has a Content-Length and no Connection: close, so the client may keep the connection open for
// its next request.
const QByteArray kKeptReply = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Type: text/plain\r\n\r\nkept";

// Like SessionTest::Request, but for any URL. A POST also gets the body "a=1" so it carries data.
THttpRequestInfo RequestTo(const QString& url, const char* verb) {
  const TCrackedUrl parts = CrackUrl(url);
  THttpRequestInfo request;
  request.Scheme = parts.Scheme;
  request.Verb = QString::fromLatin1(verb);
  request.Host = parts.Host;
  request.Port = parts.Port;
  request.ObjectName = parts.ObjectName;
  request.Headers = DefaultHeaders;
  if (request.Verb == QLatin1String("POST")) request.Body = "a=1";
  return request;
}

TEST(KeptConnectionTest, AThreadKeepsItsConnectionBetweenRequests) {
  test::TKeepAliveServer server(kKeptReply, 0);
  TWinHttpSession session;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(session.GetText(server.Url(QStringLiteral("/"))), QStringLiteral("kept"));
  EXPECT_EQ(session.PostText(server.Url(QStringLiteral("/")), QString(), QString(), QByteArray("a=1")),
            QStringLiteral("kept"));
  // Four requests, three GETs and a POST, all over one connection.
  EXPECT_EQ(server.Requests(), 4);
  EXPECT_EQ(server.Connections(), 1);
  // Another session has connections of its own.
  TWinHttpSession other;
  other.GetText(server.Url(QStringLiteral("/")));
  // The second session opens its own connection even on the same thread.
  EXPECT_EQ(server.Connections(), 2);
}

TEST(KeptConnectionTest, ThreadsNeverShareAConnectionAndCloseTheirsWhenTheyEnd) {
  test::TKeepAliveServer server(kKeptReply, 0);
  TWinHttpSession session;
  constexpr int kThreads = 4;
  constexpr int kRounds = 20;
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        try {
          if (session.GetText(server.Url(QStringLiteral("/"))) == QStringLiteral("kept")) ++good;
        } catch (const std::exception&) {
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(good.load(), kThreads * kRounds);
  // One connection per thread, and each one was closed by its thread's end.
  EXPECT_EQ(server.Connections(), kThreads);
  EXPECT_TRUE(server.WaitForOpenConnections(0)) << server.OpenConnections() << " still open";
}

TEST(KeptConnectionTest, SessionGoneBeforeTheThreadClosesTheThreadsConnection) {
  test::TKeepAliveServer server(kKeptReply, 0);
  // Held in a unique_ptr so the session can be destroyed while the worker thread is still alive.
  auto session = std::make_unique<TWinHttpSession>();
  std::mutex mutex;
  std::condition_variable changed;
  // 0 at start, 1 once the worker's first request is done, 2 once the main thread has destroyed
  // the session.
  int step = 0;
  std::thread worker([&] {
    EXPECT_EQ(session->GetText(server.Url(QStringLiteral("/"))), QStringLiteral("kept"));
    std::unique_lock lock(mutex);
    step = 1;
    changed.notify_all();
    // The worker waits here, so its thread is alive while the session is reset.
    changed.wait(lock, [&] { return step == 2; });
    // A new session on the same thread starts a connection of its own.
    TWinHttpSession next;
    EXPECT_EQ(next.GetText(server.Url(QStringLiteral("/"))), QStringLiteral("kept"));
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return step == 1; });
  }
  // The worker's finished request left exactly one connection open.
  EXPECT_EQ(server.OpenConnections(), 1);
  session.reset();  // the worker still runs
  // Destroying the session must close the worker thread's connection even though that thread has
  // not ended.
  EXPECT_TRUE(server.WaitForOpenConnections(0)) << server.OpenConnections() << " still open";
  {
    const std::lock_guard lock(mutex);
    step = 2;
  }
  changed.notify_all();
  worker.join();
  // The first connection plus the one opened by next make two, and both end up closed.
  EXPECT_EQ(server.Connections(), 2);
  EXPECT_TRUE(server.WaitForOpenConnections(0));
}

TEST(KeptConnectionTest, AKeptConnectionClosedBeforeTheReplyRepeatsOnlyAGet) {
  // Each connection answers one request and drops the next one unanswered.
  test::TKeepAliveServer server(kKeptReply, 1);
  const QString url = server.Url(QStringLiteral("/"));
  TWinHttpSession session;
  // First GET on connection 1. The second GET is dropped there, so it is repeated on connection 2:
  // 3 requests over 2 connections.
  EXPECT_EQ(session.ExecuteText(RequestTo(url, "GET")), QStringLiteral("kept"));
  // The GET goes once more, on a new connection.
  EXPECT_EQ(session.ExecuteText(RequestTo(url, "GET")), QStringLiteral("kept"));
  EXPECT_EQ(server.Requests(), 3);
  EXPECT_EQ(server.Connections(), 2);

  // A POST may have been carried out: it fails and is not sent again.
  try {
    // Connection 2 has answered once, so it drops this POST. The POST fails with code 52 in the
    // receive step and is not repeated, which makes 4 requests.
    session.ExecuteText(RequestTo(url, "POST"));
    ADD_FAILURE() << "no exception";
  } catch (const TWinHttpException& e) {
    EXPECT_EQ(e.ApiName(), QStringLiteral("WinHttpReceiveResponse")) << e.what();
    EXPECT_EQ(e.ErrorCode(), 52) << e.what();
  }
  EXPECT_EQ(server.Requests(), 4);
  // The next one goes out on a new connection.
  EXPECT_EQ(session.ExecuteText(RequestTo(url, "POST")), QStringLiteral("kept"));
  EXPECT_EQ(server.Requests(), 5);
}

TEST(KeptConnectionTest, AConnectionIdleForAsLongAsTheServerKeepsItIsNotUsedAgain) {
  struct Case {
    const char* name;
    const char* keepAlive;
    int connections;
  } cases[] = {
      {"server keeps idle connections 2 s", "timeout=2, max=100", 2},
      {"server keeps idle connections 5 s", "timeout=5, max=100", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TKeepAliveServer server(
        "HTTP/1.1 200 OK\r\nKeep-Alive: " + QByteArray(c.keepAlive) + "\r\nContent-Length: 4\r\n\r\nkept", 0);
    TWinHttpSession session;
    session.GetText(server.Url(QStringLiteral("/")));
    // After 1200 ms idle, a 2 s server timeout still leads to a new connection, while 5 s lets the
    // first one be reused.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    session.GetText(server.Url(QStringLiteral("/")));
    EXPECT_EQ(server.Connections(), c.connections);
  }
}

}  // namespace
}  // namespace lumora
