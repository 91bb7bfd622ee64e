#include "common/log/secretnames.h"

namespace lumora {

namespace {

// Where a value in free text ends.
bool EndsValue(QChar c) {
  return c == u'&' || c == u'#' || c.isSpace() || QStringView(u"\"'<>()[]{},;").contains(c);
}

// The content of "<name>...</name>" left out, for every secret element.
void BlankXmlElement(QString& text, const QString& name) {
  const QString open = u'<' + name + u'>';
  const QString close = QStringLiteral("</") + name + u'>';
  qsizetype from = 0;
  while ((from = text.indexOf(open, from)) >= 0) {
    const qsizetype start = from + open.size();
    const qsizetype end = text.indexOf(close, start);
    if (end < 0) {
      // A cut reply: nothing after the opening tag can be told apart from the secret.
      text.truncate(start);
      return;
    }
    text.remove(start, end - start);
    from = start + close.size();
  }
}

// The string of "\"name\":\"...\"" (blanks around the colon allowed) emptied.
void BlankJsonMember(QString& text, const QString& name) {
  const QString key = u'"' + name + u'"';
  qsizetype from = 0;
  while ((from = text.indexOf(key, from)) >= 0) {
    qsizetype i = from + key.size();
    while (i < text.size() && text[i].isSpace()) ++i;
    if (i >= text.size() || text[i] != u':') {
      from = i;
      continue;
    }
    ++i;
    while (i < text.size() && text[i].isSpace()) ++i;
    if (i >= text.size() || text[i] != u'"') {
      from = i;
      continue;
    }
    const qsizetype start = i + 1;
    qsizetype end = start;
    while (end < text.size() && text[end] != u'"') end += text[end] == u'\\' ? 2 : 1;
    text.remove(start, qMin(end, text.size()) - start);
    from = start;
  }
}

// The path of the address whose query holds position at: the text before the last "?"
// ahead of it, from its last blank or quote on.
QStringView PathBefore(const QString& text, qsizetype at) {
  const qsizetype question = text.lastIndexOf(u'?', at);
  if (question < 0) return {};
  qsizetype start = question;
  while (start > 0 && !text[start - 1].isSpace() && text[start - 1] != u'"' && text[start - 1] != u'\'')
    --start;
  QStringView address = QStringView(text).sliced(start, question - start);
  // "http://host:port/path": only the path counts.
  if (const qsizetype scheme = address.indexOf(u"://"); scheme >= 0) {
    const qsizetype slash = address.indexOf(u'/', scheme + 3);
    address = slash < 0 ? QStringView() : address.sliced(slash);
  }
  return address;
}

}  // namespace

bool IsSecretParameter(QByteArrayView name, QStringView path) {
  for (const char* secret : kSecretParameters)
    if (name == secret) return true;
  for (const TPathSecretParameter& secret : kPathSecretParameters)
    if (name == secret.name && path.endsWith(QLatin1StringView(secret.path))) return true;
  return false;
}

QByteArray WithoutSecretValues(const QByteArray& query, QStringView path) {
  QByteArray result;
  result.reserve(query.size());
  qsizetype start = 0;
  while (start <= query.size()) {
    qsizetype end = query.indexOf('&', start);
    if (end < 0) end = query.size();
    const QByteArrayView pair = QByteArrayView(query).sliced(start, end - start);
    const qsizetype equals = pair.indexOf('=');
    if (equals >= 0 && IsSecretParameter(pair.first(equals), path))
      result += pair.first(equals + 1);
    else
      result += pair;
    if (end < query.size()) result += '&';
    start = end + 1;
  }
  return result;
}

QString WithoutSecretElements(const QString& reply) {
  QString text = reply;
  for (const char* element : kSecretReplyElements) {
    const QString name = QString::fromLatin1(element);
    BlankXmlElement(text, name);
    BlankJsonMember(text, name);
  }
  return text;
}

QString WithoutSecretsInText(const QString& text) {
  QString result = WithoutSecretElements(text);
  qsizetype i = 0;
  while ((i = result.indexOf(u'=', i)) >= 0) {
    // The name runs back to the "?" or "&" that opens the pair.
    qsizetype nameStart = i;
    while (nameStart > 0 && result[nameStart - 1] != u'?' && result[nameStart - 1] != u'&' &&
           !EndsValue(result[nameStart - 1]) && result[nameStart - 1] != u'=')
      --nameStart;
    const bool inQuery = nameStart > 0 && (result[nameStart - 1] == u'?' || result[nameStart - 1] == u'&');
    const QByteArray name = QStringView(result).sliced(nameStart, i - nameStart).toLatin1();
    ++i;
    if (!inQuery || !IsSecretParameter(name, PathBefore(result, nameStart))) continue;
    qsizetype end = i;
    while (end < result.size() && !EndsValue(result[end])) ++end;
    result.remove(i, end - i);
  }
  return result;
}

}  // namespace lumora
