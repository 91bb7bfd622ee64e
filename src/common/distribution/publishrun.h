#pragma once

// One publishing run into one Taobao shop: loads the platform products, publishes the chosen
// ones through TOP step by step, and survives crashes, kills and lost replies through a
// journal in the account's folder and one lock per shop. Used by the publishing window and by
// lumora-cli publish; widget-free.
//
// Threads: Load, Run, Resume, Undo, CheckPublished and DeleteItem block on the network and run
// on a worker thread; the observer is called on that thread and must not wait for the main
// thread. Everything else may be called from any thread.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

#include "common/distribution/lmritem.h"

namespace lumora {

// The publishing state of a row.
inline constexpr quint8 UploadNotFinished = 0;  // new, or being published
inline constexpr quint8 UploadFailed = 2;
inline constexpr quint8 UploadPublished = 3;
inline constexpr quint8 UploadWaiting = 4;  // ticked, waiting in the current run
inline constexpr quint8 UploadExists = 5;   // the shop already sells the product
inline constexpr quint8 UploadSkipped = 6;  // the run was stopped before it

// One row of a run. The worker writes, any thread reads through the copies.
class TUploadStatus {
 public:
  std::atomic<quint8> State{UploadNotFinished};
  bool Selected = false;

  QStringList LogCopy() const;
  QString StatusTextCopy() const;
  QByteArray NumIidCopy() const;
  // What the read-back after the run found different (empty when the item is as published).
  QString CheckTextCopy() const;

  void AppendLog(const QString& line);
  void SetStatusText(const QString& text);
  void SetNumIid(const QByteArray& numIid);
  void SetCheckText(const QString& text);
  void ClearForRun();  // State 4, empty status text, log and check text

 private:
  mutable QMutex lock_;
  QStringList log_;
  QString statusText_ = QStringLiteral("等待铺货");
  QByteArray numIid_;
  QString checkText_;
};

// Each SKU's quantity on publishing, capped so that the item's total stays within TOP's limit.
inline constexpr int PublishSkuQuantity = 9999;
inline constexpr int TOPItemMaxQuantity = 999999;
// The quantity each of skuCount SKUs gets (the item's own without SKUs).
int PublishSkuQuantityFor(int skuCount);
// The pause between consecutive picture uploads or joins of one product.
inline constexpr int PublishPacingMs = 100;

// Where a new item goes when it is complete.
enum class TPlacement { OnSale, InStock, AtTime };

struct TPublishOptions {
  QByteArray PostFee;      // "12.00", or empty
  QByteArray SellerCatId;  // empty: none
  QByteArray TemplateId;   // empty: none
  TPlacement Placement = TPlacement::OnSale;
  QDateTime ListTime;  // with AtTime
};

// The signed-in platform account the run records distributions for; AccountDir holds the
// journal and the lock files.
struct TPublishAccount {
  QByteArray UserName;
  QByteArray PassDigest;
  QString AccountDir;
};

// The shop and its TOP credentials; the run keeps the session and refresh token as a pair.
struct TPublishShop {
  QString Nick;
  QByteArray Session;
  QByteArray RefreshToken;
};

class TPublishObserver {
 public:
  virtual ~TPublishObserver() = default;
  // Progress bar position (runs from 0 to ticked rows x 100) and, when not empty, the step text.
  virtual void Progress(int position, const QString& text) = 0;
  // Row index changed its state, status text, item id or log.
  virtual void RowChanged(int index) = 0;
  // TOP refreshed the shop's session; the run already stored it for the shop.
  virtual void SessionRefreshed(const TPublishShop& shop) { (void)shop; }
};

// A run whose journal says running while nobody holds its shop's lock.
struct TInterruptedRun {
  qint64 RunId = 0;
  QString Nick;
  QDateTime Started;
  QByteArrayList Codes;
  int Unfinished = 0;  // rows that are neither published, existing nor rolled back
};

struct TJournalRun;

class TPublishRun {
 public:
  TPublishRun(TPublishAccount account, TPublishShop shop);
  ~TPublishRun();
  TPublishRun(const TPublishRun&) = delete;
  TPublishRun& operator=(const TPublishRun&) = delete;

  TPublishShop Shop() const;
  // Takes the shop's session and refresh token as the shop record holds them now (another
  // window, a sync or an authorisation may have renewed them) and counts the session as
  // usable again; the nick stays. Not during Run.
  void SetShop(const TPublishShop& shop);
  // The pause between picture calls of one product (PublishPacingMs unless changed).
  void SetPacing(int ms);
  // TaobaoItemPageBase + "/item.htm?id=" + the id.
  static QString ItemPageUrl(const QByteArray& numIid);

  // The products of the codes (one, or several joined by ","), one row each.
  bool Load(const QByteArray& codes, QString& message);
  int Count() const;
  const TLmrItem& Product(int index) const;
  TUploadStatus& Status(int index);

  // The shop's lock for this run: false with the message for the user when another window or
  // process holds it. Released by Unlock, the destructor, or the system when the process dies.
  bool Lock(QString& message);
  void Unlock();
  bool Locked() const;

  // Marks the rows of the run (Selected, State 4, fresh texts) and the others not selected;
  // false with "请选择需要铺货的商品！" when rows is empty.
  bool Prepare(const QList<int>& rows, const TPublishOptions& options, QString& message);
  // Publishes the prepared rows in order; needs the lock.
  void Run(TPublishObserver* observer);
  // Rows that ended failed in the last run ("重试失败的").
  QList<int> FailedRows() const;

  // Stop before the next product; the current one finishes.
  void RequestStop();
  bool StopRequested() const;
  // False once TOP said the session is no longer authorised: the run stopped before the next
  // product and the shop needs authorisation.
  bool SessionChecked() const;
  // Why the run stopped early (a long call ban, the authorisation), empty otherwise.
  QString StopMessage() const;

  // Interrupted runs of nick in the account's journal.
  static QList<TInterruptedRun> FindInterrupted(const QString& accountDir, const QString& nick);
  // 继续: loads the products of the interrupted run and goes on from each row's state.
  bool Resume(qint64 runId, TPublishObserver* observer, QString& message);
  // 撤销: deletes the items the interrupted run had added and not finished.
  bool Undo(qint64 runId, TPublishObserver* observer, QString& message);

  // Reads each published item back and marks rows whose item differs.
  void CheckPublished(TPublishObserver* observer);
  // "删除宝贝" of the row's item; takes the shop's lock for the call.
  bool DeleteItem(int index, QString& message);
  // product code, item id, state, message: one line a row, UTF-8 with a header line.
  QByteArray ReportCsv() const;

 private:
  // The lock, then the journal's record of the interrupted run; nullopt with the message.
  std::optional<TJournalRun> OpenInterrupted(qint64 runId, QString& message);

  class TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace lumora
