// The one rule that keeps credentials out of the platform logs, the TOP logs and the debugger
// output.

#include "common/log/secretnames.h"

#include <gtest/gtest.h>

#include <QFile>

#include "capturedoutput.h"
#include "common/base/exception.h"
#include "common/log/platformlog.h"
#include "common/log/toplog.h"
#include "support/tempdir.h"

namespace lumora {
namespace {

// WithoutSecretValues empties the value of each secret pair but keeps its name and '=', so
// password2=H0f1e becomes password2=. Names are matched whole: passport, newer, pass2x, xpass,
// session_id and codes all stay, and a name with no '=' is left as it is. Some names count on one
// path only, such as param on /exe/msg_code_check and p on /login. A repeated name is emptied at
// each place, and empty pairs between ampersands survive.
TEST(SecretNames, QueryValuesAreLeftOut) {
  const struct {
    const char* name;
    const char* path;
    QByteArray query, logged;
  } cases[] = {
      {"sign-in", "/es/login", "username=a&password2=H0f1e&clientver=1.09&sign=AB",
       "username=a&password2=&clientver=1.09&sign=AB"},
      {"sign-up", "/es/reg", "username=a&pass=d41d8cd9&pass2=H77&sign=CD", "username=a&pass=&pass2=&sign=CD"},
      {"password change", "/es/pass_edit", "username=a&password=x&new=9e107d9d&new2=H42&sign=EF",
       "username=a&password=&new=&new2=&sign=EF"},
      {"payment, card cell, SMS code, certificate", "/exe/payment_check",
       "payment=P1&value=V2&code=123456&cert=C3&do=x", "payment=&value=&code=&cert=&do=x"},
      {"shop sessions", "/kd/shop_seller_edit", "session=U2Vz&session2=U2Vz%3D&seller=n",
       "session=&session2=&seller=n"},
      {"TOP request", "", "v=2.0&session=6100abc&top_session=t&refresh_token=r&method=m",
       "v=2.0&session=&top_session=&refresh_token=&method=m"},
      {"TOP container agreement", "", "appkey=1&agreement=true&agreementsign=s%2Bg%2F%3D%3D&x=1",
       "appkey=1&agreement=true&agreementsign=&x=1"},
      {"param of the code check", "/exe/msg_code_check", "do=pass&param=9e107d9d&code=1",
       "do=pass&param=&code="},
      {"param elsewhere stays", "/exe/msg_code_send", "do=pass&param=9e107d9d", "do=pass&param=9e107d9d"},
      {"QQ login", "/login", "u=10001234&verifycode=!ABC&p=0370F3&login_sig=s",
       "u=10001234&verifycode=!ABC&p=&login_sig=s"},
      {"p elsewhere stays", "/es/list", "p=2&x=1", "p=2&x=1"},
      {"Taobao login form", "/member/login.jhtml", "TPL_username=n&TPL_password=p%2B&umto=U&ua=121%23",
       "TPL_username=n&TPL_password=&umto=U&ua=121%23"},
      {"Taobao st and token", "/member/vst.htm", "st=S%2B&token=T&_tb_token_=F&_ksTS=1",
       "st=&token=&_tb_token_=&_ksTS=1"},
      {"similar names stay", "/es/login", "passport=1&newer=3&pass2x=4&xpass=5&session_id=6&codes=7",
       "passport=1&newer=3&pass2x=4&xpass=5&session_id=6&codes=7"},
      {"first, last and repeated", "", "pass=a&x=1&pass=b", "pass=&x=1&pass="},
      {"encoded value and empty pairs", "/es/reg", "a=%E4%B8%AD&&pass2=H%2B1&", "a=%E4%B8%AD&&pass2=&"},
      {"name without value", "/es/reg", "pass&x=1", "pass&x=1"},
      {"empty", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The path decides which path-specific names apply. With an empty path, names like pass and
    // session are still emptied.
    EXPECT_EQ(WithoutSecretValues(c.query, QString::fromLatin1(c.path)), c.logged);
  }
}

// WithoutSecretElements empties the content of secret XML elements and secret JSON string values
// while keeping tags, keys and quotes. A JSON value runs to its closing quote, so the escaped
// quote in 6101\"y goes with it. A reply cut off after an opening tag loses everything after the
// tag, and elements such as sessions, whose name only contains a secret name, stay whole.
TEST(SecretNames, ReplyElementsAreLeftOut) {
  const struct {
    const char* name;
    QString reply, logged;
  } cases[] = {
      {"shop list", u"<r><seller>s</seller><session>U2Vz==</session><expire>1</expire></r>"_qs,
       u"<r><seller>s</seller><session></session><expire>1</expire></r>"_qs},
      {"two shops and a certificate", u"<session>a</session><session>b</session><cert>C</cert>"_qs,
       u"<session></session><session></session><cert></cert>"_qs},
      {"TOP container JSON", uR"({"top_session":"6100x","refresh_token" : "6101\"y","w1":"3"})"_qs,
       uR"({"top_session":"","refresh_token" : "","w1":"3"})"_qs},
      {"a cut reply keeps nothing after the tag", u"<status>1</status><session>U2Vz"_qs,
       u"<status>1</status><session>"_qs},
      {"Taobao login token and st", uR"(jsonp({"state":true,"data":{"token":"T+/=","st":"S","stx":"k"}}))"_qs,
       uR"(jsonp({"state":true,"data":{"token":"","st":"","stx":"k"}}))"_qs},
      {"other elements stay", u"<sessions>1</sessions><nick>n</nick>"_qs,
       u"<sessions>1</sessions><nick>n</nick>"_qs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WithoutSecretElements(c.reply), c.logged);
  }
}

// WithoutSecretsInText finds query strings inside free text and empties their secret values, using
// the path before the '?' for the path-specific names. Text with no '?' in front, as in pass=1 and
// compass=2, is left alone. A value ends at an ampersand, a quote or a blank, and secret reply
// elements in the same text are emptied too.
TEST(SecretNames, AddressesInTextLoseTheirSecretValues) {
  const struct {
    const char* name;
    QString text, logged;
  } cases[] = {
      {"notice page", u"open http://h:81/html/notice.jsp?username=a@b.c&pass=9e107d9d&id=3&r=17 failed"_qs,
       u"open http://h:81/html/notice.jsp?username=a@b.c&pass=&id=3&r=17 failed"_qs},
      {"dealer page in quotes", u"Cannot connect to \"http://h/html/list.jsp?username=a&pass=ABC\"."_qs,
       u"Cannot connect to \"http://h/html/list.jsp?username=a&pass=\"."_qs},
      {"first parameter", u"/html/cart.jsp?pass=X"_qs, u"/html/cart.jsp?pass="_qs},
      {"code check param", u"http://h/exe/msg_code_check?do=x&param=D1 and /exe/other?param=D2"_qs,
       u"http://h/exe/msg_code_check?do=x&param= and /exe/other?param=D2"_qs},
      {"QQ signature check", u"GET https://h:1/check_sig?uin=1&ptsig=AB12&u1=x"_qs,
       u"GET https://h:1/check_sig?uin=1&ptsig=&u1=x"_qs},
      {"not a query", u"pass=1 and compass=2 and a=b"_qs, u"pass=1 and compass=2 and a=b"_qs},
      {"reply element", u"reply <cert>C</cert>"_qs, u"reply <cert></cert>"_qs},
      {"container redirect",
       u"API授权失败：非预期的重定向：https://c/cb?top_parameters=ZXhw==&top_session=6100&a=1"_qs,
       u"API授权失败：非预期的重定向：https://c/cb?top_parameters=&top_session=&a=1"_qs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WithoutSecretsInText(c.text), c.logged);
  }
}

// Returns an empty array when the file cannot be opened, so a log that was never created fails the
// non-empty check rather than the read.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every writer of the four log files and the debugger output goes through the rule above.
TEST(SecretNames, NoLogWriterKeepsACredential) {
  test::TempDir dir;
  test::TCapturedOutput output;
  const QString files[] = {dir.file(u"api.log"_qs), dir.file(u"api_error.log"_qs), dir.file(u"top.log"_qs),
                           dir.file(u"top_error.log"_qs)};
  SetRequestLogFile(files[0]);
  SetErrorLogFile(files[1]);
  SetTOPRequestLogFile(files[2]);
  SetTOPErrorLogFile(files[3]);

  // Each secret value is a distinct S-number, S1 through S13 across all inputs, while sign=kept
  // marks a pair that must survive.
  const QByteArray query = "username=u&password2=S1&pass=S2&session2=S3&code=S4&sign=kept";
  const QString reply = u"<r><status>1</status><session>S5</session><cert>S6</cert></r>"_qs;
  const Exception error(u"Cannot open http://h/html/list.jsp?username=u&pass=S7&r=1"_qs);
  const QDateTime time(QDate(2024, 1, 2), QTime(3, 4, 5));
  const QString topUrl = u"https://gw/router/rest?session=S8"_qs;
  const QByteArray topRequest = "method=m&session=S9&refresh_token=S10&sign=kept";
  const QString topReply = uR"({"top_session":"S11","refresh_token":"S12"})"_qs;

  // The three platform writers and the three LogTOP writers each get a normal record, an error and
  // an exception; the debug line then goes to the capture set up above.
  LogRequest(u"h"_qs, u"/es/login"_qs, query, reply, 80);
  LogHttpError(u"h"_qs, u"/es/login"_qs, query, reply, 80);
  LogRequestException(u"h"_qs, u"/es/login"_qs, query, error, 80);
  LogTOPRequest(time, topUrl, topRequest, topReply);
  LogTOPError(time, topUrl, topRequest, topReply);
  LogTOPException(time, topUrl, topRequest, error);
  DebugOutput(u"loading http://h/html/notice.jsp?username=u&pass=S13&id=1"_qs);
  // Clearing the four paths leaves no writer pointed at this temporary directory once the test
  // ends.
  SetRequestLogFile(QString());
  SetErrorLogFile(QString());
  SetTOPRequestLogFile(QString());
  SetTOPErrorLogFile(QString());

  const QByteArray written = ReadAll(files[0]) + ReadAll(files[1]) + ReadAll(files[2]) + ReadAll(files[3]) +
                             output.Lines().join(u'\n').toUtf8();
  for (const QString& file : files) EXPECT_FALSE(ReadAll(file).isEmpty()) << file.toStdString();
  // sign=kept appears in both request bodies, and the six request writers are expected to log it
  // six times in all. A lower count would mean the filter also removed ordinary pairs.
  EXPECT_EQ(written.count("sign=kept"), 6) << written.toStdString();
  // Every value from S1 to S13 is checked against each character that can follow it in a query, an
  // element, a JSON string, a line or a parenthesis.
  for (int i = 1; i <= 13; ++i) {
    // "S1" would also match "S10": look for the value with what follows it in the records.
    const QByteArray value = "S" + QByteArray::number(i);
    for (const char* after : {"&", "<", "\"", "\r", "\n", ")"})
      EXPECT_FALSE(written.contains(QByteArray(value + after))) << value.toStdString() << " in\n"
                                                                << written.toStdString();
  }
}

}  // namespace
}  // namespace lumora
