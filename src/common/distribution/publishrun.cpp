/*
 * Publishes platform products into a TOP shop and journals each product's progress, so that a
 * killed run can be resumed or undone. A run goes Load, Lock, Prepare, Run. Run settles leftovers
 * of earlier runs, opens a journal run and hands the chosen rows to TImpl::Loop. There Publish
 * takes each row through the duplicate check, the add in stock, the picture copies, the
 * description rewrite, the picture joins and the placement, journalling each stage. Every TOP call
 * goes through TImpl::Call, which applies the error table and adopts refreshed sessions under
 * shopMutex; TUploadStatus keeps its text fields behind a mutex.
 */
#include "common/distribution/publishrun.h"

#include <QBuffer>
#include <QFile>
#include <QMutexLocker>
#include <chrono>
#include <future>
#include <vector>

#include "common/base/exception.h"
#include "common/base/report.h"
#include "common/distribution/journal.h"
#include "common/distribution/pictures.h"
#include "common/distribution/productcalls.h"
#include "common/distribution/shoplock.h"
#include "common/distribution/toperrors.h"
#include "common/settings/settings.h"
#include "common/text/tags.h"
#include "common/top/itemcalls.h"

namespace lumora {

// --- rows ----------------------------------------------------------------------------------

QStringList TUploadStatus::LogCopy() const {
  // Returns a copy taken under the lock, so the caller never holds a reference into the shared
  // row.
  QMutexLocker lock(&lock_);
  return log_;
}

QString TUploadStatus::StatusTextCopy() const {
  QMutexLocker lock(&lock_);
  return statusText_;
}

QByteArray TUploadStatus::NumIidCopy() const {
  QMutexLocker lock(&lock_);
  return numIid_;
}

QString TUploadStatus::CheckTextCopy() const {
  QMutexLocker lock(&lock_);
  return checkText_;
}

void TUploadStatus::AppendLog(const QString& line) {
  QMutexLocker lock(&lock_);
  log_.append(line);
}

void TUploadStatus::SetStatusText(const QString& text) {
  QMutexLocker lock(&lock_);
  statusText_ = text;
}

void TUploadStatus::SetNumIid(const QByteArray& numIid) {
  QMutexLocker lock(&lock_);
  numIid_ = numIid;
}

void TUploadStatus::SetCheckText(const QString& text) {
  QMutexLocker lock(&lock_);
  checkText_ = text;
}

// Clears the state, texts and log but not the item id, so a row that runs again keeps the id its
// last run left.
void TUploadStatus::ClearForRun() {
  QMutexLocker lock(&lock_);
  State = UploadWaiting;
  statusText_.clear();
  log_.clear();
  checkText_.clear();
}

// Each SKU gets PublishSkuQuantity, unless that many across all SKUs would pass
// TOPItemMaxQuantity. The cap is split by integer division, so skuCount times the result never
// exceeds it. A count of zero is taken as one.
int PublishSkuQuantityFor(int skuCount) {
  return std::min(PublishSkuQuantity, TOPItemMaxQuantity / std::max(1, skuCount));
}

// --- the run ---------------------------------------------------------------------------------

namespace {

// The item add is sent with this fixed description. The real one, pointing at the shop's picture
// copies, goes in later through RewriteDesc.
const QString kPlaceholderDesc = QStringLiteral("abcdeefwegwetgwtgew23rt2rt2t");
const QString kExists = QStringLiteral("已存在，不能重复铺货！");
const QString kNoRows = QStringLiteral("请选择需要铺货的商品！");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Uncertain comes only from calls sent once, whose effect on TOP is unknown.
enum class TOutcome { Ok, Failed, Uncertain };

// The run stops the current product with this.
struct TRowFailure {
  QString text;
};

// A reply that is neither the method's whole answer nor an error reply.
bool WholeAnswer(const QString& reply, const QByteArray& method, TTOPError* error) {
  if (reply.contains(QStringLiteral("</error_response>"))) return false;
  // Drops the first seven characters, the "taobao." prefix. So "taobao.item.add" becomes
  // "item_add", and the reply must hold "</item_add_response>".
  QByteArray name = method.mid(7);
  name.replace('.', '_');
  if (reply.contains(QStringLiteral("</") + QString::fromLatin1(name) + QStringLiteral("_response>")))
    return true;
  *error = TTOPError();
  error->Msg = TOPIncompleteReplyMessage;
  return false;
}

bool IncompleteReply(const TTOPError& error) {
  return error.Code == 0 && error.Msg == TOPIncompleteReplyMessage;
}

using TTOPOperation = std::function<bool(const QByteArray& session, const QByteArray& refreshToken,
                                         TTOPSessionParam* param, TTOPError* error)>;

// Gives the report column its text; states not listed, such as UploadNotFinished, show as
// unfinished.
QString StateName(quint8 state) {
  switch (state) {
    case UploadFailed:
      return QStringLiteral("失败");
    case UploadPublished:
      return QStringLiteral("已铺货");
    case UploadWaiting:
      return QStringLiteral("等待");
    case UploadExists:
      return QStringLiteral("已存在");
    case UploadSkipped:
      return QStringLiteral("已停止");
    default:
      return QStringLiteral("未完成");
  }
}

QByteArray CsvField(const QString& text) {
  QByteArray bytes = text.toUtf8();
  // A field holding a comma, a quote or a line break is quoted, with inner quotes doubled: a"b,c
  // becomes "a""b,c".
  if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r')) {
    bytes.replace("\"", "\"\"");
    bytes = '"' + bytes + '"';
  }
  return bytes;
}

}  // namespace

QString TPublishRun::ItemPageUrl(const QByteArray& numIid) {
  QString base = ProgramSettings().ReadString(TSetting::TaobaoItemPageBase);
  while (base.endsWith(u'/')) base.chop(1);
  return base + QStringLiteral("/item.htm?id=") + QString::fromLatin1(numIid);
}

class TPublishRun::TImpl {
 public:
  // The app key and secret are read once here; setting changes made later do not reach this run.
  TImpl(TPublishAccount a, TPublishShop s) : account(std::move(a)), shop(std::move(s)) {
    const TSettings settings = ProgramSettings();
    appKey = settings.ReadString(TSetting::TOPAppKey).toUtf8();
    secret = settings.ReadString(TSetting::TOPAppSecret).toUtf8();
  }

  // One product of the run and what its steps made.
  struct TWork {
    int index = 0;
    const TLmrItem* product = nullptr;
    TUploadStatus* status = nullptr;
    // The run-wide progress of the rows before this one, 100 per row; Progress adds this row's
    // share to it.
    int base = 0;
    int steps = 0;
    // Starts at 1 so Progress never divides by zero before PrepareItem sets the real step count.
    int total = 1;
    TRowStage stage = TRowStage::Queued;
    QByteArray numIid;
    TTOPItem item;
    QString desc;
    QStringList urls;   // the pictures as the product names them
    QStringList paths;  // their copies in the shop's picture space
    // Downloads under way beside the TOP calls, by URL; the row waits for its downloader.
    QHash<QString, std::shared_future<QByteArray>> downloads;
    std::function<void()> cancelDownloads;
    std::future<void> downloader;
  };

  // Shared between the downloader thread and cancelDownloads. The promise vector is filled before
  // the thread starts and never resized, so its elements stay in place.
  struct TDownloads {
    QStringList urls;
    std::vector<std::promise<QByteArray>> promises;
    std::atomic<bool> cancelled{false};
  };

  const TPublishAccount account;
  // Guards the shop's session pair, which SetShop and AdoptRefreshedSession change while Call
  // reads it.
  mutable QMutex shopMutex;
  TPublishShop shop;
  QByteArray appKey, secret;
  TLmrItemList products;
  std::vector<std::unique_ptr<TUploadStatus>> statuses;
  std::unique_ptr<TShopLock> lock;
  TPublishJournal journal;
  TPublishOptions options;
  qint64 runId = 0;
  QList<int> runRows;
  std::atomic<bool> stop{false};
  // Cleared when TOP asks for reauthorisation, after which Loop starts no more rows; SetShop sets
  // it again.
  std::atomic<bool> sessionChecked{true};
  mutable QMutex messageMutex;
  QString stopMessage;
  // The gap between picture calls of one product; zero or less turns pacing off.
  int pacingMs = PublishPacingMs;
  std::chrono::steady_clock::time_point lastPictureCall;
  TPublishObserver* observer = nullptr;

  // --- helpers ---

  std::pair<QByteArray, QByteArray> SessionPair() const {
    QMutexLocker locker(&shopMutex);
    return {shop.Session, shop.RefreshToken};
  }

  void AdoptRefreshedSession(const TTOPSessionParam& param) {
    // An empty session means the call did not refresh the pair, so the old pair is kept.
    if (param.Session.isEmpty()) return;
    TPublishShop copy;
    {
      QMutexLocker locker(&shopMutex);
      shop.Session = param.Session;
      shop.RefreshToken = param.RefreshToken;
      copy = shop;
    }
    // TOPCall has stored the pair for the shop already (ShopNick is set on every call).
    if (observer) observer->SessionRefreshed(copy);
  }

  void StopWith(const QString& message) {
    {
      QMutexLocker locker(&messageMutex);
      // Only the first reason is kept; later stops still set the flag.
      if (stopMessage.isEmpty()) stopMessage = message;
    }
    stop = true;
  }

  void Progress(TWork& w, const QString& text) {
    // Steps past the total are capped, so one row never passes its 100. For example, base 200 with
    // 3 of 6 steps done gives 250.
    if (observer) observer->Progress(w.base + std::min(w.steps, w.total) * 100 / w.total, text);
  }
  void Step(TWork& w) { ++w.steps; }
  void Log(TWork& w, const QString& line) {
    w.status->AppendLog(line);
    if (observer) observer->RowChanged(w.index);
  }
  // Picture calls of one product start at least pacingMs apart (the first at once).
  void Pace(bool first) {
    const auto now = std::chrono::steady_clock::now();
    if (!first && pacingMs > 0) {
      const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastPictureCall).count();
      // With pacingMs 1000 and the last call 300 ms ago, this sleeps 700 ms. The time is taken
      // again afterwards, so the sleep is counted.
      if (since < pacingMs) TOPSleep(int(pacingMs - since));
    }
    lastPictureCall = std::chrono::steady_clock::now();
  }

  void Journal(TWork& w, TRowStage stage, const QString& message = {}) {
    w.stage = stage;
    // Without a journal run (runId 0), the stage is kept only in memory.
    if (runId > 0) journal.SetRow(runId, w.index, stage, w.numIid, message);
  }

  // One TOP operation under the error table. submitOnce: the call is never repeated by the
  // transport or after a transient error (the caller reconciles an uncertain outcome).
  TOutcome Call(const TTOPOperation& operation, TTOPError& error, bool submitOnce = false) {
    TTOPRepeatScope scope({!submitOnce, false});
    int transient = 0;
    int waits = 0;
    for (;;) {
      // The pair is read afresh on each pass, so a session refreshed by the previous pass is used.
      const auto [session, refreshToken] = SessionPair();
      TTOPSessionParam param;
      param.ShopNick = shop.Nick;
      // Reset on each pass, so a repeated call reports only its own error.
      error = TTOPError();
      bool ok = false;
      try {
        ok = operation(session, refreshToken, &param, &error);
      } catch (...) {
        AdoptRefreshedSession(param);
        // A call sent once may have reached TOP before the exception, so it becomes Uncertain
        // rather than an error. The session is adopted first in either case.
        if (submitOnce) return TOutcome::Uncertain;
        throw;
      }
      AdoptRefreshedSession(param);
      if (ok) return TOutcome::Ok;
      const TTOPErrorAction action = ClassifyTOPError(error);
      const bool unclear = IncompleteReply(error) || action.Class == TTOPErrorClass::Retry;
      if (unclear && submitOnce) return TOutcome::Uncertain;
      if (unclear && transient < TOPTransientRetries) {
        // The back-off doubles: 500, 1000, 2000 ms and so on, for at most TOPTransientRetries
        // repeats.
        TOPSleep(500 << transient++);
        continue;
      }
      if (action.Class == TTOPErrorClass::Wait && waits < TOPTransientRetries) {
        // TOP refused the call before running it: it may go again once the ban is over.
        ++waits;
        TOPSleep(std::max(1, action.WaitSeconds) * 1000);
        continue;
      }
      // Once its waits run out, a ban stops the whole run just as a StopRun error does; both keep
      // the error text as the stop message.
      if (action.Class == TTOPErrorClass::Wait || action.Class == TTOPErrorClass::StopRun)
        StopWith(TOPErrorMessage(error));
      // The row fails, and sessionChecked is cleared so Loop starts no more rows; the stop message
      // names the shop.
      if (action.Class == TTOPErrorClass::Reauthorise) {
        sessionChecked = false;
        StopWith(QStringLiteral("店铺“") + shop.Nick + QStringLiteral("”需要重新授权：") +
                 TOPErrorMessage(error));
      }
      // Any other class of error fails only the current row.
      return TOutcome::Failed;
    }
  }

  TOutcome FindByOuterId(const QByteArray& outerId, QByteArray& numIid, TTOPError& error) {
    return Call(
        [&](const QByteArray& s, const QByteArray& r, TTOPSessionParam* p, TTOPError* e) {
          // An empty numIid on success means no item carries that outer id.
          return FindItemByOuterId(appKey, secret, s, r, QString::fromUtf8(outerId), numIid, p, e);
        },
        error);
  }

  TOutcome UpdateItem(const QByteArray& numIid, const QByteArrayList& names, const QByteArrayList& values,
                      TTOPError& error) {
    return Call(
        [&](const QByteArray& s, const QByteArray& r, TTOPSessionParam* p, TTOPError* e) {
          const QString reply =
              TOPCall(appKey, secret, s, r, "taobao.item.update", "xml", QByteArrayList{"num_iid"} + names,
                      QByteArrayList{numIid} + values, e, p);
          // Success needs the complete answer and its modified tag.
          return WholeAnswer(reply, "taobao.item.update", e) && reply.contains(QStringLiteral("<modified>"));
        },
        error);
  }

  TOutcome Delete(const QByteArray& numIid, TTOPError& error) {
    return Call([&](const QByteArray& s, const QByteArray& r, TTOPSessionParam* p,
                    TTOPError* e) { return lumora::DeleteItem(appKey, secret, s, r, numIid, p, e); },
                error);
  }

  // --- the steps of one product ---

  void PrepareItem(TWork& w) {
    const TLmrItem& p = *w.product;
    TTOPItem& t = w.item;
    // The item is rebuilt from the platform's all_data each time, so a resumed row and
    // CheckPublished get the same item as the first run.
    t.ReadFromXml(p.AllData);
    p.CopySkuIdsTo(t);
    t.title = p.Title;
    t.sub_stock = "0";
    t.with_hold_quantity.clear();
    t.SetSkuQuantity(PublishSkuQuantityFor(int(t.Skus.size())));
    t.post_fee = t.express_fee = t.ems_fee = options.PostFee;
    t.seller_cids = options.SellerCatId;
    t.postage_id = options.TemplateId;
    // The buyer pays when a post fee or a freight template is given; the seller pays when neither
    // is.
    t.freight_payer = options.PostFee.isEmpty() && options.TemplateId.isEmpty() ? "seller" : "buyer";
    // The outer id carries the platform code. FindByOuterId looks the item up by it, both to find
    // duplicates and to settle unclear adds.
    t.outer_id = QString::fromUtf8(p.Id);
    // The picture list is taken from the original description before it is swapped below.
    w.urls = ItemPictureList(t, t.desc);
    w.desc = t.desc;
    t.desc = kPlaceholderDesc;
    // One step for the add, one per picture copy, one for the description, one per item and
    // property picture join, and one for the placement. So 3 pictures, 2 item pictures and 1
    // property picture give 9.
    w.total = 1 + int(w.urls.size()) + 1 + int(t.ItemImgs.size()) + int(t.PropImgs.size()) + 1;
  }

  // taobao.item.add in stock, sent once; an unclear outcome is settled by asking TOP for the
  // outer id, and only when TOP has no such item is it sent once more.
  void AddOnce(TWork& w) {
    const TLmrItem& p = *w.product;
    Progress(w, QStringLiteral("正在发布商品：") + p.Title + QStringLiteral("..."));
    QByteArrayList names, values;
    w.item.BuildItemAddParams(names, values);
    // The product's own status is overridden with in stock, so buyers see the item only after
    // Place runs.
    values[names.indexOf("approve_status")] = "instock";
    // At most two sends. If the first send is unclear and TOP shows no item, it is sent once more;
    // an unclear second send fails the row.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // Journalled before each send. A crash between the send and the answer leaves Adding, and
      // the resumed row asks TOP before sending again.
      Journal(w, TRowStage::Adding);
      TTOPError error;
      QByteArray numIid;
      const TOutcome outcome = Call(
          [&](const QByteArray& s, const QByteArray& r, TTOPSessionParam* param, TTOPError* e) {
            const QString reply =
                TOPCall(appKey, secret, s, r, "taobao.item.add", "xml", names, values, e, param);
            if (!WholeAnswer(reply, "taobao.item.add", e) || !reply.contains(QStringLiteral("<created>")))
              return false;
            numIid = TagText(reply, "<iid>", "</iid>").toUtf8();
            return true;
          },
          error, true);
      if (outcome == TOutcome::Ok) {
        w.numIid = numIid;
        break;
      }
      if (outcome == TOutcome::Failed)
        throw TRowFailure{QStringLiteral("发布商品失败：") + TOPErrorMessage(error)};
      Log(w, QStringLiteral("发布商品的结果不明，正在向淘宝核对..."));
      if (Reconcile(w)) break;
      if (attempt == 1) throw TRowFailure{QStringLiteral("发布商品失败：淘宝没有回应")};
    }
    Step(w);
    Journal(w, TRowStage::Added);
    w.status->SetNumIid(w.numIid);
    Log(w, QStringLiteral("发布商品成功( ") + TPublishRun::ItemPageUrl(w.numIid) + QStringLiteral(" )"));
  }

  // After an unclear add: true when TOP has the item (its id adopted).
  bool Reconcile(TWork& w) {
    TTOPError error;
    QByteArray found;
    // A failed lookup fails the row rather than risk making a second item.
    if (FindByOuterId(w.product->Id, found, error) != TOutcome::Ok)
      throw TRowFailure{QStringLiteral("核对商品是否已发布失败：") + TOPErrorMessage(error)};
    // An empty result means TOP has no item with this outer id, so the add did not take effect.
    if (found.isEmpty()) return false;
    w.numIid = found;
    return true;
  }

  // The pictures that will be uploaded are downloaded one after the other on a thread of its
  // own, ahead of the uploads: the picture hosts are not TOP, and the downloads need not wait
  // for the add or for each upload.
  void StartDownloads(TWork& w) {
    // When the platform already gave a copy for every picture, CopyPictures uploads nothing, so
    // there is nothing to fetch.
    if (w.product->NewImages.size() == w.urls.size()) return;
    const QHash<QString, QString> done =
        runId > 0 ? journal.Pictures(runId, w.index) : QHash<QString, QString>();
    auto downloads = std::make_shared<TDownloads>();
    for (const QString& url : w.urls) {
      // Pictures the journal already has a copy for are not fetched again.
      if (done.contains(url)) continue;
      downloads->urls.append(url);
      downloads->promises.emplace_back();
      w.downloads.insert(url, downloads->promises.back().get_future().share());
    }
    // The lambda holds the shared state, which keeps it alive as long as the thread runs. Each
    // promise gets either a value or an exception, so every get() in CopyPictureToShop returns or
    // throws.
    w.downloader = std::async(std::launch::async, [downloads] {
      for (qsizetype i = 0; i < downloads->urls.size(); ++i) {
        try {
          // Cancellation is checked only between downloads; a download already under way finishes.
          if (downloads->cancelled) throw Exception(QStringLiteral("已取消"));
          downloads->promises[size_t(i)].set_value(DownloadPicture(downloads->urls[i]));
        } catch (...) {
          downloads->promises[size_t(i)].set_exception(std::current_exception());
        }
      }
    });
    w.cancelDownloads = [downloads] { downloads->cancelled = true; };
  }

  QString CopyPictureToShop(const TWork& w, const QString& url) {
    const auto download = w.downloads.find(url);
    // A picture with no download under way is fetched here on this thread. get() rethrows a
    // download that failed or was cancelled.
    const QByteArray bytes = download != w.downloads.end() ? download->get() : DownloadPicture(url);
    // The title is the text after the last slash: ".../a/b.jpg" gives "b.jpg".
    QString title = url.mid(url.lastIndexOf(u'/') + 1);
    TTOPError error;
    QByteArray pictureId, picturePath;
    const TOutcome outcome = Call(
        [&](const QByteArray& s, const QByteArray& r, TTOPSessionParam* p, TTOPError* e) {
          // Each attempt reads a fresh buffer over its own copy from position 0, so a repeated
          // upload sends the whole picture.
          QByteArray copy = bytes;
          QBuffer buffer(&copy);
          buffer.open(QIODevice::ReadOnly);
          return UploadPicture(appKey, secret, s, r, "0", title, {}, &buffer, PictureContentType(bytes),
                               pictureId, picturePath, p, e);
        },
        error);
    if (outcome != TOutcome::Ok) throw Exception(TOPErrorMessage(error));
    return QString::fromUtf8(picturePath);
  }

  void CopyPictures(TWork& w) {
    const TLmrItem& p = *w.product;
    w.paths.clear();
    // Copies the platform already made are taken in order as the paths, and their steps are
    // counted at once.
    if (p.NewImages.size() == w.urls.size()) {
      for (const QByteArray& url : p.NewImages) w.paths.append(QString::fromUtf8(url));
      w.steps += int(w.urls.size());
      return;
    }
    const QHash<QString, QString> done =
        runId > 0 ? journal.Pictures(runId, w.index) : QHash<QString, QString>();
    bool first = true;
    for (const QString& url : w.urls) {
      // A copy the journal holds is reused without uploading or pacing.
      if (const auto it = done.find(url); it != done.end()) {
        w.paths.append(*it);
        Step(w);
        continue;
      }
      Pace(first);
      first = false;
      Progress(w, QStringLiteral("正在上传图片") + url + QStringLiteral("..."));
      QString path;
      try {
        path = CopyPictureToShop(w, url);
      } catch (const std::exception& e) {
        // A lumora::Exception's own message is preferred over what().
        const auto* ours = dynamic_cast<const Exception*>(&e);
        throw TRowFailure{QStringLiteral("上传图片") + url + QStringLiteral("失败：") +
                          (ours ? ours->Message() : QString::fromLocal8Bit(e.what()))};
      }
      // The copy is journalled before the next upload, so a resumed row does not upload it twice.
      if (runId > 0) journal.AddPicture(runId, w.index, url, path);
      w.paths.append(path);
      Step(w);
      Log(w, QStringLiteral("上传图片成功(") + url + QStringLiteral("=>") + path + QStringLiteral(")"));
    }
  }

  void RewriteDesc(TWork& w) {
    const TLmrItem& p = *w.product;
    // urls and paths pair by index, because CopyPictures appends one path per address in list
    // order.
    const QString desc = RewriteDescPictures(w.desc, w.urls, w.paths);
    Progress(w, QStringLiteral("正在修改宝贝描述：") + p.Title + QStringLiteral("..."));
    TTOPError error;
    if (UpdateItem(w.numIid, {"desc"}, {desc.toUtf8()}, error) != TOutcome::Ok)
      throw TRowFailure{QStringLiteral("修改宝贝描述失败：") + TOPErrorMessage(error)};
    Step(w);
    Log(w, QStringLiteral("修改描述描述成功"));
  }

  // The shop's copy of one of the product's pictures (the list compares without case).
  static QString CopyOf(const TWork& w, const QString& url) {
    for (qsizetype k = 0; k < w.urls.size() && k < w.paths.size(); ++k)
      if (w.urls[k].compare(url, Qt::CaseInsensitive) == 0) return w.paths[k];
    // A picture with no copy keeps its own address.
    return url;
  }

  void JoinPictures(TWork& w) {
    bool first = true;
    for (qsizetype k = 0; k < w.item.ItemImgs.size(); ++k) {
      const QString url = w.item.ItemImgs[k].url;
      Pace(first);
      first = false;
      Progress(w, QStringLiteral("正在关联宝贝图片：") + url + QStringLiteral("..."));
      const QByteArray path = CopyOf(w, url).toUtf8();
      TTOPError error;
      if (Call(
              [&](const QByteArray& s, const QByteArray& r, TTOPSessionParam* p, TTOPError* e) {
                // Positions start at 1, and only the first item picture is joined as the main one.
                return JointItemImg(appKey, secret, s, r, {}, w.numIid, path, int(k) + 1, k == 0, p, e);
              },
              error) != TOutcome::Ok)
        throw TRowFailure{QStringLiteral("关联宝贝图片") + url + QStringLiteral("失败：") +
                          TOPErrorMessage(error)};
      Step(w);
      Log(w, QStringLiteral("关联宝贝图片成功(") + url + QStringLiteral(")"));
    }
    // Pacing starts over for the property pictures, so the first of them is not delayed.
    first = true;
    for (qsizetype k = 0; k < w.item.PropImgs.size(); ++k) {
      const TTOPPropImg& img = w.item.PropImgs[k];
      Pace(first);
      first = false;
      Progress(w, QStringLiteral("正在关联属性图片：") + img.url + QStringLiteral("..."));
      const QByteArray path = CopyOf(w, img.url).toUtf8();
      TTOPError error;
      if (Call(
              [&](const QByteArray& s, const QByteArray& r, TTOPSessionParam* p, TTOPError* e) {
                return JointPropImg(appKey, secret, s, r, {}, w.numIid, path, int(k) + 1,
                                    img.properties.toUtf8(), p, e);
              },
              error) != TOutcome::Ok)
        throw TRowFailure{QStringLiteral("关联属性图片") + img.url + QStringLiteral("失败：") +
                          TOPErrorMessage(error)};
      Step(w);
      Log(w, QStringLiteral("关联属性图片成功(") + img.url + QStringLiteral(")"));
    }
  }

  // The last step: buyers see the item only now that it is complete.
  void Place(TWork& w) {
    TTOPError error;
    TOutcome outcome = TOutcome::Ok;
    // Any other placement makes no call: the item stays in stock and only the step is counted.
    if (options.Placement == TPlacement::OnSale) {
      Progress(w, QStringLiteral("正在上架：") + w.product->Title + QStringLiteral("..."));
      outcome = UpdateItem(w.numIid, {"approve_status"}, {"onsale"}, error);
    } else if (options.Placement == TPlacement::AtTime) {
      Progress(w, QStringLiteral("正在设置上架时间：") + w.product->Title + QStringLiteral("..."));
      outcome = UpdateItem(w.numIid, {"list_time"}, {options.ListTime.toString(kTimeFormat).toUtf8()}, error);
    }
    if (outcome != TOutcome::Ok) throw TRowFailure{QStringLiteral("上架失败：") + TOPErrorMessage(error)};
    Step(w);
  }

  // Deletes the row's item; false (the id kept, the stage rollback pending) when TOP refused.
  bool RollBack(TWork& w) {
    Journal(w, TRowStage::RollingBack);
    TTOPError error;
    bool deleted = false;
    // An exception while deleting counts as a refusal, so the row ends RollbackPending.
    try {
      deleted = Delete(w.numIid, error) == TOutcome::Ok;
    } catch (const std::exception& e) {
      DebugOutput(QStringLiteral("taobao_item_delete: ") + QString::fromLocal8Bit(e.what()));
    }
    if (deleted) {
      w.numIid.clear();
      w.status->SetNumIid({});
      Journal(w, TRowStage::RolledBack);
      Log(w, QStringLiteral("已删除发布了一半的宝贝"));
      return true;
    }
    // SettleLeftovers in a later run tries the delete again.
    Journal(w, TRowStage::RollbackPending);
    Log(w, QStringLiteral("删除发布了一半的宝贝失败（下次铺货时再删除）：") + TOPErrorMessage(error));
    return false;
  }

  // Publishes one product from the stage its row stands at. Returns the row's state.
  quint8 Publish(TWork& w) {
    const TLmrItem& p = *w.product;
    // A product whose id is not a platform code fails before any TOP call.
    if (!IsPlatformProductCode(p.Id)) {
      w.status->SetStatusText(QStringLiteral("不是平台的商品编码：") + QString::fromUtf8(p.Id));
      Journal(w, TRowStage::Failed, w.status->StatusTextCopy());
      return UploadFailed;
    }
    QString failure;
    try {
      // A row journalled as rolling back is deleted first and then counts as failed; it is never
      // published further.
      if (w.stage == TRowStage::RollingBack || w.stage == TRowStage::RollbackPending) {
        RollBack(w);
        throw TRowFailure{QStringLiteral("铺货被中断，已撤销")};
      }
      if (w.stage <= TRowStage::Checking) {
        w.stage = TRowStage::Checking;  // read-only: a crash here starts the row again
        Progress(w, QStringLiteral("正在检查“") + p.Title + QStringLiteral("”是否已铺货..."));
        TTOPError error;
        QByteArray found;
        if (FindByOuterId(p.Id, found, error) != TOutcome::Ok)
          throw TRowFailure{QStringLiteral("检测商品是否已存在失败：") + TOPErrorMessage(error)};
        if (!found.isEmpty()) {
          w.numIid = found;
          w.status->SetNumIid(found);
          w.status->SetStatusText(kExists);
          Log(w, kExists);
          Journal(w, TRowStage::Exists, kExists);
          return UploadExists;
        }
        // A stop is honoured only here, before the add; a stop requested later does not interrupt
        // this row's remaining steps.
        if (stop) {
          Journal(w, TRowStage::Skipped);
          return UploadSkipped;
        }
      }
      // PrepareItem must come before StartDownloads and AddOnce, which use its picture list and
      // its item.
      PrepareItem(w);
      StartDownloads(w);
      // A row journalled in the middle of an add asks TOP first. When TOP has the item, its id is
      // adopted and the add is skipped; otherwise AddOnce sends it.
      if (w.stage == TRowStage::Adding && Reconcile(w)) {
        Log(w, QStringLiteral("淘宝已有上次发布的宝贝，继续铺货"));
        w.status->SetNumIid(w.numIid);
        Journal(w, TRowStage::Added);
      }
      if (w.stage < TRowStage::Added) {
        AddOnce(w);
      } else {
        w.status->SetNumIid(w.numIid);
        // A row added before keeps its item and only counts the add step.
        Step(w);
      }
      // A resumed row finds its copies in the journal; only missing ones are uploaded.
      CopyPictures(w);
      // Each copy is in the journal already; a resumed row finds them all there.
      w.stage = std::max(w.stage, TRowStage::Pictures);
      if (w.stage < TRowStage::Described) {
        RewriteDesc(w);
        Journal(w, TRowStage::Described);
      }
      if (w.stage < TRowStage::Joined) {
        JoinPictures(w);
        Journal(w, TRowStage::Joined);
      }
      if (w.stage < TRowStage::Listed) {
        // Placing again after a crash does no harm: the state is not journalled on its own.
        Place(w);
        // Listed is set only in memory; the journal goes from Joined straight to Published.
        w.stage = TRowStage::Listed;
      }
      w.status->SetStatusText(QStringLiteral("铺货成功"));
      // Published and the distribution record to send, in one commit.
      w.stage = TRowStage::Published;
      if (runId > 0)
        journal.SetRowPublished(runId, w.index, w.numIid, QStringLiteral("铺货成功"), account.UserName);
      return UploadPublished;
    } catch (const TRowFailure& f) {
      failure = f.text;
    } catch (const Exception& e) {
      failure = e.Message();
    } catch (const std::exception& e) {
      failure = QString::fromLocal8Bit(e.what());
    }
    // Stops further downloads. The TWork's downloader future still waits for the thread when w is
    // destroyed, as a std::async future does.
    if (w.cancelDownloads) w.cancelDownloads();
    w.status->SetStatusText(failure);
    Log(w, failure);
    // Only a row whose item exists but is unfinished is deleted; an existing item found by the
    // check, or a finished one, is kept.
    if (!w.numIid.isEmpty() && RowHoldsUnfinishedItem(w.stage)) {
      try {
        RollBack(w);
      } catch (const std::exception& e) {
        DebugOutput(QStringLiteral("taobao_item_delete: ") + QString::fromLocal8Bit(e.what()));
      }
    }
    try {
      // A failed roll-back keeps RollbackPending in the journal, so SettleLeftovers finds it
      // later. Journal errors here are ignored, so the row still reports its failure.
      if (w.stage != TRowStage::RollbackPending) Journal(w, TRowStage::Failed, failure);
    } catch (const std::exception&) {
    }
    return UploadFailed;
  }

  // Sends a record the outbox holds; an unanswered one stays there for the next run.
  void RecordDistributionOf(const QByteArray& code) {
    try {
      QString message;
      // The platform's answer is not checked; any answer removes the record.
      RecordDistribution(account.UserName, account.PassDigest, code, message);
      // Accepted or refused, the platform answered: only an unanswered record stays.
      journal.RemoveOutbox(account.UserName, code);
    } catch (const std::exception& e) {
      DebugOutput(QStringLiteral("lmrapi_item_distribute: ") + QString::fromLocal8Bit(e.what()));
    }
  }

  // Work a killed or failed run left for this shop: deletions that failed, records not sent.
  void SettleLeftovers() {
    // Covers rows of this shop from any earlier run, not only the current one.
    for (const TJournalRow& row : journal.RowsInStage(shop.Nick, TRowStage::RollbackPending)) {
      TTOPError error;
      try {
        // An item deleted meanwhile (by "删除宝贝" of another window, or by hand) is gone too.
        if (Delete(row.NumIid, error) == TOutcome::Ok ||
            error.SubCode.contains(QLatin1String("item-not-exist")))
          journal.SetRow(row.RunId, row.Index, TRowStage::RolledBack, {}, QStringLiteral("已删除"));
      } catch (const std::exception& e) {
        DebugOutput(QStringLiteral("taobao_item_delete: ") + QString::fromLocal8Bit(e.what()));
      }
    }
    // The outbox is keyed by the account's user name rather than by the shop.
    for (const QByteArray& code : journal.Outbox(account.UserName)) RecordDistributionOf(code);
  }

  bool OpenJournal(QString& message) { return journal.Open(account.AccountDir, message); }
  // 撤销 of the run's rows; true when every item it had added is gone.
  bool UndoRows(qint64 runId, QString& message);

  // index must be valid for both products and statuses, which Load keeps the same length.
  TWork WorkFor(int index, int base) {
    TWork w;
    w.index = index;
    w.product = products[index].get();
    w.status = statuses[index].get();
    w.base = base;
    return w;
  }

  // The run loop over rows, each starting from its stage.
  void Loop(const QList<QPair<int, TJournalRow>>& rows) {
    int done = 0;
    for (const auto& [index, row] : rows) {
      // Checked only between rows; rows after a stop stay as the journal has them.
      if (stop || !sessionChecked) break;
      TUploadStatus& status = *statuses[index];
      status.State = UploadWaiting;
      status.SetStatusText(QStringLiteral("正在铺货"));
      if (observer) observer->RowChanged(index);
      status.State = UploadNotFinished;
      // base is done * 100, so the second row's progress runs from 100 to 200.
      TWork w = WorkFor(index, done * 100);
      w.stage = row.Stage;
      w.numIid = row.NumIid;
      const quint8 result = Publish(w);
      // The record goes out only for a row published in this pass. SetRowPublished put it in the
      // outbox already, so a send that gets no answer is tried again by SettleLeftovers.
      if (result == UploadPublished) RecordDistributionOf(w.product->Id);
      status.State = result;
      if (observer) observer->RowChanged(index);
      ++done;
      if (observer) observer->Progress(done * 100, {});
    }
  }
};

TPublishRun::TPublishRun(TPublishAccount account, TPublishShop shop)
    : impl_(std::make_unique<TImpl>(std::move(account), std::move(shop))) {}

TPublishRun::~TPublishRun() = default;

TPublishShop TPublishRun::Shop() const {
  QMutexLocker locker(&impl_->shopMutex);
  return impl_->shop;
}

// Only the session pair is taken; the nick stays the run's. Setting sessionChecked lets Loop
// continue after reauthorisation.
void TPublishRun::SetShop(const TPublishShop& shop) {
  {
    QMutexLocker locker(&impl_->shopMutex);
    impl_->shop.Session = shop.Session;
    impl_->shop.RefreshToken = shop.RefreshToken;
  }
  impl_->sessionChecked = true;
}

void TPublishRun::SetPacing(int ms) { impl_->pacingMs = ms; }

// Products and rows are replaced only when the load succeeds; statuses then start fresh, one per
// product.
bool TPublishRun::Load(const QByteArray& codes, QString& message) {
  TLmrItemList list;
  if (!LoadProductDetails(impl_->account.UserName, codes, list, message)) return false;
  impl_->products = std::move(list);
  impl_->statuses.clear();
  for (qsizetype i = 0; i < impl_->products.size(); ++i)
    impl_->statuses.push_back(std::make_unique<TUploadStatus>());
  return true;
}

int TPublishRun::Count() const { return int(impl_->products.size()); }
const TLmrItem& TPublishRun::Product(int index) const { return *impl_->products.at(index); }
TUploadStatus& TPublishRun::Status(int index) { return *impl_->statuses.at(index); }

bool TPublishRun::Lock(QString& message) {
  // Holding the lock already counts as success.
  if (impl_->lock) return true;
  impl_->lock = TShopLock::Acquire(impl_->account.AccountDir, impl_->shop.Nick, message);
  return impl_->lock != nullptr;
}

void TPublishRun::Unlock() { impl_->lock.reset(); }
bool TPublishRun::Locked() const { return impl_->lock != nullptr; }

bool TPublishRun::Prepare(const QList<int>& rows, const TPublishOptions& options, QString& message) {
  if (rows.isEmpty()) {
    message = kNoRows;
    return false;
  }
  impl_->options = options;
  impl_->runRows.clear();
  // Indexes outside 0..Count()-1 are ignored, and rows not selected keep their last state.
  for (int i = 0; i < Count(); ++i) {
    TUploadStatus& status = Status(i);
    status.Selected = rows.contains(i);
    if (status.Selected) {
      status.ClearForRun();
      impl_->runRows.append(i);
    }
  }
  impl_->stop = false;
  {
    QMutexLocker locker(&impl_->messageMutex);
    impl_->stopMessage.clear();
  }
  return true;
}

void TPublishRun::Run(TPublishObserver* observer) {
  TImpl& d = *impl_;
  d.observer = observer;
  QString message;
  // Run needs Lock first. Without the lock or the journal it only stops, with a reason.
  if (!d.lock || !d.OpenJournal(message)) {
    d.StopWith(d.lock ? message : QStringLiteral("铺货前没有取得店铺的锁"));
    return;
  }
  try {
    d.SettleLeftovers();
    QByteArrayList codes;
    for (const TLmrItemPtr& p : d.products) codes.append(p->Id);
    // The run records every loaded code, but adds journal rows only for the chosen indexes.
    d.runId = d.journal.BeginRun(d.shop.Nick, codes, d.options);
    QList<QPair<int, TJournalRow>> rows;
    for (int index : d.runRows) {
      d.journal.AddRow(d.runId, index, codes[index]);
      rows.append({index, TJournalRow{}});
    }
    d.Loop(rows);
    // A run that Loop left early through a stop is marked finished as well; only a run cut off
    // before this line stays running for FindInterrupted.
    d.journal.SetRunState(d.runId, QStringLiteral("finished"));
  } catch (const Exception& e) {
    // The journal cannot be written: nothing more goes out.
    d.StopWith(e.Message());
  }
  d.observer = nullptr;
}

QList<int> TPublishRun::FailedRows() const {
  QList<int> rows;
  for (int index : impl_->runRows)
    if (impl_->statuses[index]->State == UploadFailed) rows.append(index);
  return rows;
}

void TPublishRun::RequestStop() { impl_->stop = true; }
bool TPublishRun::StopRequested() const { return impl_->stop; }
bool TPublishRun::SessionChecked() const { return impl_->sessionChecked; }

QString TPublishRun::StopMessage() const {
  QMutexLocker locker(&impl_->messageMutex);
  return impl_->stopMessage;
}

QList<TInterruptedRun> TPublishRun::FindInterrupted(const QString& accountDir, const QString& nick) {
  QList<TInterruptedRun> found;
  // Nothing is offered while the shop's lock is held, since that run may still be going.
  if (!QFile::exists(TPublishJournal::FilePath(accountDir)) || TShopLock::IsHeld(accountDir, nick))
    return found;
  TPublishJournal journal;
  QString message;
  if (!journal.Open(accountDir, message)) return found;
  for (const TJournalRun& run : journal.Runs(nick, QStringLiteral("running"))) {
    TInterruptedRun r;
    r.RunId = run.Id;
    r.Nick = run.Nick;
    r.Started = run.Started;
    r.Codes = run.Codes;
    // Counts the rows that are not in a final stage.
    for (const TJournalRow& row : journal.Rows(run.Id))
      if (row.Stage != TRowStage::Published && row.Stage != TRowStage::Exists &&
          row.Stage != TRowStage::RolledBack && row.Stage != TRowStage::Failed &&
          row.Stage != TRowStage::Skipped)
        ++r.Unfinished;
    found.append(r);
  }
  return found;
}

std::optional<TJournalRun> TPublishRun::OpenInterrupted(qint64 runId, QString& message) {
  // The lock taken here stays held for the later Resume or Undo.
  if (!Lock(message) || !impl_->OpenJournal(message)) return std::nullopt;
  std::optional<TJournalRun> run = impl_->journal.Run(runId);
  if (!run || run->State != QLatin1String("running")) {
    message = QStringLiteral("没有这次未完成的铺货");
    return std::nullopt;
  }
  return run;
}

bool TPublishRun::Resume(qint64 runId, TPublishObserver* observer, QString& message) {
  TImpl& d = *impl_;
  const std::optional<TJournalRun> run = OpenInterrupted(runId, message);
  if (!run) return false;
  // The products are loaded again from the journal's codes, and Load replaces the statuses.
  if (!Load(run->Codes.join(','), message)) return false;
  d.observer = observer;
  d.options = run->Options;
  d.runId = runId;
  d.runRows.clear();
  d.stop = false;
  QList<QPair<int, TJournalRow>> rows;
  for (const TJournalRow& row : d.journal.Rows(runId)) {
    int index = -1;
    for (int i = 0; i < Count(); ++i)
      if (Product(i).Id == row.Code) index = i;
    if (index < 0) continue;
    TUploadStatus& status = Status(index);
    status.Selected = true;
    status.SetNumIid(row.NumIid);
    status.SetStatusText(row.Message);
    d.runRows.append(index);
    switch (row.Stage) {
      case TRowStage::Published:
        status.State = UploadPublished;
        break;
      case TRowStage::Exists:
        status.State = UploadExists;
        break;
      case TRowStage::Failed:
      case TRowStage::RolledBack:
        status.State = UploadFailed;
        break;
      case TRowStage::Skipped:
        status.State = UploadSkipped;
        break;
      // Every other stage, including RollbackPending, goes back to Loop with its journalled stage
      // and id, and Publish picks up from there.
      default:
        status.State = UploadWaiting;
        rows.append({index, row});
    }
  }
  bool ok = true;
  try {
    d.Loop(rows);
    d.journal.SetRunState(runId, QStringLiteral("finished"));
  } catch (const Exception& e) {
    message = e.Message();
    ok = false;
  }
  d.observer = nullptr;
  return ok;
}

bool TPublishRun::Undo(qint64 runId, TPublishObserver* observer, QString& message) {
  TImpl& d = *impl_;
  const std::optional<TJournalRun> run = OpenInterrupted(runId, message);
  if (!run) return false;
  d.observer = observer;
  bool allDeleted = true;
  try {
    allDeleted = d.UndoRows(runId, message);
  } catch (const Exception& e) {
    message = e.Message();
    allDeleted = false;
  }
  d.observer = nullptr;
  return allDeleted;
}

bool TPublishRun::TImpl::UndoRows(qint64 runId, QString& message) {
  TImpl& d = *this;
  bool allDeleted = true;
  for (const TJournalRow& row : d.journal.Rows(runId)) {
    // Rows that never made an item, or that finished, are left alone, except that queued or
    // checking rows become skipped.
    if (!RowHoldsUnfinishedItem(row.Stage)) {
      if (row.Stage == TRowStage::Queued || row.Stage == TRowStage::Checking)
        d.journal.SetRow(runId, row.Index, TRowStage::Skipped, {}, {});
      continue;
    }
    QByteArray numIid = row.NumIid;
    TTOPError error;
    // An add whose outcome was never seen: the item, if TOP made it, carries the outer id.
    if (numIid.isEmpty() && d.FindByOuterId(row.Code, numIid, error) != TOutcome::Ok) {
      // A failed lookup leaves the row unchanged and reports the error.
      allDeleted = false;
      message = TOPErrorMessage(error);
      continue;
    }
    if (observer)
      observer->Progress(0, QStringLiteral("正在删除") + QString::fromUtf8(row.Code) + QStringLiteral("..."));
    // If nothing is found, TOP never made the item, so the row is marked rolled back without a
    // delete.
    if (numIid.isEmpty() || d.Delete(numIid, error) == TOutcome::Ok) {
      d.journal.SetRow(runId, row.Index, TRowStage::RolledBack, {}, QStringLiteral("已撤销"));
    } else {
      d.journal.SetRow(runId, row.Index, TRowStage::RollbackPending, numIid, TOPErrorMessage(error));
      allDeleted = false;
      message = QStringLiteral("删除宝贝失败：") + TOPErrorMessage(error);
    }
  }
  // The run is marked undone even when some deletes failed; those rows stay RollbackPending for
  // SettleLeftovers.
  d.journal.SetRunState(runId, QStringLiteral("undone"));
  return allDeleted;
}

void TPublishRun::CheckPublished(TPublishObserver* observer) {
  TImpl& d = *impl_;
  for (int index : d.runRows) {
    TUploadStatus& status = Status(index);
    if (status.State != UploadPublished) continue;
    TImpl::TWork w = d.WorkFor(index, 0);
    // The expected item is rebuilt the same way as for publishing, so the comparison uses the same
    // fields.
    d.PrepareItem(w);
    TTOPItem got;
    TTOPError error;
    QStringList differences;
    try {
      if (!GetItem(d.appKey, d.secret, status.NumIidCopy(), got, &error))
        differences.append(QStringLiteral("读取宝贝失败：") + TOPErrorMessage(error));
    } catch (const Exception& e) {
      differences.append(QStringLiteral("读取宝贝失败：") + e.Message());
    }
    if (differences.isEmpty()) {
      // An AtTime placement is expected to still be in stock.
      const QString wanted =
          d.options.Placement == TPlacement::OnSale ? QStringLiteral("onsale") : QStringLiteral("instock");
      if (got.approve_status != wanted) differences.append(QStringLiteral("状态为") + got.approve_status);
      if (got.outer_id != w.item.outer_id) differences.append(QStringLiteral("商家编码为") + got.outer_id);
      // Prices are compared as formatted text.
      if (PriceText(got.price) != PriceText(w.item.price))
        differences.append(QStringLiteral("价格为") + QString::fromLatin1(PriceText(got.price)));
      if (got.Skus.size() != w.item.Skus.size())
        differences.append(QStringLiteral("SKU数为%1").arg(got.Skus.size()));
    }
    status.SetCheckText(differences.isEmpty() ? QString()
                                              : QStringLiteral("与铺货的不一致：") + differences.join(u'，'));
    if (observer) observer->RowChanged(index);
  }
}

bool TPublishRun::DeleteItem(int index, QString& message) {
  TImpl& d = *impl_;
  TUploadStatus& status = Status(index);
  const QByteArray numIid = status.NumIidCopy();
  if (numIid.isEmpty()) {
    message = QStringLiteral("没有宝贝可删除");
    return false;
  }
  std::unique_ptr<TShopLock> own;
  // If the run holds the lock, that lock is used; otherwise a lock is taken just for this delete
  // and released on return.
  if (!d.lock && !(own = TShopLock::Acquire(d.account.AccountDir, d.shop.Nick, message))) return false;
  TTOPError error;
  try {
    if (d.Delete(numIid, error) != TOutcome::Ok) {
      message = TOPErrorMessage(error);
      return false;
    }
  } catch (const Exception& e) {
    message = e.Message();
    return false;
  }
  status.SetNumIid({});
  status.SetStatusText(QStringLiteral("已删除"));
  // A row whose roll-back was pending is settled now.
  if (d.runId > 0 && d.journal.IsOpen()) {
    try {
      d.journal.SetRow(d.runId, index, TRowStage::RolledBack, {}, QStringLiteral("已删除"));
    } catch (const Exception& e) {
      DebugOutput(e.Message());
    }
  }
  return true;
}

QByteArray TPublishRun::ReportCsv() const {
  // Every loaded product gets a line, selected or not, and lines end in CRLF.
  QByteArray csv = "商品编码,标题,宝贝ID,状态,信息\r\n";
  for (int i = 0; i < Count(); ++i) {
    const TUploadStatus& status = *impl_->statuses[i];
    QString text = status.StatusTextCopy();
    // The check result is appended after the status text.
    if (!status.CheckTextCopy().isEmpty()) text += QStringLiteral("；") + status.CheckTextCopy();
    csv += CsvField(QString::fromUtf8(Product(i).Id)) + ',' + CsvField(Product(i).Title) + ',' +
           CsvField(QString::fromUtf8(status.NumIidCopy())) + ',' + CsvField(StateName(status.State)) + ',' +
           CsvField(text) + "\r\n";
  }
  return csv;
}

}  // namespace lumora
