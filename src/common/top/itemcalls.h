#pragma once

// The TOP operations on a shop: items, pictures, seller categories, delivery templates and
// the address book. Each is a thin wrapper over TOPCall (TOPCallMultipart for the picture
// upload) with the format "xml": it fixes the method and its parameters and reads a few tags
// of the reply. Texts are sent as UTF-8.
//
// An operation returns true when the reply is no error reply and holds the method's response
// element whole (<items_onsale_get_response>...</items_onsale_get_response>); its outputs are
// written only then. On an error reply *error (when given) holds the parsed error, which
// callers show with TOPErrorMessage; a reply that is neither (an error page, a reply cut
// short) gives Code 0 and the message TOPIncompleteReplyMessage. Transport failures that survive the
// repeats of TOPCall reach the caller as the HTTP session's exception.
//
// The shop operations take the shop's session and refresh token; a session refreshed during
// the call comes back in *sessionParam, for the caller to keep and to hand to
// StoreRefreshedSession. GetSellerCats and GetItem need no session and refresh nothing.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "common/top/itemlist.h"
#include "common/top/itemmodel.h"
#include "common/top/topcall.h"

class QIODevice;

namespace lumora {

// One delivery template of a shop; shared between the shop's cache and its users.
struct TDeliveryTemplate {
  qint64 template_id = 0;
  QString name;
};

// One seller category of a shop; shared like the templates.
struct TSellerCat {
  qint64 cid = 0;
  QString name;
  qint64 parent_cid = 0;
  QByteArray pic_url;  // system code page
  qint32 sort_order = 0;
  QString type;
};

using TDeliveryTemplateList = QList<std::shared_ptr<TDeliveryTemplate>>;
using TSellerCatList = QList<std::shared_ptr<TSellerCat>>;

// The two item lists of a shop: on sale (taobao.items.onsale.get) and in the warehouse
// (taobao.items.inventory.get).
enum class TShopItemsKind { OnSale, Inventory };

// "淘宝返回的数据不完整": the message of a reply that is neither a whole answer nor an error.
extern const QString TOPIncompleteReplyMessage;
// The item fields GetItem asks for, word for word.
extern const QByteArray TOPItemGetFields;
// The fields of the shop item lists: "num_iid,outer_id,title,price,pic_url".
extern const QByteArray TOPShopItemFields;
// Items per page of the shop item lists.
inline constexpr int TOPShopItemsPageSize = 200;
// The most pages LoadShopItems asks for (50,000 items), whatever totals the replies report.
inline constexpr int TOPShopItemsMaxPages = 250;
// The picture suffixes the publishing code collects from a description.
extern const QStringList DescImageSuffixes;  // ".gif", ".jpg", ".bmp", ".png"

// --- shop operations ------------------------------------------------------------------

// taobao.logistics.address.search: the number of entries in the shop's address book (0 when
// it has none).
bool SearchLogisticsAddresses(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                              const QByteArray& refreshToken, int& count,
                              TTOPSessionParam* sessionParam = nullptr, TTOPError* error = nullptr);

// taobao.delivery.templates.get: appends the shop's templates to list.
bool GetDeliveryTemplates(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                          const QByteArray& refreshToken, TDeliveryTemplateList& list,
                          TTOPSessionParam* sessionParam = nullptr, TTOPError* error = nullptr);

// taobao.items.custom.get: the id of the shop's item with that outer id; true with an empty
// numIid when the shop has none.
bool FindItemByOuterId(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                       const QByteArray& refreshToken, const QString& outerId, QByteArray& numIid,
                       TTOPSessionParam* sessionParam = nullptr, TTOPError* error = nullptr);

// taobao.item.update of the description; true only when the reply holds "<modified>".
bool UpdateItemDesc(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                    const QByteArray& refreshToken, const QByteArray& numIid, const QString& desc,
                    TTOPSessionParam* sessionParam = nullptr, TTOPError* error = nullptr);

// taobao.item.add with the item's BuildItemAddParams; true only when the reply holds
// "<created>", and then numIid is the new item's id.
bool AddItem(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
             const QByteArray& refreshToken, const TTOPItem& item, QByteArray& numIid,
             TTOPSessionParam* sessionParam = nullptr, TTOPError* error = nullptr);

// taobao.item.joint.img: attaches an uploaded picture (its id and URL) to the item at a
// position, as the main picture when isMajor is set.
bool JointItemImg(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                  const QByteArray& refreshToken, const QByteArray& pictureId, const QByteArray& numIid,
                  const QByteArray& pictureUrl, int position, bool isMajor,
                  TTOPSessionParam* sessionParam = nullptr, TTOPError* error = nullptr);

// taobao.item.joint.propimg: attaches an uploaded picture to a property value ("pid:vid").
bool JointPropImg(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                  const QByteArray& refreshToken, const QByteArray& pictureId, const QByteArray& numIid,
                  const QByteArray& pictureUrl, int position, const QByteArray& properties,
                  TTOPSessionParam* sessionParam = nullptr, TTOPError* error = nullptr);

// taobao.item.delete of the item numIid in the shop of session.
bool DeleteItem(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                const QByteArray& refreshToken, const QByteArray& numIid,
                TTOPSessionParam* sessionParam = nullptr, TTOPError* error = nullptr);

// taobao.picture.upload of the picture read from its start, as the form field "img" under a
// random file name ("XXXXXXXXXXXX.jpg"); pictureId and picturePath are what the picture
// space assigned (either may be empty when the reply lacks it).
bool UploadPicture(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                   const QByteArray& refreshToken, const QByteArray& pictureCategoryId,
                   const QString& imageInputTitle, const QString& title, QIODevice* picture,
                   const QByteArray& contentType, QByteArray& pictureId, QByteArray& picturePath,
                   TTOPSessionParam* sessionParam = nullptr, TTOPError* error = nullptr);

// One page (from 1) of the shop's on-sale or warehouse items, TOPShopItemsPageSize a page:
// appends the page's items to list and sets total to the count TOP reports.
bool GetShopItems(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                  const QByteArray& refreshToken, TShopItemsKind kind, int pageNo,
                  QList<TLumoraTaobaoItem>& list, int& total, TTOPSessionParam* sessionParam = nullptr,
                  TTOPError* error = nullptr);

// Every page of a shop's list, appended to list. A session refreshed on one page is handed to
// StoreRefreshedSession under nick at once (before the page is asked again) and used for the
// following pages. On an error page the paging stops and *message gets TOPErrorMessage of it;
// the result is still true when some entries had been added by then. Paging also ends at the
// reported total, at a page without entries, and after the first page's total / page size + 1
// pages (never more than TOPShopItemsMaxPages). *sessionParam (when given) gets the last
// refreshed pair, for a caller that makes further calls with the shop's session.
bool LoadShopItems(const QByteArray& appKey, const QByteArray& secret, const QString& nick,
                   const QByteArray& session, const QByteArray& refreshToken, TShopItemsKind kind,
                   QList<TLumoraTaobaoItem>& list, QString* message = nullptr, TTOPError* error = nullptr,
                   TTOPSessionParam* sessionParam = nullptr);

// --- calls without a session ------------------------------------------------------------

// taobao.sellercats.list.get for the shop nick: appends its seller categories to list.
bool GetSellerCats(const QByteArray& appKey, const QByteArray& secret, const QString& nick,
                   TSellerCatList& list, TTOPError* error = nullptr);

// taobao.item.get with TOPItemGetFields: fills item with ReadFromXml.
bool GetItem(const QByteArray& appKey, const QByteArray& secret, const QByteArray& numIid, TTOPItem& item,
             TTOPError* error = nullptr);

// --- reply readers and helpers ----------------------------------------------------------

// Entries of <addresses> in a taobao.logistics.address.search reply.
int ReadAddressCount(const QString& reply);
// The <delivery_template> entries of a reply, appended.
void ReadDeliveryTemplates(const QString& reply, TDeliveryTemplateList& list);
// The <seller_cat> entries of a reply, appended.
void ReadSellerCats(const QString& reply, TSellerCatList& list);

// The form of a picture URL that TOP joins: from the "i" of the first "/i<digits>/" segment
// behind "://" on (".../imgextra/i3/123/T1x.jpg" -> "i3/123/T1x.jpg"); without such a segment
// the URL unchanged.
QByteArray PicturePath(const QByteArray& url);
QString PicturePath(const QString& url);

// True when no category of the list has cid as its parent.
bool IsLeafSellerCat(const TSellerCatList& cats, qint64 cid);

// Adds to urls every quoted "http://" URL of the description whose part before any "?" ends
// with one of the suffixes (exact comparison) and that urls does not yet hold (compared
// without letter case).
void CollectDescImageUrls(const QString& desc, const QStringList& suffixes, QStringList& urls);

}  // namespace lumora
