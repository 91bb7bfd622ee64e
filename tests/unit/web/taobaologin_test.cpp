// The reading and encoding rules of the Taobao web sign-in, one table each.

#include "common/web/taobaologin.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace lumora {
namespace {

TEST(TaobaoLoginPieces, ValuesAreUtf8AndUrlEncodedKeepingFourMarks) {
  const struct {
    QString text;
    QByteArray encoded;
  } cases[] = {
      {u"lumora_demo"_qs, "lumora_demo"},
      {u"a b"_qs, "a+b"},
      {u"*._-"_qs, "*._-"},
      {u"ab+/=="_qs, "ab%2B%2F%3D%3D"},
      {u"a&b=c?d"_qs, "a%26b%3Dc%3Fd"},
      {u"张三"_qs, "%E5%BC%A0%E4%B8%89"},
      {u"~%#"_qs, "%7E%25%23"},
      {QString(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeLoginValue(c.text), c.encoded) << c.text.toStdString();
}

TEST(TaobaoLoginPieces, UmtoIsTheValueOfTheQuotedName) {
  const struct {
    QString page, umto;
  } cases[] = {
      {u"<input type=\"hidden\" name=\"umto\" value=\"Ab+/c=\">"_qs, u"Ab+/c="_qs},
      {u"<input name=\"umto\" value=\"\">"_qs, QString()},
      {u"<input name='umto' value='x'>"_qs, QString()},
      {u"umto value=\"x\""_qs, QString()},
      {u"no field at all"_qs, QString()},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadUmto(c.page), c.umto) << c.page.toStdString();
}

TEST(TaobaoLoginPieces, JsonAndJsonpRepliesAreRead) {
  const struct {
    QString reply, field, value;
    bool state;
  } cases[] = {
      {u"{\"state\":true,\"data\":{\"token\":\"T+/=\"}}"_qs, u"token"_qs, u"T+/="_qs, true},
      {u"vstCallback95({\"code\":200,\"data\":{\"st\":\"S1\"}});"_qs, u"st"_qs, u"S1"_qs, false},
      {u"  jsonp108({\"state\":false,\"message\":\"\",\"data\":{\"url\":\"https://h/x?a=1&b=2\"}})\n"_qs,
       u"url"_qs, u"https://h/x?a=1&b=2"_qs, false},
      {u"{\"state\":\"true\",\"message\":\"错\\\"误\"}"_qs, u"message"_qs, u"错\"误"_qs, false},
      {u"{\"a\":{\"n\":7},\"n\":\"outer\"}"_qs, u"n"_qs, u"outer"_qs, false},
      {u"{\"a\":{\"n\":7}}"_qs, u"n"_qs, u"7"_qs, false},
      {u"<html>{\"state\":true}</html>"_qs, u"state"_qs, QString(), false},
      {u"{\"state\":true"_qs, u"state"_qs, QString(), false},
      {u"502 Bad Gateway"_qs, u"state"_qs, QString(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.toStdString());
    const QJsonObject object = ReadJsonReply(c.reply);
    EXPECT_EQ(JsonField(object, c.field), c.value);
    EXPECT_EQ(JsonFlag(object, u"state"_qs), c.state);
  }
}

TEST(TaobaoLoginPieces, UserNumIdRunsToTheNextAmpersand) {
  EXPECT_EQ(UserNumIdOf(u"https://h/member/login_unusual.htm?user_num_id=2200&from=tb"_qs), u"2200"_qs);
  EXPECT_EQ(UserNumIdOf(u"https://h/x?user_num_id=31"_qs), u"31"_qs);
  EXPECT_EQ(UserNumIdOf(u"https://h/x?id=31"_qs), QString());
}

TEST(TaobaoLoginPieces, TheVerificationLinkMatchesByParsedHostAndPort) {
  const struct {
    QString verifyHost, page, link;
  } cases[] = {
      {u"127.0.0.1:4431"_qs, u"<a href=\"https://127.0.0.1:4431/login_protect.htm?pid=ab\">"_qs,
       u"https://127.0.0.1:4431/login_protect.htm?pid=ab"_qs},
      {u"127.0.0.1:4431"_qs, u"<a href='http://127.0.0.1:4431/p?a=1&amp;b=2'>"_qs,
       u"http://127.0.0.1:4431/p?a=1&b=2"_qs},
      {u"127.0.0.1:4431"_qs, u"<a href=\"https://127.0.0.1:4432/p\">"_qs, QString()},
      {u"127.0.0.1:4431"_qs, u"<a href=\"https://127.0.0.1:44310/p\">"_qs, QString()},
      {u"127.0.0.1:4431"_qs, u"<a href=\"https://127.0.0.1:4431.evil.example/p\">"_qs, QString()},
      {u"127.0.0.1:4431"_qs, u"<a href=\"https://evil.example/?h=127.0.0.1:4431\">"_qs, QString()},
      {u"127.0.0.1:4431"_qs, u"<a href=\"https://127.0.0.1:4431@evil.example/p\">"_qs, QString()},
      {u"127.0.0.1:4431"_qs, u"<a href=\"https://u@127.0.0.1:4431/p\">"_qs, QString()},
      {u"127.0.0.1:4431"_qs, u"<a href=\"ftp://127.0.0.1:4431/p\">"_qs, QString()},
      {u"127.0.0.1:4431"_qs, u"see https://127.0.0.1:4431/p unquoted"_qs, QString()},
      {u"127.0.0.1:4431"_qs,
       u"<a href=\"https://evil.example/\">x</a><a href=\"https://127.0.0.1:4431/ok\">"_qs,
       u"https://127.0.0.1:4431/ok"_qs},
      {u"aq.taobao.example"_qs, u"<a href=\"http://aq.taobao.example/v\">"_qs,
       u"http://aq.taobao.example/v"_qs},
      {u"aq.taobao.example"_qs, u"<a href=\"https://AQ.taobao.example/v\">"_qs,
       u"https://AQ.taobao.example/v"_qs},
      {u"aq.taobao.example"_qs, u"<a href=\"https://aq.taobao.example:8443/v\">"_qs, QString()},
      {u"aq.taobao.example"_qs, u"<a href=\"http://aq.taobao.example.evil/v\">"_qs, QString()},
      {u"aq.taobao.example"_qs, u"<a href=\"http://aq.evil/v\">"_qs, QString()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindVerifyLink(c.page, c.verifyHost), c.link)
        << c.verifyHost.toStdString() << " " << c.page.toStdString();
}

TEST(TaobaoLoginPieces, SignedInNeeds200TheMarkerAndNoRedirect) {
  const QString account = u"<div id=\"J_BaseInfoSet\" data-nick=\"n\">"_qs;
  const struct {
    int status;
    QString location, body;
    bool signedIn;
  } cases[] = {
      {200, {}, account, true},
      {302, u"https://login/member/login.jhtml"_qs, account, false},
      {200, u"https://login/"_qs, account, false},
      {502, {}, u"<h1>502 Bad Gateway</h1>"_qs, false},
      {502, {}, account, false},
      {500, {}, u"<h1>500</h1>"_qs, false},
      {200, {}, u"<html>维护中</html>"_qs, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsSignedInReply(c.status, c.location, c.body), c.signedIn) << c.status << c.body.toStdString();
}

TEST(TaobaoLoginPieces, PictureFormatsByTheirFirstBytes) {
  const struct {
    QByteArray data;
    QString format;
  } cases[] = {
      {QByteArray("\xFF\xD8\xFF\xE0rest", 8), u"jpeg"_qs},
      {QByteArray("\x89PNG\r\n\x1A\n....", 12), u"png"_qs},
      {"GIF89a...", u"gif"_qs},
      {"GIF87a...", u"gif"_qs},
      {"BM" + QByteArray(60, '\0'), u"bmp"_qs},
      {"BM", QString()},
      {"<html>", QString()},
      {{}, QString()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PictureFormat(c.data), c.format) << c.data.left(8).toHex().toStdString();
}

TEST(TaobaoLoginPieces, TheDiagnosticFileNameStaysInItsFolder) {
  const QDateTime time(QDate(2026, 3, 7), QTime(9, 5, 2));
  const struct {
    QString nick, name;
  } cases[] = {
      {u"lumora_demo_shop"_qs, u"lumora_demo_shopFastLogin0307090502.html"_qs},
      {u"张三-1.x"_qs, u"张三-1.xFastLogin0307090502.html"_qs},
      {u"../../etc/passwd"_qs, u"_._.._etc_passwdFastLogin0307090502.html"_qs},
      {u"a\\b:c*d?\n"_qs, u"a_b_c_d__FastLogin0307090502.html"_qs},
      {u".hidden"_qs, u"_hiddenFastLogin0307090502.html"_qs},
  };
  for (const auto& c : cases) EXPECT_EQ(DiagnosticFileName(c.nick, time), c.name) << c.nick.toStdString();
}

}  // namespace
}  // namespace lumora
