#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <typeinfo>
#include <vector>

namespace lumora {

class TMyApplication;
class TRefCountedObject;

// What changed in the shared state. The ordinal travels as one byte.
enum TMulticastMessageType : std::uint8_t {
  mmtBalanceChanged,
  mmtUserInfoChanged,
  mmtUserMobileChanged,
  mmtDigitCertChanged,
  mmtSafeCardChanged,
  mmtCategorysChanged,
  mmtMyShopsChanged,
  mmtCurrentShopChanged,
  mmtCartChanged,
  mmtSoftConfigChanged,
  mmtIssueItemsChanged,
  mmtAskIssueItem,  // param: TUnicodeStringParam with the Taobao item id
  mmtAskPostUserInfo,
  mmtShowSupplierOrder,
  mmtShowDealerOrder,
  mmtTaobaoItemDeleted,
  mmtOrderChanged,
};

// A handler receives the application object, the type and the parameter (may be null). The
// parameter belongs to the sender; a handler that keeps it adds a reference of its own.
using TMulticastEvent =
    std::function<void(TMyApplication& sender, TMulticastMessageType type, TRefCountedObject* param)>;

// The subscriber list of the application object. Main thread only.
//
// An entry is identified by its owner together with its method, so each window has one entry
// per method and one window's Unsubscribe never removes another window's entry. An owner that
// is destroyed without unsubscribing is never called again.
class TMulticastEventList {
 public:
  // Appends the handler unless the same owner and method are present; returns its position.
  int Subscribe(QObject* owner, const QByteArray& method, TMulticastEvent handler);
  void Unsubscribe(QObject* owner, const QByteArray& method);
  // Calls the handlers in list order. A handler that throws is skipped over; handlers may
  // subscribe and unsubscribe meanwhile: entries added now wait for the next notification,
  // entries removed now are not called.
  void Deliver(TMyApplication& sender, TMulticastMessageType type, TRefCountedObject* param);
  // Entries whose owner still exists.
  int Count() const;

 private:
  struct Entry {
    QObject* owner;
    QPointer<QObject> alive;
    QByteArray method;
    TMulticastEvent handler;
    quint64 serial;
  };
  void DropDeadEntries();

  std::vector<Entry> entries_;
  quint64 nextSerial_ = 1;
};

// Identity of a member function, for TMulticastEventList.
template <class Method>
QByteArray MethodKey(Method method) {
  QByteArray key(typeid(Method).name());
  key.append(reinterpret_cast<const char*>(&method), sizeof(method));
  return key;
}

}  // namespace lumora
