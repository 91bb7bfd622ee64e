#pragma once

// The rules of the publishing window "淘宝铺货 - nick" without its widgets. One logic drives
// one TPublishRun of the window's shop: the detail load, the rows and their ticks, the
// seller-category and template lists, the start, stop and end of a run, the row menu, the
// report, the closing rules and the offer of an interrupted run of the shop. The window only
// shows what this class says and hands the user's actions in; tests drive it directly.
//
// Every step that blocks (the platform, TOP, the journal's Resume and Undo) runs on a worker.
// The run's observer is called on the worker; it posts to this object, so nothing waits for
// the main thread and nothing reaches a logic that is gone. The end of a run updates the
// program's shop and item lists whether or not the window still exists; the window's part of
// it is skipped once the window is closed (the journal keeps the outcome).

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "common/distribution/publishrun.h"
#include "forms/publish/publishrules.h"

namespace lumora {

class TPublishRelay;

enum class TPublishBoxKind { Info, Warning, Error };

// Where the window stands.
enum class TPublishPhase {
  Loading,     // the product details are being loaded
  Recovering,  // an interrupted run of the shop is continued or undone
  Idle,        // details loaded, no run
  Running,     // a run publishes
  Stopping,    // the dealer asked to stop; the current product finishes
  Deleting,    // "删除宝贝" of a row is under way
  Closed,      // the window was told to close
};

class TPublishWindowLogic : public QObject {
  Q_OBJECT
 public:
  // The run's account and shop (its session and refresh token as the shop record holds them)
  // and the product codes given to OpenPublishing.
  TPublishWindowLogic(TPublishAccount account, TPublishShop shop, QByteArray codes,
                      QObject* parent = nullptr);
  ~TPublishWindowLogic() override;

  // --- the steps, production ones by default; tests replace them -------------------------
  // Runs work on a worker thread and result on the main thread. With bound set the result is
  // dropped when this logic is gone; otherwise it always runs (the program-wide part of a
  // run's end).
  std::function<void(bool bound, std::function<void()> work, std::function<void()> result)> RunWorker;
  std::function<void(TPublishBoxKind kind, const QString& text)> ShowBox;
  // A question with Yes and No; true for Yes.
  std::function<bool(const QString& text)> Ask;
  // Makes sure the current shop has a usable session (AuthorizeCurrentShop).
  std::function<bool()> AuthorizeCurrentShop;
  std::function<bool(const QString& url)> OpenUrl;
  std::function<void(const QString& text)> SetClipboard;
  // Where the report goes; empty when the user cancelled.
  std::function<QString()> AskReportFile;
  std::function<QDateTime()> Clock;

  // --- what the window calls --------------------------------------------------------------
  // The first showing: offers an interrupted run of the shop, then loads the details.
  void Open();
  // "开始铺货" and "停止铺货".
  void SwitchClick(const TPublishChoices& choices);
  // "重试失败的": ticks the rows that failed in the last run, and only them, then starts.
  void RetryFailedClick(const TPublishChoices& choices);
  // True when the window may close now. During a run the user is asked whether to stop after
  // the current product; then the window closes itself when the run has ended.
  bool CloseRequest();

  // The row menu and the row click; nothing happens for an index out of range.
  void ViewItem(int row);
  void DeleteItem(int row);
  void CopyTitle(int row);
  void CopyStatus(int row);
  QString RowLog(int row) const;

  void SaveReport();
  void RefreshSellerCats();
  void RefreshDeliveryTemplates();

  // --- what the window shows --------------------------------------------------------------
  const QString& ShopNick() const { return nick_; }
  TPublishPhase Phase() const { return phase_; }
  // The run's shop as it stands (its pair after a refresh).
  TPublishShop Shop() const;
  QString SwitchCaption() const;
  bool SwitchEnabled() const;
  bool RefreshEnabled() const;  // the two refresh buttons
  bool SellerCatsRefreshing() const { return catsRefreshing_; }
  bool TemplatesRefreshing() const { return templatesRefreshing_; }
  bool DeleteEnabled() const;   // "删除宝贝" and "重试失败的"
  bool ChoicesEnabled() const;  // freight, category and placement controls
  bool SessionChecked() const { return sessionChecked_; }

  int RowCount() const;
  QString RowTitle(int row) const;
  // The status column: the text the row showed when the run last announced it, with what the
  // check after the run found appended.
  QString RowStatus(int row) const;
  bool RowTicked(int row) const;
  QByteArray RowNumIid(int row) const;
  quint8 RowState(int row) const;
  void SetRowTicked(int row, bool ticked);
  void SetAllTicked(bool ticked);  // "全选"
  bool AllTicked() const;

  int ProgressMax() const { return progressMax_; }
  int ProgressPosition() const { return progressPosition_; }
  const QString& ProgressText() const { return progressText_; }

  const QList<TChoiceEntry>& SellerCatChoices() const { return sellerCats_; }
  const QList<TChoiceEntry>& TemplateChoices() const { return templates_; }

 signals:
  void PhaseChanged();
  void RowsLoaded();
  void RowChanged(int row);
  void ProgressChanged();
  void SellerCatsChanged();
  void TemplatesChanged();
  // The window is to close (a failed detail load, a shop no longer bound, a close asked
  // during a run once the run has ended).
  void CloseWanted();

 private:
  friend class TPublishRelay;
  using TRunPtr = std::shared_ptr<TPublishRun>;

  void SetPhase(TPublishPhase phase);
  void SetProgress(int position, const QString& text);
  void Box(TPublishBoxKind kind, const QString& text) const;
  void Close();
  void OfferInterrupted();
  void Recover(const TInterruptedRun& interrupted, bool resume);
  void Recovered(TPublishRun& recovery, bool resume, bool ok, const QString& message);
  void LoadDetails();
  void DetailsLoaded(bool ok, const QString& message);
  void ItemDeleted(int row, bool ok, const QString& message);
  void FillSellerCats(const TSellerCatList& cats);
  void FillTemplates(const TDeliveryTemplateList& templates);
  void StartRun(const TPublishChoices& choices);
  void RunEnded(const QString& stopMessage);
  // From the run's observer, on the main thread.
  void OnRowChanged(int row);
  void OnProgress(int position, const QString& text);
  void OnSessionRefreshed(const TPublishShop& shop);
  bool ValidRow(int row) const;

  TPublishAccount account_;
  QString nick_;
  QByteArray codes_;
  TRunPtr run_;
  TRunPtr recovery_;                    // the interrupted run being continued or undone
  QList<TInterruptedRun> interrupted_;  // still to offer
  std::shared_ptr<TPublishRelay> relay_;
  TPublishPhase phase_ = TPublishPhase::Loading;
  bool loaded_ = false;
  bool sessionChecked_ = false;
  bool closeAfterRun_ = false;
  bool catsRefreshing_ = false;
  bool templatesRefreshing_ = false;
  QList<bool> ticks_;
  QStringList shownStatus_;
  int progressMax_ = 100;
  int progressPosition_ = 0;
  QString progressText_;
  QList<TChoiceEntry> sellerCats_;
  QList<TChoiceEntry> templates_;
};

}  // namespace lumora
