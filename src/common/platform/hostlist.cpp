#include "common/platform/hostlist.h"

#include <QMutexLocker>
#include <QStringList>

namespace lumora {

namespace {

constexpr quint16 kDefaultHostPort = 1024;

bool IsSeparator(QChar c) { return c == u',' || c.unicode() <= u' '; }

}  // namespace

void THostList::AddHost(const QString& host, quint16 port) {
  QMutexLocker lock(&mutex_);
  hosts_.push_back(TPlatformHost{host, port});
}

std::vector<TPlatformHost> THostList::Snapshot() const {
  QMutexLocker lock(&mutex_);
  return hosts_;
}

int THostList::Count() const {
  QMutexLocker lock(&mutex_);
  return static_cast<int>(hosts_.size());
}

THostList& PlatformHosts() {
  static THostList hosts;
  return hosts;
}

QStringList SplitCommaText(const QString& text) {
  QStringList entries;
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    while (i < n && IsSeparator(text[i])) ++i;
    if (i >= n) break;
    QString entry;
    if (text[i] == u'"') {
      ++i;
      while (i < n) {
        if (text[i] == u'"') {
          if (i + 1 < n && text[i + 1] == u'"') {
            entry += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        entry += text[i++];
      }
    } else {
      const qsizetype start = i;
      while (i < n && !IsSeparator(text[i])) ++i;
      entry = text.mid(start, i - start);
    }
    entries.append(entry);
  }
  return entries;
}

int LoadHostList(const QString& serverList, THostList& hosts, const QString& firstDefaultHost,
                 const QString& secondDefaultHost) {
  int added = 0;
  const QStringList entries = SplitCommaText(serverList);
  for (const QString& raw : entries) {
    const QString entry = raw.trimmed();
    if (entry.isEmpty()) continue;
    const qsizetype colon = entry.indexOf(u':');
    const QString host = colon < 0 ? entry : entry.left(colon);
    quint32 port = 80;
    if (colon >= 0 && colon + 1 < entry.size()) {
      port = 0;
      for (qsizetype i = colon + 1; i < entry.size() && entry[i] >= u'0' && entry[i] <= u'9'; ++i) {
        port = port * 10 + (entry[i].unicode() - u'0');
        // A port beyond the 16-bit range would be cut to another port by the transport.
        if (port > 65535) break;
      }
      if (port == 0 || port > 65535) continue;
    }
    // A host name is required: an entry like ":8080" would leave the list unusable and keep
    // the default hosts out.
    if (host.isEmpty()) continue;
    hosts.AddHost(host, static_cast<quint16>(port));
    ++added;
  }
  if (hosts.IsEmpty()) {
    hosts.AddHost(firstDefaultHost, kDefaultHostPort);
    hosts.AddHost(secondDefaultHost, kDefaultHostPort);
    added += 2;
  }
  return added;
}

}  // namespace lumora
