/*
 * Checks the platform request and error logs. It covers each writer's record layout, appending,
 * files locked by another process, files that cannot be opened or written, releasing the lock when
 * the path changes, concurrent writers, the timestamp format, and the default files and switches.
 * The fixture fixes the log clock to one instant and points both logs at files in a temporary
 * folder, and TearDown restores both. TCapturedOutput collects what the logs report through the
 * debug output sink, so tests can require a report on failure and silence on success.
 */
#include "common/log/platformlog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <latch>
#include <thread>
#include <vector>

#include "capturedoutput.h"
#include "common/base/exception.h"
#include "support/tempdir.h"

namespace lumora {
namespace {

const QString kHost = QStringLiteral("lmr.example.com");

// Another program holding a log file the way the logs hold theirs.
class TForeignLock {
 public:
  // Opens the file read-write and creates it when missing. On failure fd_ is negative, and TryLock
  // then returns false.
  explicit TForeignLock(const QString& path)
      : fd_(open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0644)) {}
  ~TForeignLock() {
    if (fd_ >= 0) close(fd_);
  }
  // The lock is exclusive and non-blocking, so it fails at once while the log itself holds the
  // file.
  bool TryLock() { return fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0; }
  void Unlock() { flock(fd_, LOCK_UN); }

 private:
  int fd_;
};

// "<missing>" keeps an absent file apart from an empty one, which shows that a writer never
// touched the other log.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class PlatformLogTest : public testing::Test {
 protected:
  void SetUp() override {
    // The fixed clock makes every record start with "2024-1-2 9:5:3". The previous clock is kept
    // so TearDown can put it back.
    previousClock_ = SetLogClock([] { return QDateTime(QDate(2024, 1, 2), QTime(9, 5, 3)); });
    SetRequestLogFile(requestPath_);
    SetErrorLogFile(errorPath_);
  }
  void TearDown() override {
    // An empty path returns a log to its default file. Changing the path also releases the file
    // the log held, as the path-change test shows.
    SetRequestLogFile(QString());
    SetErrorLogFile(QString());
    SetLogClock(previousClock_);
  }

  // dir_ is declared before the two paths, and members are set up in declaration order, so the
  // folder exists when the paths are made from it.
  test::TempDir dir_;
  const QString requestPath_ = dir_.file(QStringLiteral("lmrapi.log"));
  const QString errorPath_ = dir_.file(QStringLiteral("lmrapi_error.log"));
  test::TCapturedOutput output_;
  TLogClock previousClock_;
};

// A record is the timestamp, a space and the URL (":port" is left out for 80), CRLF, then the
// query line only when the query is non-empty, the reply, and a blank line. The reply and
// exception texts are written in the system code page, and the password2 value is blanked.
// LogRequest writes only the request log; the other two writers write only the error log.
TEST_F(PlatformLogTest, RecordLayouts) {
  enum TWriter { kRequest, kHttpError, kException };
  const Exception timeout(QStringLiteral("超时"));
  const struct {
    const char* name;
    TWriter writer;
    QString path;
    QByteArray query;
    QString reply;
    int port;
    QByteArray record;
  } cases[] = {
      {"request without parameters on the default port", kRequest, QStringLiteral("/api/sys_now"), "",
       QStringLiteral("<lumora><now>1</now></lumora>"), 1024,
       "2024-1-2 9:5:3 http://lmr.example.com:1024/api/sys_now\r\n<lumora><now>1</now></lumora>\r\n\r\n"},
      {"port 80 is not written", kRequest, QStringLiteral("/es/config"), "username=abc&sign=0F",
       QStringLiteral("ok"), 80,
       "2024-1-2 9:5:3 http://lmr.example.com/es/config\r\nusername=abc&sign=0F\r\nok\r\n\r\n"},
      {"reply in the system code page", kRequest, QStringLiteral("/es/config"), "", QStringLiteral("成功"),
       80, "2024-1-2 9:5:3 http://lmr.example.com/es/config\r\n\xb3\xc9\xb9\xa6\r\n\r\n"},
      {"failed sign-in without the password", kHttpError, QStringLiteral("/es/login"),
       "username=buyer&password2=H8a0b&clientver=1.09&sign=5D41", QStringLiteral("<status>0</status>"), 1024,
       "2024-1-2 9:5:3 "
       "http://lmr.example.com:1024/es/login\r\nusername=buyer&password2=&clientver=1.09&sign=5D41\r\n"
       "<status>0</status>\r\n\r\n"},
      {"exception", kException, QStringLiteral("/es/login"), "username=buyer&password2=H8a0b", QString(),
       1024,
       "2024-1-2 9:5:3 "
       "http://lmr.example.com:1024/es/"
       "login\r\nusername=buyer&password2=\r\nException(\xb3\xac\xca\xb1)\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes to files of its own, so each check sees exactly one record, and the log the
    // writer skips stays absent.
    SetRequestLogFile(dir_.file(QString::fromLatin1(c.name) + QStringLiteral(".request")));
    SetErrorLogFile(dir_.file(QString::fromLatin1(c.name) + QStringLiteral(".error")));
    switch (c.writer) {
      case kRequest:
        LogRequest(kHost, c.path, c.query, c.reply, c.port);
        break;
      case kHttpError:
        LogHttpError(kHost, c.path, c.query, c.reply, c.port);
        break;
      case kException:
        LogRequestException(kHost, c.path, c.query, timeout, c.port);
        break;
    }
    EXPECT_EQ(ReadFile(RequestLogFile()), c.writer == kRequest ? c.record : QByteArray("<missing>"));
    EXPECT_EQ(ReadFile(ErrorLogFile()), c.writer == kRequest ? QByteArray("<missing>") : c.record);
  }
  // No case should have reported anything through the debug output.
  EXPECT_EQ(output_.Lines(), QStringList());
}

// Content that is already in the file is kept, and each record is appended after it.
TEST_F(PlatformLogTest, RecordsAreAppendedToAnExistingFile) {
  {
    QFile file(requestPath_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("earlier run\r\n\r\n");
  }
  LogRequest(kHost, QStringLiteral("/a"), "", QStringLiteral("1"), 80);
  LogRequest(kHost, QStringLiteral("/b"), "", QStringLiteral("2"), 80);
  EXPECT_EQ(ReadFile(requestPath_),
            "earlier run\r\n\r\n"
            "2024-1-2 9:5:3 http://lmr.example.com/a\r\n1\r\n\r\n"
            "2024-1-2 9:5:3 http://lmr.example.com/b\r\n2\r\n\r\n");
}

// While another process holds the lock, the writer skips the record without throwing. It reports
// one line, tagged for the log and naming the path.
TEST_F(PlatformLogTest, FileLockedByAnotherProgramIsReportedAndSkipped) {
  const struct {
    const char* name;
    bool requestLog;
    QString tag;
  } cases[] = {{"request log", true, QStringLiteral("LockRequestLog(Exception): ")},
               {"error log", false, QStringLiteral("LockErrorLog(Exception): ")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TCapturedOutput output;
    const QString path = c.requestLog ? requestPath_ : errorPath_;
    TForeignLock other(path);
    ASSERT_TRUE(other.TryLock());
    const auto write = [&] {
      if (c.requestLog)
        LogRequest(kHost, QStringLiteral("/es/login"), "", QStringLiteral("<status>0</status>"), 1024);
      else
        LogHttpError(kHost, QStringLiteral("/es/login"), "", QStringLiteral("<status>0</status>"), 1024);
    };
    EXPECT_NO_THROW(write());
    // The file exists only because TForeignLock created it, and no record reached it.
    EXPECT_EQ(ReadFile(path), "");
    ASSERT_EQ(output.Lines().size(), 1);
    EXPECT_TRUE(output.Lines()[0].startsWith(c.tag)) << output.Lines()[0].toStdString();
    EXPECT_TRUE(output.Lines()[0].contains(path)) << output.Lines()[0].toStdString();

    // Once the other program lets go, the next record is written.
    other.Unlock();
    // The log retries the lock on each write, so the next record goes through after the release.
    write();
    EXPECT_EQ(ReadFile(path).count("\r\n\r\n"), 1);
    // A successful write adds no further report.
    EXPECT_EQ(output.Lines().size(), 1);
  }
}

TEST_F(PlatformLogTest, OpenFileShutsOutOtherWritersUntilThePathChanges) {
  // The first write opens the error log, and the log keeps the file locked after that.
  LogHttpError(kHost, QStringLiteral("/first"), "", QStringLiteral("x"), 80);
  TForeignLock whileOpen(errorPath_);
  EXPECT_FALSE(whileOpen.TryLock());

  const QString next = dir_.file(QStringLiteral("next.log"));
  // Switching the path releases the old file at once, even before anything is written to the new
  // one.
  SetErrorLogFile(next);
  EXPECT_TRUE(whileOpen.TryLock());
  whileOpen.Unlock();
  LogHttpError(kHost, QStringLiteral("/second"), "", QStringLiteral("y"), 80);
  // Each record stays in the file that was current when it was written.
  EXPECT_EQ(ReadFile(errorPath_), "2024-1-2 9:5:3 http://lmr.example.com/first\r\nx\r\n\r\n");
  EXPECT_EQ(ReadFile(next), "2024-1-2 9:5:3 http://lmr.example.com/second\r\ny\r\n\r\n");
}

// A folder that does not exist makes the open fail. Each writer reports it under its log's lock
// tag with "Cannot open file" and goes on without throwing.
TEST_F(PlatformLogTest, FolderThatCannotBeOpenedIsReported) {
  SetRequestLogFile(dir_.file(QStringLiteral("no such folder/lmrapi.log")));
  SetErrorLogFile(dir_.file(QStringLiteral("no such folder/lmrapi_error.log")));
  EXPECT_NO_THROW(LogRequest(kHost, QStringLiteral("/a"), "", QStringLiteral("r"), 80));
  EXPECT_NO_THROW(LogRequestException(kHost, QStringLiteral("/a"), "", Exception(QStringLiteral("e")), 80));
  const QStringList lines = output_.Lines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("LockRequestLog(Exception): Cannot open file")))
      << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("LockErrorLog(Exception): Cannot open file")))
      << lines[1].toStdString();
}

// A full disk: the record is lost, the writer's own tag says so, the caller goes on.
TEST_F(PlatformLogTest, WriteFailureIsReportedUnderTheWritersTag) {
  // Writes to /dev/full fail for lack of space, which gives a write failure after a successful
  // open.
  if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
  SetRequestLogFile(QStringLiteral("/dev/full"));
  SetErrorLogFile(QStringLiteral("/dev/full"));
  // The tags come from the writer, not the log: LogRequest and LogRequestException both report as
  // LogException, and LogHttpError reports under its own name.
  const struct {
    const char* name;
    std::function<void()> write;
    QString tag;
  } cases[] = {
      {"request", [] { LogRequest(kHost, QStringLiteral("/a"), "", QStringLiteral("r"), 80); },
       QStringLiteral("LogException(Exception): ")},
      {"failed reply", [] { LogHttpError(kHost, QStringLiteral("/a"), "", QStringLiteral("r"), 80); },
       QStringLiteral("LogHttpError(Exception): ")},
      {"exception",
       [] { LogRequestException(kHost, QStringLiteral("/a"), "", Exception(QStringLiteral("e")), 80); },
       QStringLiteral("LogException(Exception): ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TCapturedOutput output;
    EXPECT_NO_THROW(c.write());
    ASSERT_EQ(output.Lines().size(), 1);
    EXPECT_TRUE(output.Lines()[0].startsWith(c.tag)) << output.Lines()[0].toStdString();
  }
}

// Several workers writing at once, starting together on a log that is not open yet:
// the file is opened once, and every record arrives whole and on its own.
TEST_F(PlatformLogTest, ConcurrentRecordsDoNotInterleave) {
  // 4 threads × 30 records, repeated over 10 rounds, each round on a new file.
  constexpr int kThreads = 4, kRounds = 10, kRecords = 30;
  const auto reply = [](int t, int i) {
    // Reply lengths run from 1 to 20000 characters, and each thread uses its own letter, so a
    // mixed record is easy to spot. For example, t = 0 and i = 1 gives 1 + 7919 = 7920 copies of
    // 'a'.
    return QByteArray(1 + (i * 7919 + t * 104729) % 20000, char('a' + t));
  };
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const QString path = dir_.file(QStringLiteral("round%1.log").arg(round));
    // A new path each round makes the threads race to open a file that is not yet open.
    SetRequestLogFile(path);
    // The latch releases all threads at the same moment, so their first writes overlap.
    std::latch ready(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ready.arrive_and_wait();
        for (int i = 0; i < kRecords; ++i)
          LogRequest(kHost, QStringLiteral("/t%1/%2").arg(t).arg(i), "n=" + QByteArray::number(i),
                     QString::fromLatin1(reply(t, i)), 1024);
      });
    }
    for (auto& thread : threads) thread.join();

    // The expected records leave out the trailing "\r\n\r\n", which the splitting below removes.
    // Every query is non-empty, so the query line is always present.
    QSet<QByteArray> expected;
    for (int t = 0; t < kThreads; ++t)
      for (int i = 0; i < kRecords; ++i)
        expected << "2024-1-2 9:5:3 http://lmr.example.com:1024/t" + QByteArray::number(t) + '/' +
                        QByteArray::number(i) + "\r\nn=" + QByteArray::number(i) + "\r\n" + reply(t, i);
    const QByteArray content = ReadFile(path);
    QSet<QByteArray> found;
    qsizetype start = 0;
    // The replies contain only letters, so "\r\n\r\n" occurs only at the end of a record, and a
    // trailing piece without it means a record was cut.
    while (start < content.size()) {
      const qsizetype end = content.indexOf("\r\n\r\n", start);
      ASSERT_GE(end, 0);
      found << content.mid(start, end - start);
      start = end + 4;
    }
    // Each record has a different path, so 120 distinct records show that none was lost, merged or
    // duplicated.
    EXPECT_EQ(found.size(), kThreads * kRecords);
    EXPECT_EQ(found, expected);
  }
  EXPECT_EQ(output_.Lines(), QStringList());
}

TEST(PlatformLog, TimeStampHasNoLeadingZeros) {
  // Fields are written without zero padding, so midnight reads "0:0:0".
  EXPECT_EQ(LogTimeStamp(QDateTime(QDate(2024, 1, 2), QTime(9, 5, 3))), "2024-1-2 9:5:3");
  EXPECT_EQ(LogTimeStamp(QDateTime(QDate(2013, 12, 31), QTime(23, 59, 59))), "2013-12-31 23:59:59");
  EXPECT_EQ(LogTimeStamp(QDateTime(QDate(2014, 10, 10), QTime(0, 0, 0))), "2014-10-10 0:0:0");
}

TEST(PlatformLog, DefaultFilesAndSwitches) {
  // By default the request log is off and the error log is on. The switches are put back at the
  // end because this state is process-wide and the other tests depend on it.
  EXPECT_FALSE(RequestLogEnabled());
  EXPECT_TRUE(ErrorLogEnabled());
  SetRequestLogEnabled(true);
  SetErrorLogEnabled(false);
  EXPECT_TRUE(RequestLogEnabled());
  EXPECT_FALSE(ErrorLogEnabled());
  SetRequestLogEnabled(false);
  SetErrorLogEnabled(true);

  // An empty path selects the default file name in the application's folder.
  SetRequestLogFile(QString());
  SetErrorLogFile(QString());
  EXPECT_EQ(RequestLogFile(), QCoreApplication::applicationDirPath() + QStringLiteral("/myapi.log"));
  EXPECT_EQ(ErrorLogFile(), QCoreApplication::applicationDirPath() + QStringLiteral("/myapi_error.log"));
}

}  // namespace
}  // namespace lumora
