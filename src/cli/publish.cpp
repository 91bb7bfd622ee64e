// lumora-cli publish: publishes platform products into a bound shop with the same run as the
// publishing window (journal, shop lock, error table), printing a line per product and step.
//
//   publish --account A --password-stdin --shop NICK [--freight free|fee:AMOUNT|template:ID]
//           [--seller-cat ID] [--instock | --list-time "yyyy-MM-dd HH:mm:ss"] CODES...
//   publish --account A --password-stdin --shop NICK --resume | --undo
#include <QFileInfo>
#include <QHash>

#include "cli/clicommon.h"
#include "common/base/exception.h"
#include "common/base/files.h"
#include "common/distribution/publishrun.h"
#include "common/settings/settings.h"
#include "common/shops/shop.h"
#include "common/top/sessionstore.h"

namespace lumora::cli {

// main.cpp: stores a renewed session for the shop on the platform (and locally first).
void UploadRenewedSession(const TUserInfo& user, TMyTaobaoShop& shop, const QByteArray& session,
                          const QByteArray& refreshToken, const QDateTime& sessionExpires,
                          const QDateTime& refreshExpires);

namespace {

// Progress and rows on standard output, flushed at once (a caller may watch the steps).
class TPrintObserver final : public TPublishObserver {
 public:
  // The observer keeps a reference to the run, so the run must outlive it, as it does in Publish.
  explicit TPrintObserver(TPublishRun& run) : run_(run) {}
  void Progress(int, const QString& text) override {
    if (text.isEmpty()) return;
    PrintLine(stdout, QStringLiteral("  ") + text);
    std::fflush(stdout);
  }
  void RowChanged(int index) override {
    TUploadStatus& status = run_.Status(index);
    const quint8 state = status.State;
    QStringList log = status.LogCopy();
    // The new log lines of the row, then its end.
    for (qsizetype i = printed_.value(index); i < log.size(); ++i)
      PrintLine(stdout, QStringLiteral("  ") + log[i]);
    printed_[index] = log.size();
    // Only these four end states get the tab-separated summary line: product id, NumIid, state
    // number and status text.
    if (state == UploadFailed || state == UploadPublished || state == UploadExists ||
        state == UploadSkipped) {
      PrintLine(stdout,
                QStringList{QString::fromUtf8(run_.Product(index).Id), QString::fromUtf8(status.NumIidCopy()),
                            QString::number(state), status.StatusTextCopy()}
                    .join(u'\t'));
    }
    std::fflush(stdout);
  }

 private:
  TPublishRun& run_;
  QHash<int, qsizetype> printed_;
};

bool ReadFreight(const QString& text, TPublishOptions& options) {
  // An empty value or "free" leaves the options untouched and succeeds.
  if (text.isEmpty() || text == QLatin1String("free")) return true;
  if (text.startsWith(QLatin1String("fee:"))) {
    bool ok = false;
    // "fee:12.5" gives PostFee "12.50"; "fee:0.5" and a non-numeric fee both return false.
    const double fee = text.mid(4).toDouble(&ok);
    if (!ok || fee < 1) return false;
    options.PostFee = QByteArray::number(fee, 'f', 2);
    return true;
  }
  if (text.startsWith(QLatin1String("template:"))) {
    bool ok = false;
    // The template id must parse as a 64-bit integer. TemplateId is set even when parsing fails,
    // but false is returned and RunPublish then throws a usage error.
    text.mid(9).toLongLong(&ok);
    options.TemplateId = text.mid(9).toLatin1();
    return ok;
  }
  return false;
}

// 0 when every row of the run was published or already in the shop.
int RunResult(TPublishRun& run) {
  // An empty run never counts as success. Rows that are not Selected are ignored, and each
  // selected row must be published or already exist in the shop.
  bool all = run.Count() > 0;
  for (int i = 0; i < run.Count(); ++i) {
    const quint8 state = run.Status(i).State;
    if (run.Status(i).Selected && state != UploadPublished && state != UploadExists) all = false;
  }
  // The run's stop message goes to standard error whether or not the run succeeded.
  if (!run.StopMessage().isEmpty()) PrintLine(stderr, run.StopMessage());
  return all ? kDone : kRefused;
}

int Publish(const TUserInfo& user, TMyTaobaoShop& shop, const QByteArray& codes,
            const TPublishOptions& options, bool resume, bool undo) {
  // The account directory is the folder of the user settings file; interrupted runs are looked for
  // there.
  TPublishAccount account{user.UserName, user.PassDigest,
                          QFileInfo(UserSettings().FilePath()).absolutePath()};
  TPublishRun run(account, {shop.Nick, shop.TOPParam.Session, shop.TOPParam.RefreshToken});
  TPrintObserver observer(run);
  QString message;
  if (resume || undo) {
    // Interrupted runs are listed before the lock is taken. Only the last one found is resumed or
    // undone, and a failed lock gives kLocked before an empty list gives kRefused.
    const QList<TInterruptedRun> interrupted = TPublishRun::FindInterrupted(account.AccountDir, shop.Nick);
    if (!run.Lock(message)) return Fail(kLocked, message);
    if (interrupted.isEmpty()) return Fail(kRefused, QStringLiteral("no interrupted run of ") + shop.Nick);
    const TInterruptedRun& last = interrupted.last();
    PrintLine(stdout, QStringLiteral("run %1 of %2: %3")
                          .arg(last.RunId)
                          .arg(last.Started.toString(Qt::ISODate), QString::fromUtf8(last.Codes.join(','))));
    if (undo) {
      const bool ok = run.Undo(last.RunId, &observer, message);
      if (!ok) return Fail(kRefused, message);
      PrintLine(stdout, QStringLiteral("undone"));
      return kDone;
    }
    if (!run.Resume(last.RunId, &observer, message)) return Fail(kRefused, message);
    return RunResult(run);
  }
  // A fresh run locks, loads the codes, prepares every row with the options, prints each row's id
  // and title, and only then runs.
  if (!run.Lock(message)) return Fail(kLocked, message);
  if (!run.Load(codes, message)) return Fail(kRefused, message);
  QList<int> rows;
  for (int i = 0; i < run.Count(); ++i) rows.append(i);
  if (!run.Prepare(rows, options, message)) return Fail(kRefused, message);
  for (int i = 0; i < run.Count(); ++i)
    PrintLine(stdout, QString::fromUtf8(run.Product(i).Id) + u'\t' + run.Product(i).Title);
  std::fflush(stdout);
  run.Run(&observer);
  return RunResult(run);
}

}  // namespace

int RunPublish(const QStringList& arguments) {
  QStringList args = arguments;
  const QString nick = TakeOption(args, QStringLiteral("--shop"));
  TPublishOptions options;
  if (!ReadFreight(TakeOption(args, QStringLiteral("--freight")), options))
    throw TUsageError{QStringLiteral("--freight is free, fee:AMOUNT (at least 1) or template:ID")};
  options.SellerCatId = TakeOption(args, QStringLiteral("--seller-cat")).toLatin1();
  const bool instock = TakeFlag(args, "--instock");
  const QString listTime = TakeOption(args, QStringLiteral("--list-time"));
  const bool resume = TakeFlag(args, "--resume");
  const bool undo = TakeFlag(args, "--undo");
  // When both --instock and --list-time are given, an unparsable time throws first; otherwise the
  // combination is refused below.
  if (instock) options.Placement = TPlacement::InStock;
  if (!listTime.isEmpty()) {
    options.Placement = TPlacement::AtTime;
    options.ListTime = QDateTime::fromString(listTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!options.ListTime.isValid())
      throw TUsageError{QStringLiteral("--list-time is \"yyyy-MM-dd HH:mm:ss\"")};
  }
  if (instock && !listTime.isEmpty())
    throw TUsageError{QStringLiteral("--instock and --list-time exclude each other")};
  if (resume && undo) throw TUsageError{QStringLiteral("--resume and --undo exclude each other")};
  if (nick.isEmpty()) throw TUsageError{QStringLiteral("publish needs --shop NICK")};

  // What SignIn does not take is the product codes.
  QStringList signIn;
  QByteArrayList codes;
  // "--account X" is passed to SignIn as a pair, any other "--" argument such as --password-stdin
  // alone, and everything else is split on commas into codes. The options taken above are already
  // gone.
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--account") && i + 1 < args.size()) {
      signIn << args[i] << args[i + 1];
      ++i;
    } else if (args[i].startsWith(QLatin1String("--"))) {
      signIn << args[i];
    } else {
      for (const QString& code : args[i].split(u',', Qt::SkipEmptyParts))
        codes.append(code.trimmed().toUtf8());
    }
  }
  // Codes are required for a fresh run and forbidden with --resume or --undo.
  if (codes.isEmpty() && !resume && !undo) throw TUsageError{QStringLiteral("publish needs product codes")};
  if (!codes.isEmpty() && (resume || undo))
    throw TUsageError{QStringLiteral("--resume and --undo take no product codes")};

  TUserInfo user;
  if (const int code = SignIn(QStringLiteral("publish"), signIn, user); code != kDone) return code;
  int code = kDone;
  // The current refreshed-session sink is saved and cleared. It is restored, and PassDigest wiped,
  // on both the normal and the exception path.
  const TRefreshedSessionSink previous = SetRefreshedSessionSink({});
  try {
    TMyTaobaoShopList shops;
    code = ListShops(user, shops);
    TMyTaobaoShop* shop = code == kDone ? shops.FindByNick(nick) : nullptr;
    if (code == kDone && !shop) {
      code =
          Fail(kRefused, QStringLiteral("no shop \"") + nick + QStringLiteral("\" is bound to this account"));
    } else if (code == kDone) {
      // Shop sessions are checked only when this shop's session is not already valid. If the shop
      // still needs authorisation afterwards, publishing is refused.
      if (shop->EffectiveSessionState() != ShopSessionValid) CheckShopSessions(user, shops);
      if (shop->EffectiveSessionState() == ShopSessionNeedsAuthorisation) {
        code = Fail(kRefused, QStringLiteral("店铺“") + shop->Nick +
                                  QStringLiteral("”的淘宝授权已失效，请先在客户端重新授权该店铺"));
      } else {
        // When the run renews the shop's session, the sink uploads it with expiry times of now
        // plus ExpiresIn and ReExpiresIn seconds; for example, an ExpiresIn of 86400 expires one
        // day from now.
        SetRefreshedSessionSink([&user, shop](const QString&, const TTOPSessionParam& param) {
          const QDateTime now = QDateTime::currentDateTime();
          UploadRenewedSession(user, *shop, param.Session, param.RefreshToken, now.addSecs(param.ExpiresIn),
                               now.addSecs(param.ReExpiresIn));
        });
        // The codes are joined by commas into one byte string, which is empty with --resume or
        // --undo.
        code = Publish(user, *shop, codes.join(','), options, resume, undo);
      }
    }
  } catch (...) {
    SetRefreshedSessionSink(previous);
    WipeText(user.PassDigest);
    throw;
  }
  SetRefreshedSessionSink(previous);
  WipeText(user.PassDigest);
  return code;
}

}  // namespace lumora::cli
