/*
 * Checks how DecodeReplyText chooses a code page for a reply body. A charset in the Content-Type
 * header comes first. After that comes a meta tag for HTML types or the XML declaration for XML
 * types, and last the system code page. One table of named cases runs through a single loop. A
 * charset name that is found but not recognised yields an empty string instead of falling back.
 * Two more tests pin down the empty body and a long run of bare meta tags that must still be
 * searched in linear time.
 */
#include <gtest/gtest.h>

#include "common/http/winhttpsession.h"
#include "common/text/codepage.h"

namespace lumora {
namespace {

const QByteArray kGbk = "\xd6\xd0\xce\xc4";           // 中文 in GBK
const QByteArray kUtf8 = "\xe4\xb8\xad\xe6\x96\x87";  // 中文 in UTF-8
// The expected text for both byte forms; each successful decode in the table is compared against
// it or built from it.
const QString kWord = QString::fromUtf8(kUtf8);

// What the system code page (GBK) makes of the bytes.
QString AsSystem(const QByteArray& bytes) { return ToWide(bytes, CP_GBK); }

TEST(ReplyText, CodePageComesFromHeaderThenPageThenSystem) {
  const QByteArray metaUtf8 =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">" + kUtf8 +
      "</head></html>";
  // A meta charset given in quotes is not taken as a name, so with no other hint this body falls
  // to the system page.
  const QByteArray quotedMetaOnly = "<meta charset=\"utf-8\"><p>" + kUtf8;
  // The first tag is skipped for its quotes, and the search goes on to find the charset in the
  // second tag's content attribute.
  const QByteArray quotedThenNamed =
      "<meta charset=\"utf-8\"><meta http-equiv='Content-Type' content='text/html; charset=utf-8'>" + kUtf8;
  const QByteArray xmlUtf8 = "<?xml version=\"1.0\" encoding=\"utf-8\"?><r>" + kUtf8 + "</r>";
  const QByteArray xmlGbk = "<?xml version=\"1.0\" encoding=\"GBK\"?><r>" + kGbk + "</r>";
  // The header runs past 1100 bytes. The case using it expects the header to be treated as absent,
  // so its GBK body ends up on the system page.
  const QByteArray longHeader = "text/html; charset=utf-8; q=" + QByteArray(1100, 'x');

  struct Case {
    const char* name;
    QByteArray contentType;  // null: no header
    QByteArray body;
    // An empty QString marks a charset that was named but could not be used.
    QString expected;
  } cases[] = {
      {"header charset GBK", "text/html; charset=GBK", kGbk, kWord},
      {"header charset utf-8 beats the system page", "text/plain; charset=utf-8", kUtf8, kWord},
      {"header charset name is compared without case", "text/html; charset=Utf-8", kUtf8, kWord},
      {"parameter behind the charset makes the name unknown", "text/html; charset=GBK; foo=bar", kGbk,
       QString()},
      {"quoted charset in the header is unknown", "text/html; charset=\"utf-8\"", kUtf8, QString()},
      {"'Charset=' in another letter case is not a charset", "text/plain; Charset=utf-8", kUtf8,
       AsSystem(kUtf8)},
      {"html meta gb2312", "text/html", "<meta content=\"text/html; charset=gb2312\">" + kGbk,
       QString::fromUtf8("<meta content=\"text/html; charset=gb2312\">") + kWord},
      {"html meta utf-8", "text/html", metaUtf8, QString::fromUtf8(metaUtf8)},
      {"html type in other letter case", "TEXT/Html", metaUtf8, QString::fromUtf8(metaUtf8)},
      {"leading part of text/html", "text/h", metaUtf8, QString::fromUtf8(metaUtf8)},
      {"no header at all reads the page", QByteArray(), metaUtf8, QString::fromUtf8(metaUtf8)},
      {"quoted meta value names nothing: system page", "text/html", quotedMetaOnly, AsSystem(quotedMetaOnly)},
      {"a later meta tag names the charset", "text/html", quotedThenNamed,
       QString::fromUtf8(quotedThenNamed)},
      {"unknown meta charset gives an empty text", "text/html", "<meta content=\"charset=klingon\">x",
       QString()},
      {"html with parameters is not html", "text/html; level=1", metaUtf8, AsSystem(metaUtf8)},
      {"plain text ignores meta tags", "text/plain", metaUtf8, AsSystem(metaUtf8)},
      {"xml declaration utf-8", "text/xml", xmlUtf8, QString::fromUtf8(xmlUtf8)},
      {"application/xml declaration GBK", "application/xml", xmlGbk,
       QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><r>") + kWord + QStringLiteral("</r>")},
      {"xml without declaration: system page", "application/xml", "<r>" + kGbk + "</r>",
       QStringLiteral("<r>") + kWord + QStringLiteral("</r>")},
      {"xml encoding after the declaration does not count", "text/xml",
       "<?xml version=\"1.0\"?><r encoding=\"utf-8\">" + kGbk + "</r>",
       QStringLiteral("<?xml version=\"1.0\"?><r encoding=\"utf-8\">") + kWord + QStringLiteral("</r>")},
      {"unknown xml encoding gives an empty text", "text/xml", "<?xml encoding=\"klingon\"?><r/>", QString()},
      {"overlong header counts as missing", longHeader, kGbk, kWord},
      {"other types use the system page", "application/json", kGbk, kWord},
  };
  for (const Case& c : cases) {
    // Tags each failure with the case name, since all cases share one EXPECT.
    SCOPED_TRACE(c.name);
    // contentType is passed as stored, so the null QByteArray of the no-header case reaches
    // DecodeReplyText as a missing header.
    EXPECT_EQ(DecodeReplyText(c.body, c.contentType), c.expected);
  }
}

TEST(ReplyText, EmptyBodyIsEmptyText) {
  // Even a usable charset gives no text when there are no bytes to decode.
  EXPECT_TRUE(DecodeReplyText(QByteArray(), "text/html; charset=utf-8").isEmpty());
}

TEST(ReplyText, ManyEmptyMetaNamesStayLinear) {
  // Bad input must not make the page search quadratic.
  QByteArray body;
  // 200000 copies make 1.2 MB of unfinished tags. A search that rescanned the rest of the body
  // from each tag would do quadratic work here.
  for (int i = 0; i < 200000; ++i) body += "<meta ";
  // The only charset value is empty, so no name is found and the body must come out as the system
  // page decodes it.
  body += "charset=\"\"";
  EXPECT_EQ(DecodeReplyText(body, "text/html"), AsSystem(body));
}

}  // namespace
}  // namespace lumora
