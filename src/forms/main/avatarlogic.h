#pragma once

// What the main window's avatar shows: the current shop's head picture, fetched once and kept
// in the shop's record, or the skin's picture without a shop. Widget-free; the window shows
// what this decides and starts the fetches it asks for.

#include <QByteArray>
#include <QSet>
#include <QString>

#include "common/shops/shop.h"

namespace lumora {

class TAvatarLogic {
 public:
  struct TDecision {
    bool showCached = false;  // the shop's HeadImage; otherwise the skin's picture
    QString fetch;            // a nick whose head picture to download now, or empty
  };
  // On every refresh: a shop with a cached picture shows it; one without gets its picture
  // fetched (once at a time per nick) and shows the skin's meanwhile; no shop shows the skin's.
  TDecision Refresh(const TMyTaobaoShop* current);

  // A fetch of nick ended. A picture goes into the record of that shop only while it is still
  // the current one; true when it did (the window then shows it).
  bool Fetched(TMyTaobaoShopList& shops, const QString& currentNick, const QString& nick, bool success,
               const QByteArray& picture);

  bool Fetching(const QString& nick) const { return fetching_.contains(nick.toLower()); }

 private:
  QSet<QString> fetching_;  // nicks in lower case
};

}  // namespace lumora
