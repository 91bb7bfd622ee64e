/*
 * Lets a test take over the TOP clock, sleeper, transport, gateway URL and refresh-container URL
 * through the SetTOP* calls, and puts the saved ones back on destruction. FakeTransport records
 * every request and answers from two queues, one for posts and one for gets, using each answer
 * once in order. FakeTop owns that transport, pins the clock and collects requested waits instead
 * of sleeping. Tests can then check both what was sent and how long retries would have waited.
 */
#pragma once

// A scripted stand-in for the TOP transport, with a fixed clock and a sleeper that records
// the waits instead of sleeping. Installed for the life of the object.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "common/http/exceptions.h"
#include "common/top/topcall.h"

namespace lumora::test {

// One scripted answer: a reply text, or a transport failure when fail is set.
struct FakeAnswer {
  QString reply;
  bool fail = false;
};

inline FakeAnswer Reply(const QString& text) { return {text, false}; }
inline FakeAnswer Failure() { return {{}, true}; }

// Builds an XML error_response with the given code and message. The message is inserted as given,
// with no XML escaping.
inline QString ErrorReply(int code, const QString& msg = QStringLiteral("error")) {
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"utf-8\" ?><error_response><code>%1</code><msg>%2</msg>"
             "</error_response>")
      .arg(code)
      .arg(msg);
}

class FakeTransport final : public TTOPTransport {
 public:
  struct Request {
    QString verb;  // "form", "multipart" or "get"
    QString url;
    QByteArray body;
    QByteArrayList fieldNames;
    QByteArrayList fieldValues;
    QByteArrayList fileContents;
  };

  std::vector<FakeAnswer> posts;  // answers to the gateway, in order
  std::vector<FakeAnswer> gets;   // answers of the container, in order
  std::vector<Request> requests;

  QString PostForm(const QString& url, const QByteArray& body) override {
    requests.push_back({QStringLiteral("form"), url, body, {}, {}, {}});
    return Next(posts);
  }
  QString PostMultipart(const QString& url, const QByteArrayList& fieldNames,
                        const QByteArrayList& fieldValues, const QList<TTOPFilePart>& files) override {
    // Each file stream is rewound and read in full, so the recorded contents are the whole file
    // wherever an earlier upload left the stream position.
    Request request{QStringLiteral("multipart"), url, {}, fieldNames, fieldValues, {}};
    for (const TTOPFilePart& file : files) {
      file.Stream->seek(0);
      request.fileContents.append(file.Stream->readAll());
    }
    requests.push_back(request);
    return Next(posts);
  }
  QString GetText(const QString& url) override {
    requests.push_back({QStringLiteral("get"), url, {}, {}, {}, {}});
    return Next(gets);
  }

  int Count(const QString& verb) const {
    int n = 0;
    for (const Request& r : requests) n += r.verb == verb;
    return n;
  }

 private:
  // Pops the front answer so each is used once. Running out also throws, with code 1, so a call
  // that sends more requests than were scripted fails the test instead of getting an empty reply.
  static QString Next(std::vector<FakeAnswer>& answers) {
    if (answers.empty())
      throw TWinHttpException(QStringLiteral("FakeTransport"), 1, QStringLiteral("no answer left"));
    const FakeAnswer answer = answers.front();
    answers.erase(answers.begin());
    if (answer.fail)
      throw TWinHttpException(QStringLiteral("WinHttpSendRequest"), 12029, QStringLiteral("refused"));
    return answer.reply;
  }
};

// Fixed clock 2014-05-12 10:30:15, recorded waits, the fake transport.
class FakeTop {
 public:
  FakeTop() : transport(std::make_shared<FakeTransport>()) {
    previousClock_ = SetTOPClock([] { return QDateTime(QDate(2014, 5, 12), QTime(10, 30, 15)); });
    // The sleeper appends each wait, in milliseconds, to waits. The lambda captures this, so a
    // copy of FakeTop would record into the original; that is why copying is deleted.
    previousSleeper_ = SetTOPSleeper([this](int ms) { waits.push_back(ms); });
    previousTransport_ = SetTOPTransport(transport);
    // The current URLs are saved before being replaced so the destructor can restore them.
    previousGateway_ = TOPGatewayURL();
    previousContainer_ = TOPRefreshContainerURL();
    SetTOPGatewayURL(QStringLiteral("https://gw.test/router/rest"));
    SetTOPRefreshContainerURL(QStringLiteral("https://container.test"));
  }
  ~FakeTop() {
    SetTOPClock(previousClock_);
    SetTOPSleeper(previousSleeper_);
    SetTOPTransport(previousTransport_);
    SetTOPGatewayURL(previousGateway_);
    SetTOPRefreshContainerURL(previousContainer_);
  }
  FakeTop(const FakeTop&) = delete;
  FakeTop& operator=(const FakeTop&) = delete;

  std::shared_ptr<FakeTransport> transport;
  std::vector<int> waits;

 private:
  TTOPClock previousClock_;
  TTOPSleeper previousSleeper_;
  std::shared_ptr<TTOPTransport> previousTransport_;
  QString previousGateway_;
  QString previousContainer_;
};

}  // namespace lumora::test
