#pragma once

// Keeps the program-wide item lists of the current shop in step with Taobao: loads the shop's
// warehouse items, then its on-sale items, and puts them in place of OnSaleItems and
// InventoryItems when the shop is still the current one. Started when the current shop changes.

#include <QByteArray>
#include <QList>
#include <QString>

#include "app/threads.h"
#include "common/top/itemlist.h"

namespace lumora {

class TSyncTaobaoItemsThread : public TAsyncWorkSyncResultThread {
 public:
  // Call on the main thread, then Start().
  TSyncTaobaoItemsThread(QString nick, QByteArray session, QByteArray refreshToken);
  ~TSyncTaobaoItemsThread() override;
  static TSyncTaobaoItemsThread* Run(const QString& nick, const QByteArray& session,
                                     const QByteArray& refreshToken);

  const QString Nick;
  QList<TLumoraTaobaoItem> Inventory;
  QList<TLumoraTaobaoItem> OnSale;
  // Whether the result step put the lists in place.
  bool Applied = false;

 protected:
  void DoWork() override;
  void DoResult() override;

 private:
  bool Load(bool inventory, QList<TLumoraTaobaoItem>& list);

  QByteArray session_;
  QByteArray refreshToken_;
  QByteArray appKey_;
  QByteArray secret_;
};

}  // namespace lumora
