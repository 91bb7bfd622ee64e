#include "app/notifications.h"

#include <algorithm>

namespace lumora {

void TMulticastEventList::DropDeadEntries() {
  // A new object may reuse the address of a destroyed one; its stale entry must not count
  // as "already subscribed".
  std::erase_if(entries_, [](const Entry& e) { return e.alive.isNull(); });
}

int TMulticastEventList::Subscribe(QObject* owner, const QByteArray& method, TMulticastEvent handler) {
  DropDeadEntries();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].owner == owner && entries_[i].method == method) return static_cast<int>(i);
  }
  entries_.push_back(Entry{owner, QPointer<QObject>(owner), method, std::move(handler), nextSerial_++});
  return static_cast<int>(entries_.size() - 1);
}

void TMulticastEventList::Unsubscribe(QObject* owner, const QByteArray& method) {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.owner == owner && e.method == method; });
  if (it != entries_.end()) entries_.erase(it);
}

void TMulticastEventList::Deliver(TMyApplication& sender, TMulticastMessageType type,
                                  TRefCountedObject* param) {
  std::vector<quint64> serials;
  serials.reserve(entries_.size());
  for (const Entry& e : entries_) serials.push_back(e.serial);

  for (const quint64 serial : serials) {
    const auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.serial == serial; });
    if (it == entries_.end() || it->alive.isNull()) continue;
    // The handler may unsubscribe itself; keep it alive for the duration of the call.
    const TMulticastEvent handler = it->handler;
    try {
      handler(sender, type, param);
    } catch (...) {
      // One failing window must not keep the notification from the others.
    }
  }
}

int TMulticastEventList::Count() const {
  return static_cast<int>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.alive.isNull(); }));
}

}  // namespace lumora
