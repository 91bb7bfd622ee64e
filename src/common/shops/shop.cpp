/*
 * Compares shop nicks byte by byte in the system code page, and keeps the list of shop records.
 * Each record is held by unique_ptr, so the raw pointers from Add, Items and the lookups stay
 * valid until Clear or Assign replaces the content. Lookups scan in list order and return the
 * first match.
 */
#include "common/shops/shop.h"

#include "common/text/codepage.h"

namespace lumora {

namespace {

// GBK lead bytes; the byte behind one belongs to the same character.
bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Adds 32, so 'A' (65) becomes 'a' (97). Bytes outside 'A'–'Z' pass through unchanged.
unsigned char LowerAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

}  // namespace

bool SameShopNick(const QString& a, const QString& b) {
  const QByteArray x = WideToSys(a);
  const QByteArray y = WideToSys(b);
  // Nicks of different byte length differ at once, so one double-byte character never matches two
  // ASCII characters.
  if (x.size() != y.size()) return false;
  for (qsizetype i = 0; i < x.size(); ++i) {
    const auto cx = static_cast<unsigned char>(x[i]);
    const auto cy = static_cast<unsigned char>(y[i]);
    // The trail byte of a pair may fall in 'A'–'Z', so it is compared exactly. 0x81 0x41 and 0x81
    // 0x61 differ, while "Ab" and "aB" match. A lead byte at the very end is compared alone.
    if (IsLeadByte(cx)) {
      if (cx != cy) return false;
      if (i + 1 < x.size()) {
        ++i;
        if (x[i] != y[i]) return false;
      }
      continue;
    }
    if (LowerAscii(cx) != LowerAscii(cy)) return false;
  }
  return true;
}

TMyTaobaoShop* TMyTaobaoShopList::Add(std::unique_ptr<TMyTaobaoShop> shop) {
  shops_.push_back(std::move(shop));
  return shops_.back().get();
}

void TMyTaobaoShopList::Assign(const TMyTaobaoShopList& source) {
  // Self-assignment returns early; otherwise Clear would destroy the records about to be copied.
  if (&source == this) return;
  Clear();
  shops_.reserve(source.shops_.size());
  for (const auto& from : source.shops_) {
    auto copy = std::make_unique<TMyTaobaoShop>();
    copy->Nick = from->Nick;
    copy->State = from->State;
    copy->IsDefault = from->IsDefault;
    copy->HostingExpires = from->HostingExpires;
    copy->TOPParam = from->TOPParam;
    shops_.push_back(std::move(copy));
  }
}

void TMyTaobaoShopList::Clear() { shops_.clear(); }

int TMyTaobaoShopList::IndexOfNick(const QString& nick) const {
  for (std::size_t i = 0; i < shops_.size(); ++i) {
    if (SameShopNick(shops_[i]->Nick, nick)) return static_cast<int>(i);
  }
  return -1;
}

TMyTaobaoShop* TMyTaobaoShopList::FindByNick(const QString& nick) const {
  const int index = IndexOfNick(nick);
  return index < 0 ? nullptr : shops_[static_cast<std::size_t>(index)].get();
}

TMyTaobaoShop* TMyTaobaoShopList::FirstDefault() const {
  for (const auto& shop : shops_) {
    if (shop->IsDefault) return shop.get();
  }
  return nullptr;
}

int TMyTaobaoShopList::HostedCount() const {
  int count = 0;
  for (const auto& shop : shops_) {
    if (shop->IsHosted()) ++count;
  }
  return count;
}

}  // namespace lumora
