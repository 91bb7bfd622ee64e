/*
 * Drives a publishing window without widgets. TPublishWindowLogic holds a shared TPublishRun, the
 * ticks and shown statuses of its rows, and a phase that decides which actions are enabled. Open
 * fills the seller-category and template lists, offers each interrupted run from the journal for
 * resume or undo, and then loads the product details. Every slow step goes through RunWorker: work
 * on a worker thread, then a result step that updates the logic. While a run works, reports travel
 * through TPublishRelay, which queues them onto the logic object until the logic detaches it.
 */
#include "forms/publish/publishwindowlogic.h"

#include <QMetaObject>
#include <QPointer>
#include <QSaveFile>
#include <exception>
#include <mutex>
#include <utility>

#include "app/application.h"
#include "app/msgbox.h"
#include "app/refcounted.h"
#include "common/base/exception.h"
#include "common/base/quit.h"
#include "common/base/report.h"
#include "common/settings/settings.h"
#include "common/shops/shop.h"
#include "common/shops/shopstate.h"
#include "common/top/itemcalls.h"
#include "forms/taobao/taobaoauth.h"
#include "system/shell.h"

namespace lumora {

// Carries the run's reports from the worker to the logic. The logic detaches it when it goes;
// a report posted before that is bound to the logic object, and Qt drops it with the object.
class TPublishRelay {
 public:
  // The relay is held by shared_ptr both here and in each worker's observer, so it can outlive the
  // logic. This raw pointer is its only link back.
  explicit TPublishRelay(TPublishWindowLogic* logic) : logic_(logic) {}

  void Detach() {
    // This takes the same mutex as Post, so once Detach returns, no new report can be queued for
    // the logic.
    const std::lock_guard lock(mutex_);
    logic_ = nullptr;
  }

  void Progress(int position, const QString& text) {
    Post([position, text](TPublishWindowLogic& logic) { logic.OnProgress(position, text); });
  }
  void RowChanged(int index) {
    Post([index](TPublishWindowLogic& logic) { logic.OnRowChanged(index); });
  }
  void SessionRefreshed(const TPublishShop& shop) {
    Post([shop](TPublishWindowLogic& logic) { logic.OnSessionRefreshed(shop); });
  }

 private:
  template <class F>
  void Post(F step) {
    // The lock is held across invokeMethod, so Detach cannot clear logic_ between the null check
    // and the posting.
    const std::lock_guard lock(mutex_);
    if (!logic_) return;
    TPublishWindowLogic* logic = logic_;
    // The logic is the call's context object, so a queued step still pending when the logic is
    // destroyed is discarded with it.
    QMetaObject::invokeMethod(
        logic, [logic, step = std::move(step)] { step(*logic); }, Qt::QueuedConnection);
  }

  std::mutex mutex_;
  TPublishWindowLogic* logic_;
};

namespace {

// The run's observer: posts, never waits. A program that is ending stops the run before its
// next product.
class TRelayObserver final : public TPublishObserver {
 public:
  // rows is false for a recovery run, whose row indices do not match the window's rows.
  TRelayObserver(std::shared_ptr<TPublishRelay> relay, TPublishRun& run, bool rows)
      : relay_(std::move(relay)), run_(run), rows_(rows) {}

  void Progress(int position, const QString& text) override {
    // The quit check happens on each report, so a quitting program stops the run at its next
    // report rather than at once.
    if (ProgramQuitting()) run_.RequestStop();
    relay_->Progress(position, text);
  }
  void RowChanged(int index) override {
    if (ProgramQuitting()) run_.RequestStop();
    // A recovery run's row reports are not forwarded, because OnRowChanged reads the window run's
    // status at that index.
    if (rows_) relay_->RowChanged(index);
  }
  void SessionRefreshed(const TPublishShop& shop) override {
    // The window's own run keeps its pair itself; an interrupted run's refresh spent the pair
    // the window's run holds.
    if (!rows_) relay_->SessionRefreshed(shop);
  }

 private:
  std::shared_ptr<TPublishRelay> relay_;
  TPublishRun& run_;
  bool rows_;  // the rows are the window's (not those of an interrupted run)
};

// Joins the status text and the check text with a full-width semicolon. For example, status "A"
// and check "B" give "A；B". If either is empty the other is returned alone, and both empty give an
// empty string.
QString CheckedRowStatus(const TUploadStatus& status) {
  const QString check = status.CheckTextCopy();
  const QString text = status.StatusTextCopy();
  if (check.isEmpty()) return text;
  return text.isEmpty() ? check : text + QStringLiteral("；") + check;
}

// The rows of the last run that ended published, as the program's item list keeps them.
QList<TLumoraTaobaoItem> PublishedItems(TPublishRun& run) {
  QList<TLumoraTaobaoItem> items;
  for (int i = 0; i < run.Count(); ++i) {
    TUploadStatus& status = run.Status(i);
    // Only rows that took part in the run and whose state is UploadPublished are kept. Rows in
    // UploadExists or UploadFailed are left out.
    if (!status.Selected || status.State.load() != UploadPublished) continue;
    const TLmrItem& product = run.Product(i);
    TLumoraTaobaoItem item;
    item.num_iid = status.NumIidCopy();
    item.title = product.Title;
    item.outer_id = product.Id;
    item.pic_url = product.Image;
    item.price = product.Price;
    items.append(item);
  }
  return items;
}

// This is the initial ShowBox hook, mapping each kind to the program's matching message box.
void DefaultBox(TPublishBoxKind kind, const QString& text) {
  switch (kind) {
    case TPublishBoxKind::Info:
      return InfoBox(text);
    case TPublishBoxKind::Warning:
      return WarningBox(text);
    case TPublishBoxKind::Error:
      return ErrorBox(text);
  }
}

struct TTOPKeys {
  QByteArray appKey;
  QByteArray secret;
};

// The keys are read before a worker starts and captured by value, so the worker never reads the
// settings itself.
TTOPKeys ReadTOPKeys() {
  const TSettings settings = ProgramSettings();
  return {settings.ReadString(TSetting::TOPAppKey).toUtf8(),
          settings.ReadString(TSetting::TOPAppSecret).toUtf8()};
}

}  // namespace

// The run and the relay are created here and held by shared_ptr, so workers can keep them after
// the logic is gone. The hooks set below connect the logic to the application, message boxes,
// authorisation, the browser and the clock. Each is a function object that can be replaced.
TPublishWindowLogic::TPublishWindowLogic(TPublishAccount account, TPublishShop shop, QByteArray codes,
                                         QObject* parent)
    : QObject(parent),
      account_(std::move(account)),
      nick_(shop.Nick),
      codes_(std::move(codes)),
      run_(std::make_shared<TPublishRun>(account_, std::move(shop))),
      relay_(std::make_shared<TPublishRelay>(this)) {
  // Bound work passes this as RunAsync's owner, and unbound work passes null. The result steps of
  // unbound work therefore check a QPointer themselves. With no application object this throws,
  // which StartRun catches.
  RunWorker = [this](bool bound, std::function<void()> work, std::function<void()> result) {
    TMyApplication* app = TMyApplication::Instance();
    if (!app) throw Exception(QStringLiteral("no application object"));
    app->RunAsync(
        bound ? this : nullptr, [work = std::move(work)](TMyAnonymousThread&) { work(); },
        [result = std::move(result)](TMyAnonymousThread&) { result(); });
  };
  ShowBox = DefaultBox;
  Ask = [](const QString& text) { return QuestionBox(text) == QMessageBox::Yes; };
  AuthorizeCurrentShop = [] { return lumora::AuthorizeCurrentShop(); };
  OpenUrl = [](const QString& url) { return sys::OpenWebAddress(url); };
  Clock = [] { return QDateTime::currentDateTime(); };
}

TPublishWindowLogic::~TPublishWindowLogic() {
  // Detaching first means no report posted from here on targets the object being destroyed.
  relay_->Detach();
  // A run still under way keeps going on its worker, which holds its own reference; it
  // finishes its current product at most.
  if (phase_ == TPublishPhase::Running || phase_ == TPublishPhase::Stopping) run_->RequestStop();
  // A recovery still under way is asked to stop as well.
  if (recovery_) recovery_->RequestStop();
}

// --- state --------------------------------------------------------------------------------

void TPublishWindowLogic::SetPhase(TPublishPhase phase) {
  // PhaseChanged is emitted even when the phase does not change, so listeners re-read the enabled
  // states after every call.
  phase_ = phase;
  emit PhaseChanged();
}

void TPublishWindowLogic::SetProgress(int position, const QString& text) {
  progressPosition_ = position;
  // An empty text keeps the previous caption, so a position-only report leaves the text as it was.
  if (!text.isEmpty()) progressText_ = text;
  emit ProgressChanged();
}

void TPublishWindowLogic::Box(TPublishBoxKind kind, const QString& text) const {
  // Without a ShowBox hook, no message is shown.
  if (ShowBox) ShowBox(kind, text);
}

void TPublishWindowLogic::Close() {
  // The phase becomes Closed before CloseWanted, so results arriving later find Closed and are
  // dropped.
  SetPhase(TPublishPhase::Closed);
  emit CloseWanted();
}

// This is the run's current pair, which StartRun and OnSessionRefreshed replace.
TPublishShop TPublishWindowLogic::Shop() const { return run_->Shop(); }

QString TPublishWindowLogic::SwitchCaption() const {
  // Stopping keeps the stop caption while SwitchEnabled turns the button off.
  return phase_ == TPublishPhase::Running || phase_ == TPublishPhase::Stopping ? QStringLiteral("停止铺货")
                                                                               : QStringLiteral("开始铺货");
}

bool TPublishWindowLogic::SwitchEnabled() const {
  return phase_ == TPublishPhase::Idle || phase_ == TPublishPhase::Running;
}

// The lists may be refreshed while details load or an item is being deleted, but not during a run
// or a recovery.
bool TPublishWindowLogic::RefreshEnabled() const {
  return phase_ == TPublishPhase::Loading || phase_ == TPublishPhase::Idle ||
         phase_ == TPublishPhase::Deleting;
}

bool TPublishWindowLogic::DeleteEnabled() const { return phase_ == TPublishPhase::Idle; }

bool TPublishWindowLogic::ChoicesEnabled() const { return phase_ == TPublishPhase::Idle; }

// Rows exist only after DetailsLoaded. Before that, every row accessor returns an empty value.
bool TPublishWindowLogic::ValidRow(int row) const { return loaded_ && row >= 0 && row < run_->Count(); }

int TPublishWindowLogic::RowCount() const { return loaded_ ? run_->Count() : 0; }

QString TPublishWindowLogic::RowTitle(int row) const {
  return ValidRow(row) ? run_->Product(row).Title : QString();
}

QString TPublishWindowLogic::RowStatus(int row) const {
  // This returns the shown status, not the run's, so a deleted row can show text of its own.
  return row >= 0 && row < shownStatus_.size() ? shownStatus_.at(row) : QString();
}

bool TPublishWindowLogic::RowTicked(int row) const {
  return row >= 0 && row < ticks_.size() && ticks_.at(row);
}

QByteArray TPublishWindowLogic::RowNumIid(int row) const {
  return ValidRow(row) ? run_->Status(row).NumIidCopy() : QByteArray();
}

quint8 TPublishWindowLogic::RowState(int row) const {
  // An invalid row reports UploadNotFinished.
  return ValidRow(row) ? run_->Status(row).State.load() : UploadNotFinished;
}

void TPublishWindowLogic::SetRowTicked(int row, bool ticked) {
  if (row >= 0 && row < ticks_.size()) ticks_[row] = ticked;
}

void TPublishWindowLogic::SetAllTicked(bool ticked) {
  // Unlike SetRowTicked, which emits nothing, this announces every row.
  for (bool& tick : ticks_) tick = ticked;
  for (int i = 0; i < ticks_.size(); ++i) emit RowChanged(i);
}

bool TPublishWindowLogic::AllTicked() const {
  for (bool tick : ticks_)
    if (!tick) return false;
  // An empty row list does not count as all ticked.
  return !ticks_.isEmpty();
}

QString TPublishWindowLogic::RowLog(int row) const {
  // The run's log lines are joined with CRLF for display.
  return ValidRow(row) ? run_->Status(row).LogCopy().join(QStringLiteral("\r\n")) : QString();
}

// --- opening --------------------------------------------------------------------------------

void TPublishWindowLogic::Open() {
  // Lists cached on the shop record are reused. An empty cache or an unknown shop starts a TOP
  // refresh, which RefreshEnabled allows only in some phases.
  if (TMyTaobaoShop* shop = ProgramShops().FindByNick(nick_)) {
    if (shop->SellerCats.isEmpty())
      RefreshSellerCats();
    else
      FillSellerCats(shop->SellerCats);
    if (shop->DeliveryTemplates.isEmpty())
      RefreshDeliveryTemplates();
    else
      FillTemplates(shop->DeliveryTemplates);
  } else {
    RefreshSellerCats();
    RefreshDeliveryTemplates();
  }
  try {
    // A journal that cannot be read is only logged, and no run is offered from it.
    interrupted_ = TPublishRun::FindInterrupted(account_.AccountDir, nick_);
  } catch (const std::exception& e) {
    DebugOutput(QStringLiteral("publish: the journal cannot be read: ") + ExceptionMessage(e));
  }
  OfferInterrupted();
}

void TPublishWindowLogic::OfferInterrupted() {
  // Each run is taken off the list before it is offered, so declining both questions moves on to
  // the next. Accepting starts that recovery and returns, and Recovered calls back here for the
  // rest. Details load only once the list is empty.
  while (!interrupted_.isEmpty()) {
    const TInterruptedRun run = interrupted_.takeFirst();
    const QString text =
        QStringLiteral("店铺“%1”有一次未完成的铺货（%2开始，%3个商品未完成）。\n要继续这次铺货吗？")
            .arg(nick_, run.Started.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
            .arg(run.Unfinished);
    if (Ask(text)) return Recover(run, true);
    if (Ask(QStringLiteral("要撤销这次铺货吗？它已添加但未完成的宝贝将被删除。"))) return Recover(run, false);
  }
  LoadDetails();
}

void TPublishWindowLogic::Recover(const TInterruptedRun& interrupted, bool resume) {
  SetPhase(TPublishPhase::Recovering);
  // The bar gets 100 steps per product, with at least one product: 3 codes give 300, and none give
  // 100.
  progressMax_ = qMax<qsizetype>(1, interrupted.Codes.size()) * 100;
  SetProgress(0, resume ? QStringLiteral("正在继续上次未完成的铺货...")
                        : QStringLiteral("正在撤销上次未完成的铺货..."));
  // The recovery uses a run object of its own, so the window's run and rows stay untouched. It
  // starts from the window run's current pair.
  recovery_ = std::make_shared<TPublishRun>(account_, run_->Shop());
  auto recovery = recovery_;
  auto relay = relay_;
  auto outcome = std::make_shared<std::pair<bool, QString>>(false, QString());
  const qint64 runId = interrupted.RunId;
  QPointer<TPublishWindowLogic> self(this);
  const QString nick = nick_;
  RunWorker(
      false,
      [recovery, relay, outcome, runId, resume] {
        try {
          // If Lock fails, outcome stays false with Lock's message, and the return skips the
          // Unlock below.
          if (!recovery->Lock(outcome->second)) return;
          TRelayObserver observer(relay, *recovery, false);
          outcome->first = resume ? recovery->Resume(runId, &observer, outcome->second)
                                  : recovery->Undo(runId, &observer, outcome->second);
        } catch (const std::exception& e) {
          outcome->first = false;
          outcome->second = ExceptionMessage(e);
        }
        // This is reached after the recovery or a caught exception, and it releases only a lock
        // that was taken.
        if (recovery->Locked()) recovery->Unlock();
      },
      [self, recovery, outcome, resume, nick] {
        // For a resume, the published rows reach the program even if the window is already gone.
        if (resume) ApplyRunToProgram(nick, recovery->SessionChecked(), PublishedItems(*recovery));
        if (self) self->Recovered(*recovery, resume, outcome->first, outcome->second);
      });
}

void TPublishWindowLogic::Recovered(TPublishRun& recovery, bool resume, bool ok, const QString& message) {
  recovery_.reset();
  // A session lost during recovery makes the next start go through authorisation again.
  if (!recovery.SessionChecked()) sessionChecked_ = false;
  if (!ok) {
    Box(TPublishBoxKind::Error,
        (resume ? QStringLiteral("继续上次的铺货失败：") : QStringLiteral("撤销上次的铺货失败：")) + message);
  } else if (resume) {
    // Only these three states are counted. Rows in any other state appear in none of the numbers.
    int published = 0, existing = 0, failed = 0;
    for (int i = 0; i < recovery.Count(); ++i) {
      const quint8 state = recovery.Status(i).State.load();
      published += state == UploadPublished;
      existing += state == UploadExists;
      failed += state == UploadFailed;
    }
    Box(TPublishBoxKind::Info, QStringLiteral("上次未完成的铺货已继续完成：成功%1个，已存在%2个，失败%3个。")
                                   .arg(published)
                                   .arg(existing)
                                   .arg(failed));
  } else {
    Box(TPublishBoxKind::Info, QStringLiteral("上次未完成的铺货已撤销。"));
  }
  // A close requested during recovery closes the window now, instead of offering the next run or
  // loading details.
  if (closeAfterRun_) return Close();
  OfferInterrupted();
}

void TPublishWindowLogic::LoadDetails() {
  SetPhase(TPublishPhase::Loading);
  SetProgress(0, QStringLiteral("正在获取商品详情..."));
  auto run = run_;
  auto outcome = std::make_shared<std::pair<bool, QString>>(false, QString());
  const QByteArray codes = codes_;
  RunWorker(
      true,
      [run, outcome, codes] {
        try {
          outcome->first = run->Load(codes, outcome->second);
        } catch (const std::exception& e) {
          outcome->first = false;
          outcome->second = ExceptionMessage(e);
        }
      },
      [this, outcome] { DetailsLoaded(outcome->first, outcome->second); });
}

void TPublishWindowLogic::DetailsLoaded(bool ok, const QString& message) {
  // After CloseRequest has set Closed during loading, the result is dropped.
  if (phase_ == TPublishPhase::Closed) return;
  if (!ok) {
    SetProgress(0, QStringLiteral("获取商品详情失败：") + message);
    Box(TPublishBoxKind::Error, message);
    // A load failure closes the window, which then has no rows to publish.
    return Close();
  }
  SetProgress(0, QStringLiteral("获取商品详情成功！"));
  loaded_ = true;
  ticks_.clear();
  shownStatus_.clear();
  for (int i = 0; i < run_->Count(); ++i) {
    // Every row starts ticked, with the status the load left for it.
    ticks_.append(true);
    shownStatus_.append(CheckedRowStatus(run_->Status(i)));
  }
  emit RowsLoaded();
  // Idle comes after RowsLoaded, so views hold the rows before the actions become enabled.
  SetPhase(TPublishPhase::Idle);
}

// --- seller categories and delivery templates --------------------------------------------

void TPublishWindowLogic::FillSellerCats(const TSellerCatList& cats) {
  sellerCats_ = SellerCatEntries(cats);
  emit SellerCatsChanged();
}

void TPublishWindowLogic::FillTemplates(const TDeliveryTemplateList& templates) {
  templates_ = DeliveryTemplateEntries(templates);
  emit TemplatesChanged();
}

void TPublishWindowLogic::RefreshSellerCats() {
  // A second refresh of the same list while one is under way is ignored.
  if (!RefreshEnabled() || catsRefreshing_) return;
  catsRefreshing_ = true;
  emit PhaseChanged();
  struct TResult {
    TSellerCatList list;
    bool ok = false;
    QString message;
  };
  auto result = std::make_shared<TResult>();
  const TTOPKeys keys = ReadTOPKeys();
  const QString nick = nick_;
  RunWorker(
      true,
      [result, keys, nick] {
        try {
          TTOPError error;
          // This call passes only the nick and no session pair.
          result->ok = GetSellerCats(keys.appKey, keys.secret, nick, result->list, &error);
          if (!result->ok) result->message = TOPErrorMessage(error);
        } catch (const std::exception& e) {
          result->message = ExceptionMessage(e);
        }
      },
      [this, result] {
        // The flag is cleared whether the call succeeded or not.
        catsRefreshing_ = false;
        emit PhaseChanged();
        if (!result->ok) {
          // A failure is only logged, and the list keeps its earlier entries.
          DebugOutput(QStringLiteral("获取宝贝分类失败：") + result->message);
          return;
        }
        // The shop is looked up again, because it may have been removed meanwhile. When found, its
        // cache gets the new list for later windows.
        if (TMyTaobaoShop* shop = ProgramShops().FindByNick(nick_)) shop->SellerCats = result->list;
        FillSellerCats(result->list);
      });
}

void TPublishWindowLogic::RefreshDeliveryTemplates() {
  if (!RefreshEnabled() || templatesRefreshing_) return;
  templatesRefreshing_ = true;
  emit PhaseChanged();
  struct TResult {
    TDeliveryTemplateList list;
    bool ok = false;
    QString message;
    TTOPError error;
    TTOPSessionParam refreshed;
  };
  auto result = std::make_shared<TResult>();
  const TTOPKeys keys = ReadTOPKeys();
  // The pair is copied when the refresh starts, not read on the worker.
  const TPublishShop shop = run_->Shop();
  RunWorker(
      true,
      [result, keys, shop] {
        // A refresh during the call is stored for the shop by the TOP layer at once.
        result->refreshed.ShopNick = shop.Nick;
        try {
          result->ok = GetDeliveryTemplates(keys.appKey, keys.secret, shop.Session, shop.RefreshToken,
                                            result->list, &result->refreshed, &result->error);
          if (!result->ok) result->message = TOPErrorMessage(result->error);
        } catch (const std::exception& e) {
          result->message = ExceptionMessage(e);
        }
      },
      [this, result] {
        templatesRefreshing_ = false;
        emit PhaseChanged();
        // A refreshed pair is applied even when the call itself failed afterwards.
        if (!result->refreshed.Session.isEmpty())
          OnSessionRefreshed({nick_, result->refreshed.Session, result->refreshed.RefreshToken});
        // Error code 27 marks the session unchecked, so the next start goes through authorisation
        // again.
        if (result->error.Code == 27) sessionChecked_ = false;
        if (!result->ok) {
          DebugOutput(QStringLiteral("获取运费模板失败：") + result->message);
          return;
        }
        if (TMyTaobaoShop* shop = ProgramShops().FindByNick(nick_)) shop->DeliveryTemplates = result->list;
        FillTemplates(result->list);
      });
}

// --- runs -----------------------------------------------------------------------------------

void TPublishWindowLogic::SwitchClick(const TPublishChoices& choices) {
  if (phase_ == TPublishPhase::Idle) return StartRun(choices);
  if (phase_ == TPublishPhase::Running) {
    run_->RequestStop();
    // The phase stays Stopping until the worker's result step calls RunEnded, which returns it to
    // Idle.
    SetPhase(TPublishPhase::Stopping);
  }
}

void TPublishWindowLogic::RetryFailedClick(const TPublishChoices& choices) {
  if (phase_ != TPublishPhase::Idle) return;
  const QList<int> failed = run_->FailedRows();
  if (failed.isEmpty()) return Box(TPublishBoxKind::Warning, QStringLiteral("没有铺货失败的商品！"));
  // The ticks become exactly the failed rows. With five rows and failures at 1 and 4, only rows 1
  // and 4 are ticked. The ticks stay that way even if StartRun then refuses.
  for (int i = 0; i < ticks_.size(); ++i) ticks_[i] = failed.contains(i);
  for (int i = 0; i < ticks_.size(); ++i) emit RowChanged(i);
  StartRun(choices);
}

void TPublishWindowLogic::StartRun(const TPublishChoices& choices) {
  if (!sessionChecked_) {
    // The authorisation works on the current shop; a window of another shop cannot renew its
    // own shop's session that way, so it only refuses a shop known to need authorisation.
    if (SameShopNick(nick_, CurrentShopNick())) {
      // Its dialogs run an event loop: the window may be gone when it returns.
      const QPointer<TPublishWindowLogic> self(this);
      if (!AuthorizeCurrentShop || !AuthorizeCurrentShop() || !self) return;
    } else if (const TMyTaobaoShop* shop = ProgramShops().FindByNick(nick_);
               shop && shop->EffectiveSessionState() == ShopSessionNeedsAuthorisation) {
      return Box(TPublishBoxKind::Warning,
                 QStringLiteral("店铺“%1”需要重新授权，请先切换到该店铺！").arg(nick_));
    }
  }
  if (phase_ != TPublishPhase::Idle) return;  // the authorisation's dialogs let the user act meanwhile
  const TMyTaobaoShop* shop = ProgramShops().FindByNick(nick_);
  // A shop unbound since the window opened cannot be published to, so the window closes.
  if (!shop) {
    Box(TPublishBoxKind::Warning, QStringLiteral("请先绑定店铺“") + nick_ + QStringLiteral("”"));
    return Close();
  }
  // The shop record holds the pair as the last authorisation or refresh left it, from
  // whichever window or thread that was.
  run_->SetShop({nick_, shop->TOPParam.Session, shop->TOPParam.RefreshToken});
  // This is set before the remaining checks, so a refusal for no rows or bad options does not ask
  // for authorisation again.
  sessionChecked_ = true;

  QList<int> rows;
  for (int i = 0; i < ticks_.size(); ++i)
    if (ticks_.at(i)) rows.append(i);
  if (rows.isEmpty()) return Box(TPublishBoxKind::Warning, QStringLiteral("请选择需要铺货的商品！"));
  TPublishOptions options;
  QString message;
  if (!PublishOptionsFrom(choices, Clock(), options, message)) return Box(TPublishBoxKind::Warning, message);
  // The lock is taken before Prepare. A failed Prepare releases it, so the next start can take it
  // again.
  if (!run_->Lock(message)) return Box(TPublishBoxKind::Warning, message);
  if (!run_->Prepare(rows, options, message)) {
    run_->Unlock();
    return Box(TPublishBoxKind::Warning, message);
  }

  closeAfterRun_ = false;
  // Four ticked rows give a maximum of 400.
  progressMax_ = int(rows.size()) * 100;
  progressText_.clear();
  // The text was just cleared, so the empty text here leaves the caption blank.
  SetProgress(0, {});
  SetPhase(TPublishPhase::Running);

  auto run = run_;
  auto relay = relay_;
  QPointer<TPublishWindowLogic> self(this);
  const QString nick = nick_;
  try {
    RunWorker(
        false,
        [run, relay] {
          TRelayObserver observer(relay, *run, true);
          try {
            run->Run(&observer);
            // The read-back makes no sense without a usable session or when the program ends.
            if (run->SessionChecked() && !ProgramQuitting()) run->CheckPublished(&observer);
          } catch (const std::exception& e) {
            DebugOutput(QStringLiteral("publish: the run ended with an error: ") + ExceptionMessage(e));
          }
          // This is reached after Run and CheckPublished, or after a caught exception, so the lock
          // is always released.
          run->Unlock();
        },
        [self, run, nick] {
          // This is applied before the window check, so the program's list is updated even if the
          // window has closed.
          ApplyRunToProgram(nick, run->SessionChecked(), PublishedItems(*run));
          if (self) self->RunEnded(run->StopMessage());
        });
  } catch (const std::exception& e) {
    // Only RunWorker can throw here. Its failure undoes the lock and the Running phase.
    run_->Unlock();
    SetPhase(TPublishPhase::Idle);
    Box(TPublishBoxKind::Error, ExceptionMessage(e));
  }
}

void TPublishWindowLogic::RunEnded(const QString& stopMessage) {
  if (!run_->SessionChecked()) sessionChecked_ = false;
  // The bar keeps its last position. The text becomes the stop message, or "done" when there is
  // none.
  SetProgress(progressPosition_, stopMessage.isEmpty() ? QStringLiteral("铺货完成") : stopMessage);
  SetPhase(TPublishPhase::Idle);
  // When a close was requested during the run, the window closes without the summary box.
  if (closeAfterRun_) return Close();
  QString text = QStringLiteral("铺货完成，请检查铺货结果！");
  if (!stopMessage.isEmpty()) text += QStringLiteral("\n") + stopMessage;
  Box(TPublishBoxKind::Info, text);
}

void TPublishWindowLogic::OnRowChanged(int row) {
  // Reports that arrive before the rows are loaded are ignored.
  if (!ValidRow(row)) return;
  while (shownStatus_.size() <= row) shownStatus_.append(QString());
  shownStatus_[row] = CheckedRowStatus(run_->Status(row));
  emit RowChanged(row);
}

void TPublishWindowLogic::OnProgress(int position, const QString& text) { SetProgress(position, text); }

void TPublishWindowLogic::OnSessionRefreshed(const TPublishShop& shop) {
  // The refresh spent the old pair; the run that did not make it must use the new one. A run
  // under way is left alone (and takes the shop record's pair at its next start anyway).
  if (phase_ == TPublishPhase::Running || phase_ == TPublishPhase::Stopping) return;
  run_->SetShop(shop);
}

// Returns whether the window may close now. While work is under way, it may ask to stop and close
// later instead.
bool TPublishWindowLogic::CloseRequest() {
  switch (phase_) {
    case TPublishPhase::Loading:
    case TPublishPhase::Idle:
    case TPublishPhase::Deleting:
    case TPublishPhase::Closed:
      // A load, a deletion or a refresh under way has nothing for a closed window: their
      // results are dropped, a deletion's announcement still goes out.
      phase_ = TPublishPhase::Closed;
      return true;
    case TPublishPhase::Running:
    case TPublishPhase::Stopping:
    case TPublishPhase::Recovering:
      break;
  }
  // A second request while the window waits to close is refused without asking again.
  if (closeAfterRun_) return false;
  if (!Ask(QStringLiteral("请等待铺货工作完成！\n要在当前商品完成后停止铺货并关闭窗口吗？"))) return false;
  closeAfterRun_ = true;
  // During recovery only the recovery run is stopped. The phase stays Recovering, and Recovered
  // closes the window.
  if (phase_ == TPublishPhase::Recovering) {
    if (recovery_) recovery_->RequestStop();
    return false;
  }
  // The window stays open. RunEnded closes it once the worker's result step arrives.
  run_->RequestStop();
  SetPhase(TPublishPhase::Stopping);
  return false;
}

// --- the row menu and the report ----------------------------------------------------------

void TPublishWindowLogic::ViewItem(int row) {
  const QByteArray numIid = RowNumIid(row);
  // Rows not yet published have no num_iid and open nothing.
  if (numIid.isEmpty()) return;
  OpenUrl(TPublishRun::ItemPageUrl(numIid));
}

void TPublishWindowLogic::DeleteItem(int row) {
  // Deletion is allowed only in Idle, so it never overlaps a run.
  if (!DeleteEnabled() || !ValidRow(row)) return;
  const QByteArray numIid = RowNumIid(row);
  if (numIid.isEmpty()) return;
  SetPhase(TPublishPhase::Deleting);
  auto run = run_;
  auto outcome = std::make_shared<std::pair<bool, QString>>(false, QString());
  QPointer<TPublishWindowLogic> self(this);
  // This work is unbound, so the result step checks self.
  RunWorker(
      false,
      [run, outcome, row] {
        try {
          outcome->first = run->DeleteItem(row, outcome->second);
        } catch (const std::exception& e) {
          outcome->first = false;
          outcome->second = ExceptionMessage(e);
        }
      },
      [self, outcome, row, numIid] {
        // The deletion is announced to the program even when the window is already gone.
        if (outcome->first)
          if (TMyApplication* app = TMyApplication::Instance())
            app->Notify(mmtTaobaoItemDeleted, new TUnicodeStringParam(QString::fromLatin1(numIid)));
        if (self) self->ItemDeleted(row, outcome->first, outcome->second);
      });
}

void TPublishWindowLogic::ItemDeleted(int row, bool ok, const QString& message) {
  // A result that arrives after the window closed is dropped.
  if (phase_ == TPublishPhase::Closed) return;
  SetPhase(TPublishPhase::Idle);
  if (!ok) return Box(TPublishBoxKind::Error, QStringLiteral("删除宝贝失败：") + message);
  // Only the shown status is changed here.
  if (row < shownStatus_.size()) shownStatus_[row] = QStringLiteral("已删除");
  emit RowChanged(row);
  Box(TPublishBoxKind::Info, QStringLiteral("宝贝已删除！"));
}

void TPublishWindowLogic::CopyTitle(int row) {
  // Without a clipboard hook, nothing is copied.
  if (ValidRow(row) && SetClipboard) SetClipboard(RowTitle(row));
}

void TPublishWindowLogic::CopyStatus(int row) {
  if (ValidRow(row) && SetClipboard) SetClipboard(run_->Status(row).StatusTextCopy());
}

void TPublishWindowLogic::SaveReport() {
  // There is nothing to report before the details load. Without a file hook, the call does
  // nothing.
  if (!loaded_ || !AskReportFile) return;
  const QString path = AskReportFile();
  if (path.isEmpty()) return;
  // QSaveFile replaces the target only on commit, so a failed write leaves an existing file
  // unchanged.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(run_->ReportCsv()) < 0 || !file.commit())
    return Box(TPublishBoxKind::Error, QStringLiteral("保存铺货报告失败：") + file.errorString());
  // The bar keeps its position, and only the caption reports the saved path.
  SetProgress(progressPosition_, QStringLiteral("铺货报告已保存：") + path);
}

}  // namespace lumora
