#pragma once

// The Taobao shops bound to the signed-in platform account: one record per shop with its
// hosting state, its TOP credentials and a few per-shop caches, and the list that owns them.
// Records and lists belong to the main thread; workers fill lists of their own.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

#include "common/top/itemcalls.h"

namespace lumora {

// Binding a further shop is refused when the list already holds this many.
inline constexpr int MaxBoundShops = 5;

// Values of TMyTaobaoShop::SessionState.
inline constexpr quint8 ShopSessionUnknown = 0;
inline constexpr quint8 ShopSessionValid = 1;
inline constexpr quint8 ShopSessionNeedsAuthorisation = 2;

// The TOP credentials of one shop. The expiries are local date-times, invalid when unknown.
class TTOPParam {
 public:
  QByteArray Session;  // empty when the shop has none
  QByteArray RefreshToken;
  QDateTime SessionExpires;
  QDateTime RefreshExpires;
};

class TMyTaobaoShop {
 public:
  QString Nick;  // the key of the record; see SameShopNick
  // The hosting state as the platform reports it; -10 and 10 mean hosted. The client writes
  // 0 into records it creates, 10 after starting hosting and -9 after stopping it.
  qint32 State = 0;
  TTOPParam TOPParam;
  QDateTime HostingExpires;  // local; invalid when the platform gives none
  quint8 SessionState = ShopSessionUnknown;
  bool IsDefault = false;  // the platform's default-shop mark
  // Caches of the windows: the shop's head picture and the shop's seller categories and
  // delivery templates as TOP last listed them.
  QByteArray HeadImage;
  TSellerCatList SellerCats;
  TDeliveryTemplateList DeliveryTemplates;

  // A shop without a session needs authorisation whatever SessionState says.
  quint8 EffectiveSessionState() const {
    return TOPParam.Session.isEmpty() ? ShopSessionNeedsAuthorisation : SessionState;
  }
  bool IsHosted() const { return State == -10 || State == 10; }
};

// True when two nicks name the same shop: equal after conversion to the system code page,
// with ASCII letters compared without case. The second byte of a double-byte character is
// compared exactly, so two Chinese characters never pass for each other.
bool SameShopNick(const QString& a, const QString& b);

// The bound shops in the platform's order, shops added later at the end.
class TMyTaobaoShopList {
 public:
  TMyTaobaoShopList() = default;
  TMyTaobaoShopList(const TMyTaobaoShopList&) = delete;
  TMyTaobaoShopList& operator=(const TMyTaobaoShopList&) = delete;

  // Appends the record, which the list then owns; returns it.
  TMyTaobaoShop* Add(std::unique_ptr<TMyTaobaoShop> shop);
  // Replaces the content with copies of source's records. A copy carries Nick, State,
  // IsDefault, HostingExpires and the TOP credentials; its SessionState starts at 0 and its
  // caches start empty.
  void Assign(const TMyTaobaoShopList& source);
  void Clear();

  int Count() const { return static_cast<int>(shops_.size()); }
  // index 0 .. Count() - 1.
  TMyTaobaoShop* Items(int index) const { return shops_.at(static_cast<std::size_t>(index)).get(); }

  // The first record whose nick is the same shop (SameShopNick), or -1 / null.
  int IndexOfNick(const QString& nick) const;
  TMyTaobaoShop* FindByNick(const QString& nick) const;
  // The first record with the platform's default mark, or null.
  TMyTaobaoShop* FirstDefault() const;
  // Records whose State is -10 or 10.
  int HostedCount() const;

 private:
  std::vector<std::unique_ptr<TMyTaobaoShop>> shops_;
};

}  // namespace lumora
