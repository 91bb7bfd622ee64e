/*
 * Reads a seller's nick out of a Taobao item page. ItemPageSellerNick tries two text markers in
 * turn through QuotedAfter, and ReadItemSellerNick builds the item URL from the settings and
 * fetches the page.
 */
#include "common/web/itempage.h"

#include "common/settings/settings.h"
#include "common/text/url.h"

namespace lumora {

namespace {

QString QuotedAfter(const QString& page, QStringView marker) {
  const qsizetype at = page.indexOf(marker);
  if (at < 0) return {};
  const qsizetype from = at + marker.size();
  const qsizetype end = page.indexOf(u'"', from);
  // An unclosed value gives an empty result rather than the rest of the page.
  return end < 0 ? QString() : page.mid(from, end - from);
}

}  // namespace

QString ItemPageSellerNick(const QString& page) {
  QString nick = QuotedAfter(page, u"sellerNick:\"");
  // The data-nick marker is tried when the first gives nothing: no marker, no closing quote, or
  // empty quotes.
  if (nick.isEmpty()) nick = QuotedAfter(page, u"data-nick=\"");
  // Only a nick that contains '%' is decoded, so a plain nick passes through unchanged.
  if (nick.contains(u'%')) nick = QString::fromUtf8(UrlDecode(nick.toUtf8()));
  return nick;
}

QString ReadItemSellerNick(TWinHttpSession& http, const QByteArray& itemId) {
  QString base = ProgramSettings().ReadString(TSetting::TaobaoItemPageBase);
  while (base.endsWith(u'/')) base.chop(1);
  const QString url = base + QStringLiteral("/item.htm?id=") + QString::fromLatin1(UrlEncode(itemId, "*._-"));
  return ItemPageSellerNick(http.GetText(url));
}

}  // namespace lumora
