#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <vector>

namespace lumora {

struct TPlatformHost {
  QString Host;
  quint16 Port = 80;
  bool operator==(const TPlatformHost&) const = default;
};

// The hosts of the platform's web service, in the order the settings give them. Filled once
// at start on the main thread; workers sending requests read it at the same time.
class THostList {
 public:
  void AddHost(const QString& host, quint16 port);
  std::vector<TPlatformHost> Snapshot() const;
  int Count() const;
  bool IsEmpty() const { return Count() == 0; }

 private:
  mutable QMutex mutex_;
  std::vector<TPlatformHost> hosts_;
};

// The host list of the platform service client.
THostList& PlatformHosts();

// Appends the entries of a ServerList setting: entries are separated by commas or blanks and
// may be enclosed in double quotes; "host:port" or "host" (port 80). An entry is skipped when
// its host is empty or its port is not a number from 1 to 65535 (only the leading digits of
// the text after the first ":" count). When the list is still empty afterwards the two default
// hosts are appended, first then second, both on port 1024. Returns the number of hosts appended.
int LoadHostList(const QString& serverList, THostList& hosts, const QString& firstDefaultHost,
                 const QString& secondDefaultHost);

// The entries of a comma text: commas and blanks separate, an entry may be quoted with
// double quotes ("" inside quotes is one quote character).
QStringList SplitCommaText(const QString& text);

}  // namespace lumora
