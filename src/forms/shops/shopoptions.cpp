/*
 * Loads the shop's trade options from the platform once and saves edits back, each through one
 * worker call. A TOptionsCall built on the main thread is shared by the work and result closures.
 * Its Run passes the account and options to LoadShopConfig or SaveShopConfig and turns an
 * exception into a failed result. loading_ and saving_ mark a call in flight, and every change to
 * them emits Changed. The result step writes the program's TradeOptions record even after this
 * object is gone; only the flags, the signals and the boxes need self.
 */
#include "forms/shops/shopoptions.h"

#include <QPointer>
#include <memory>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/base/exception.h"
#include "common/base/report.h"
#include "common/platform/accountstate.h"

namespace lumora {

namespace {

// One load or save on a worker: the account copied on the main thread, the options, the result.
struct TOptionsCall {
  // These initialisers read the account when make_shared builds the call, which happens on the
  // main thread in TabShown or Save.
  QByteArray userName = ProgramUser().UserName;
  QByteArray passDigest = ProgramUser().PassDigest;
  TTradeOptions options;
  bool ok = false;
  QString message;

  template <class TCall>
  void Run(TCall call) {
    try {
      // The call returns the success flag and fills message itself. On an exception the
      // exception's text takes its place.
      ok = call(userName, passDigest, options, message);
    } catch (const std::exception& e) {
      ok = false;
      message = ExceptionMessage(e);
    }
  }
};

}  // namespace

TShopOptionsLogic::TShopOptionsLogic(QObject* parent) : QObject(parent) {
  // The result step runs also after the window has gone: what the platform confirmed reaches
  // the program's record either way.
  RunWorker = [](std::function<void()> work, std::function<void()> result) {
    TMyApplication* app = TMyApplication::Instance();
    if (!app) throw Exception(QStringLiteral("no application object"));
    app->RunAsync(
        nullptr, [work = std::move(work)](TMyAnonymousThread&) { work(); },
        [result = std::move(result)](TMyAnonymousThread&) { result(); });
  };
  ShowBox = [](TBoxKind kind, const QString& text) {
    if (kind == TBoxKind::Info) return InfoBox(text);
    if (kind == TBoxKind::Warning) return WarningBox(text);
    return ErrorBox(text);
  };
}

TShopOptionsLogic::TValues TShopOptionsLogic::Values() {
  const TTradeOptions& options = TradeOptions();
  QString comment = options.CommentText;
  // The editor gets LF line breaks, and Save turns them back into CR LF.
  comment.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return {options.OrderDelay, options.PartSendGoods, options.AutoComment, comment};
}

void TShopOptionsLogic::TabShown() {
  // A load that is in flight or already done makes a repeated tab show do nothing. After a failed
  // load the loaded flag stays false, so the next show tries again.
  if (TradeOptionsLoaded() || loading_) return;
  loading_ = true;
  emit Changed();
  auto load = std::make_shared<TOptionsCall>();
  RunWorker([load] { load->Run([](auto&... args) { return LoadShopConfig(args...); }); },
            [self = QPointer<TShopOptionsLogic>(this), load] {
              if (load->ok) {
                TradeOptions() = load->options;
                SetTradeOptionsLoaded(true);
              } else {
                DebugOutput(QStringLiteral("shop options: the load failed: ") + load->message);
              }
              if (!self) return;
              self->loading_ = false;
              // Loaded is emitted whether or not the load succeeded.
              emit self->Loaded();
              emit self->Changed();
            });
}

bool TShopOptionsLogic::Save(const TValues& edited) {
  if (!SaveEnabled()) return false;
  TTradeOptions wanted = TradeOptions();
  wanted.OrderDelay = edited.OrderDelay;
  wanted.PartSendGoods = edited.PartSendGoods;
  wanted.AutoComment = edited.AutoComment;
  // The platform keeps line breaks as CR LF ("#13#10"), as every client writes them.
  wanted.CommentText = edited.CommentText.trimmed();
  // CR LF is first folded to LF so that the next line does not double the CR. Example: "a\r\nb\nc"
  // becomes "a\nb\nc", then "a\r\nb\r\nc".
  wanted.CommentText.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  wanted.CommentText.replace(u'\n', QLatin1String("\r\n"));
  // Unchanged values return false and start no call.
  if (wanted == TradeOptions()) return false;
  saving_ = true;
  emit Changed();
  auto save = std::make_shared<TOptionsCall>();
  save->options = wanted;
  RunWorker([save] { save->Run([](auto&... args) { return SaveShopConfig(args...); }); },
            [self = QPointer<TShopOptionsLogic>(this), save] {
              // The record is what the platform holds: only a confirmed save changes it.
              if (save->ok) TradeOptions() = save->options;
              if (!self) return;
              self->saving_ = false;
              emit self->Changed();
              if (save->ok) {
                self->ShowBox(TBoxKind::Info, QStringLiteral("保存成功"));
                if (self && self->CloseWindow) self->CloseWindow();
              } else {
                self->ShowBox(TBoxKind::Error,
                              save->message.isEmpty() ? QStringLiteral("保存失败") : save->message);
              }
            });
  // True means a save was started, not that it succeeded.
  return true;
}

}  // namespace lumora
