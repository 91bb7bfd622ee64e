/*
 * Calls shop and item methods of TOP in XML form and reads their replies by literal tag search.
 * Each operation builds its parameter names and values, sends them through TOPCall or
 * TOPCallMultipart, and accepts the reply only when Succeeded finds its complete response element
 * and no error reply. List replies are walked with ForEachEntry, which hands each entry's 1-based
 * range to the tag readers so that every field is read inside its own entry. LoadShopItems pages
 * through GetShopItems and carries a refreshed session from each page to the next; the calls at
 * the end go out with no session.
 */
#include "common/top/itemcalls.h"

#include <QIODevice>
#include <algorithm>

#include "common/text/codepage.h"
#include "common/text/random.h"
#include "common/text/strings.h"
#include "common/text/tags.h"

namespace lumora {

// Sent as the "fields" parameter of taobao.item.get, so it decides which elements GetItem gets
// back to read.
const QByteArray TOPItemGetFields =
    "detail_url,num_iid,outer_id,title,nick,type,desc,sku,props_name,created,is_lightning_consignment,"
    "change_prop,sell_point,auction_point,property_alias,after_sale_id,is_xinpin,"
    "inner_shop_auction_template_id,outer_shop_auction_template_id,food_security,features,locality_life,"
    "desc_module_info,item_weight,item_size,with_hold_quantity,paimai_info,valid_thru,auto_fill,"
    "custom_made_type_id,wireless_desc,barcode,global_stock_type,global_stock_country,cid,seller_cids,props,"
    "input_pids,input_str,pic_url,num,list_time,delist_time,stuff_status,location,price,post_fee,express_fee,"
    "ems_fee,has_discount,freight_payer,has_invoice,has_warranty,has_showcase,modified,approve_status,"
    "postage_id,item_img,prop_img,is_virtual,is_taobao,is_ex,is_timing,video,is_3D,one_station,second_kill,"
    "violation,wap_desc,wap_detail_url,cod_postage_id,sell_promise";

const QByteArray TOPShopItemFields = "num_iid,outer_id,title,price,pic_url";

// Put into the error by Succeeded when a reply is neither a complete answer nor a complete error
// reply.
const QString TOPIncompleteReplyMessage = QStringLiteral("淘宝返回的数据不完整");

// Suffixes in the form CollectDescImageUrls compares them: case-sensitively, at the end of the
// URL's path before any "?".
const QStringList DescImageSuffixes = {QStringLiteral(".gif"), QStringLiteral(".jpg"), QStringLiteral(".bmp"),
                                       QStringLiteral(".png")};

namespace {

const QString kErrorResponse = QStringLiteral("error_response");

// "taobao.items.onsale.get" answers in <items_onsale_get_response>.
QString ResponseElement(const QByteArray& method) {
  // For "taobao.item.get": "taobao." is 7 characters, so mid(7) leaves "item.get", which becomes
  // "item_get_response".
  QByteArray name = method.startsWith("taobao.") ? method.mid(7) : method;
  name.replace('.', '_');
  return QString::fromLatin1(name) + QStringLiteral("_response");
}

// An answer is a success only when it is no error reply and its response element is there
// whole. Taking any text without "error_response" as success would read an error page of a
// proxy, or a reply cut short, as "the shop has no items" or as a partial list.
bool Succeeded(const QString& reply, const QByteArray& method, TTOPError* error) {
  // An error reply cut short is no answer either: its code may be anything.
  if (reply.contains(kErrorResponse) && reply.contains(QStringLiteral("</error_response>"))) return false;
  // A reply naming error_response without its closing tag falls through to the incomplete case
  // below, as does a reply whose response element is not closed.
  if (!reply.contains(kErrorResponse) &&
      reply.contains(QStringLiteral("</") + ResponseElement(method) + u'>'))
    return true;
  // A complete error reply returns false above without touching *error, leaving whatever the call
  // stored there; only the incomplete case overwrites it.
  if (error) {
    *error = TTOPError();
    error->Msg = TOPIncompleteReplyMessage;
  }
  return false;
}

QString Call(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
             const QByteArray& refreshToken, const QByteArray& method, const QByteArrayList& names,
             const QByteArrayList& values, TTOPSessionParam* sessionParam, TTOPError* error) {
  // TOPCall takes error before sessionParam, the reverse of this helper's order.
  return TOPCall(appKey, secret, session, refreshToken, method, "xml", names, values, error, sessionParam);
}

// Calls fn(start, end) for each entry open .. close (1-based, the entry's text between the two
// tags) inside the range that runs from behind listOpen to the next listClose. No range, no
// entries; an entry without its closing tag ends the list.
template <class Fn>
void ForEachEntry(const QString& reply, QStringView listOpen, QStringView listClose, QStringView open,
                  QStringView close, Fn fn) {
  // For "<l><e>1</e></l>" with list tags "<l" and "</l": listAt is 1, from is 3, listEnd is 12 and
  // upTo 11; "<e>" is found at 4, start is 7, "</e>" at 8, and fn(7, 7) covers "1".
  const qsizetype listAt = PosEx(listOpen, reply);
  if (listAt == 0) return;
  const qsizetype from = listAt + listOpen.size();
  const qsizetype listEnd = PosEx(listClose, reply, from);
  if (listEnd == 0) return;
  // upTo stops just before the list's closing tag, and PosEx only finds a needle lying wholly
  // inside the range, so no entry can run past the list.
  const qsizetype upTo = listEnd - 1;
  qsizetype pos = from;
  while (pos <= upTo) {
    const qsizetype openAt = PosEx(open, reply, pos, upTo);
    if (openAt == 0) return;
    const qsizetype start = openAt + open.size();
    const qsizetype closeAt = PosEx(close, reply, start, upTo);
    if (closeAt == 0) return;
    fn(start, closeAt - 1);
    // The next entry is searched behind this one's closing tag; in the example pos becomes 12,
    // beyond upTo, and the walk ends.
    pos = closeAt + close.size();
  }
}

QByteArray ShopItemsMethod(TShopItemsKind kind) {
  return kind == TShopItemsKind::OnSale ? "taobao.items.onsale.get" : "taobao.items.inventory.get";
}

// Where the path form of a picture URL starts (0-based), or -1: the "i" of the first
// "/i<digits>/" segment behind "://".
qsizetype PicturePathStart(QStringView url) {
  const qsizetype scheme = url.indexOf(u"://");
  if (scheme < 0) return -1;
  const qsizetype size = url.size();
  for (qsizetype i = url.indexOf(u"/i", scheme + 3); i >= 0; i = url.indexOf(u"/i", i + 1)) {
    qsizetype j = i + 2;
    while (j < size && url[j] >= u'0' && url[j] <= u'9') ++j;
    // At least one digit and a following "/" are required, so a "/i12" that ends the URL does not
    // count.
    if (j > i + 2 && j < size && url[j] == u'/') return i + 1;
  }
  return -1;
}

}  // namespace

// --- reply readers -----------------------------------------------------------------------

int ReadAddressCount(const QString& reply) {
  // The list tags lack ">" so they also match a tag carrying attributes; entries are only counted
  // here, none are read.
  int count = 0;
  ForEachEntry(reply, u"<addresses", u"</addresses", u"<address_result>", u"</address_result>",
               [&](qsizetype, qsizetype) { ++count; });
  return count;
}

void ReadDeliveryTemplates(const QString& reply, TDeliveryTemplateList& list) {
  // "<delivery_templates" also begins the response element; the range then merely starts
  // earlier and holds the same entries.
  ForEachEntry(reply, u"<delivery_templates", u"</delivery_templates", u"<delivery_template>",
               u"</delivery_template>", [&](qsizetype start, qsizetype end) {
                 auto t = std::make_shared<TDeliveryTemplate>();
                 // Each field is searched only inside this entry's range, so a template lacking a
                 // field gets 0 or empty rather than the next entry's value.
                 t->template_id = TagInt64Def(reply, "<template_id>", "</template_id>", start, end);
                 t->name = TagText(reply, "<name>", "</name>", start, end);
                 list.append(std::move(t));
               });
}

void ReadSellerCats(const QString& reply, TSellerCatList& list) {
  ForEachEntry(reply, u"<seller_cats", u"</seller_cats", u"<seller_cat>", u"</seller_cat>",
               [&](qsizetype start, qsizetype end) {
                 auto c = std::make_shared<TSellerCat>();
                 // As for delivery templates, a missing element leaves its field 0 or empty
                 // instead of borrowing from the next entry.
                 c->cid = TagInt64Def(reply, "<cid>", "</cid>", start, end);
                 c->name = TagText(reply, "<name>", "</name>", start, end);
                 c->parent_cid = TagInt64Def(reply, "<parent_cid>", "</parent_cid>", start, end);
                 c->pic_url = WideToSys(TagText(reply, "<pic_url>", "</pic_url>", start, end));
                 c->type = TagText(reply, "<type>", "</type>", start, end);
                 c->sort_order = TagIntDef(reply, "<sort_order>", "</sort_order>", start, end);
                 list.append(std::move(c));
               });
}

// --- helpers -------------------------------------------------------------------------------

QByteArray PicturePath(const QByteArray& url) {
  // Latin-1 keeps every byte at its index, so the position found holds for the bytes.
  const qsizetype start = PicturePathStart(QString::fromLatin1(url));
  // A URL without a "/i<digits>/" segment is returned whole.
  return start < 0 ? url : url.mid(start);
}

QString PicturePath(const QString& url) {
  const qsizetype start = PicturePathStart(url);
  return start < 0 ? url : url.mid(start);
}

bool IsLeafSellerCat(const TSellerCatList& cats, qint64 cid) {
  // A category is a leaf when no entry names it as parent; null entries are skipped, and a cid not
  // in the list also counts as a leaf.
  for (const auto& cat : cats)
    if (cat && cat->parent_cid == cid) return false;
  return true;
}

void CollectDescImageUrls(const QString& desc, const QStringList& suffixes, QStringList& urls) {
  static const QString kStart = QStringLiteral("\"http://");
  qsizetype pos = desc.indexOf(kStart);
  while (pos >= 0) {
    const qsizetype begin = pos + 1;
    const qsizetype quote = desc.indexOf(u'"', begin);
    // Without a closing quote the URL runs to the end of desc, and the loop ends after it below.
    const QString url = desc.mid(begin, quote < 0 ? -1 : quote - begin);
    const qsizetype query = url.indexOf(u'?');
    const QStringView path = QStringView(url).left(query < 0 ? url.size() : query);
    // Duplicates are judged case-insensitively against everything in urls, including entries the
    // caller put there before.
    if (!urls.contains(url, Qt::CaseInsensitive)) {
      for (const QString& suffix : suffixes) {
        if (path.endsWith(suffix)) {
          urls.append(url);
          break;
        }
      }
    }
    if (quote < 0) break;
    // The next search starts behind the closing quote, so a URL's own text is not searched again.
    pos = desc.indexOf(kStart, quote + 1);
  }
}

// --- shop operations ------------------------------------------------------------------

bool SearchLogisticsAddresses(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                              const QByteArray& refreshToken, int& count, TTOPSessionParam* sessionParam,
                              TTOPError* error) {
  const QString reply = Call(appKey, secret, session, refreshToken, "taobao.logistics.address.search", {}, {},
                             sessionParam, error);
  // count is written only on a success.
  if (!Succeeded(reply, "taobao.logistics.address.search", error)) return false;
  count = ReadAddressCount(reply);
  return true;
}

bool GetDeliveryTemplates(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                          const QByteArray& refreshToken, TDeliveryTemplateList& list,
                          TTOPSessionParam* sessionParam, TTOPError* error) {
  const QString reply = Call(appKey, secret, session, refreshToken, "taobao.delivery.templates.get",
                             {"fields"}, {"template_id,template_name"}, sessionParam, error);
  if (!Succeeded(reply, "taobao.delivery.templates.get", error)) return false;
  // ReadDeliveryTemplates appends, so entries already in list are kept.
  ReadDeliveryTemplates(reply, list);
  return true;
}

bool FindItemByOuterId(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                       const QByteArray& refreshToken, const QString& outerId, QByteArray& numIid,
                       TTOPSessionParam* sessionParam, TTOPError* error) {
  const QString reply = Call(appKey, secret, session, refreshToken, "taobao.items.custom.get",
                             {"fields", "outer_id"}, {"num_iid", WideToUtf8(outerId)}, sessionParam, error);
  if (!Succeeded(reply, "taobao.items.custom.get", error)) return false;
  // A success without a <num_iid> element still returns true, with numIid empty.
  numIid = WideToSys(TagText(reply, "<num_iid>", "</num_iid>"));
  return true;
}

bool UpdateItemDesc(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                    const QByteArray& refreshToken, const QByteArray& numIid, const QString& desc,
                    TTOPSessionParam* sessionParam, TTOPError* error) {
  const QString reply = Call(appKey, secret, session, refreshToken, "taobao.item.update", {"num_iid", "desc"},
                             {numIid, WideToUtf8(desc)}, sessionParam, error);
  // Besides a complete response, the reply must contain a <modified> element to count as done.
  return Succeeded(reply, "taobao.item.update", error) && reply.contains(QStringLiteral("<modified>"));
}

bool AddItem(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
             const QByteArray& refreshToken, const TTOPItem& item, QByteArray& numIid,
             TTOPSessionParam* sessionParam, TTOPError* error) {
  QByteArrayList names, values;
  item.BuildItemAddParams(names, values);
  const QString reply =
      Call(appKey, secret, session, refreshToken, "taobao.item.add", names, values, sessionParam, error);
  // The reply must also carry a <created> element; the new item's number is then read from <iid>.
  if (!Succeeded(reply, "taobao.item.add", error) || !reply.contains(QStringLiteral("<created>")))
    return false;
  numIid = WideToSys(TagText(reply, "<iid>", "</iid>"));
  return true;
}

bool JointItemImg(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                  const QByteArray& refreshToken, const QByteArray& pictureId, const QByteArray& numIid,
                  const QByteArray& pictureUrl, int position, bool isMajor, TTOPSessionParam* sessionParam,
                  TTOPError* error) {
  // pic_path gets the path form made by PicturePath, and is_major is sent as the text "true" or
  // "false".
  const QString reply = Call(
      appKey, secret, session, refreshToken, "taobao.item.joint.img",
      {"id", "num_iid", "pic_path", "position", "is_major"},
      {pictureId, numIid, PicturePath(pictureUrl), QByteArray::number(position), isMajor ? "true" : "false"},
      sessionParam, error);
  return Succeeded(reply, "taobao.item.joint.img", error);
}

bool JointPropImg(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                  const QByteArray& refreshToken, const QByteArray& pictureId, const QByteArray& numIid,
                  const QByteArray& pictureUrl, int position, const QByteArray& properties,
                  TTOPSessionParam* sessionParam, TTOPError* error) {
  const QString reply =
      Call(appKey, secret, session, refreshToken, "taobao.item.joint.propimg",
           {"id", "num_iid", "pic_path", "position", "properties"},
           {pictureId, numIid, PicturePath(pictureUrl), QByteArray::number(position), properties},
           sessionParam, error);
  return Succeeded(reply, "taobao.item.joint.propimg", error);
}

bool DeleteItem(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                const QByteArray& refreshToken, const QByteArray& numIid, TTOPSessionParam* sessionParam,
                TTOPError* error) {
  const QString reply = Call(appKey, secret, session, refreshToken, "taobao.item.delete", {"num_iid"},
                             {numIid}, sessionParam, error);
  return Succeeded(reply, "taobao.item.delete", error);
}

bool UploadPicture(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                   const QByteArray& refreshToken, const QByteArray& pictureCategoryId,
                   const QString& imageInputTitle, const QString& title, QIODevice* picture,
                   const QByteArray& contentType, QByteArray& pictureId, QByteArray& picturePath,
                   TTOPSessionParam* sessionParam, TTOPError* error) {
  TTOPFilePart file;
  file.Stream = picture;
  file.ContentType = contentType;
  // The file name is 12 random characters plus ".jpg", whatever contentType says; the part goes
  // out under the field name "img".
  file.FileName = RandomText(kRandomUppercase | kRandomBothCases | kRandomDigits, 12) + ".jpg";
  file.FieldName = "img";
  const QString reply = TOPCallMultipart(appKey, secret, session, refreshToken, "taobao.picture.upload",
                                         "xml", {"picture_category_id", "image_input_title", "title"},
                                         {pictureCategoryId, WideToUtf8(imageInputTitle), WideToUtf8(title)},
                                         {file}, error, sessionParam);
  if (!Succeeded(reply, "taobao.picture.upload", error)) return false;
  pictureId = WideToSys(TagText(reply, "<picture_id>", "</picture_id>"));
  picturePath = WideToSys(TagText(reply, "<picture_path>", "</picture_path>"));
  return true;
}

bool GetShopItems(const QByteArray& appKey, const QByteArray& secret, const QByteArray& session,
                  const QByteArray& refreshToken, TShopItemsKind kind, int pageNo,
                  QList<TLumoraTaobaoItem>& list, int& total, TTOPSessionParam* sessionParam,
                  TTOPError* error) {
  const QString reply =
      Call(appKey, secret, session, refreshToken, ShopItemsMethod(kind), {"fields", "page_no", "page_size"},
           {TOPShopItemFields, QByteArray::number(pageNo), QByteArray::number(TOPShopItemsPageSize)},
           sessionParam, error);
  if (!Succeeded(reply, ShopItemsMethod(kind), error)) return false;
  // LoadShopItems judges progress by how much list grows here and by total.
  ReadShopItemPage(reply, list, total);
  return true;
}

bool LoadShopItems(const QByteArray& appKey, const QByteArray& secret, const QString& nick,
                   const QByteArray& session, const QByteArray& refreshToken, TShopItemsKind kind,
                   QList<TLumoraTaobaoItem>& list, QString* message, TTOPError* error,
                   TTOPSessionParam* sessionParam) {
  // Only items added by this call count toward total and toward the partial-success result;
  // entries already in list are kept.
  const qsizetype atStart = list.size();
  QByteArray currentSession = session;
  QByteArray currentToken = refreshToken;
  // Until page 1 answers, the bound is the maximum page count; afterwards it is total / page size
  // + 1, capped by that maximum, so with a page size of 40 a total of 100 allows 100 / 40 + 1 = 3
  // pages.
  int lastPage = TOPShopItemsMaxPages;
  for (int page = 1; page <= lastPage; ++page) {
    // A fresh parameter for each page, so a Session seen after the call means this page's call
    // refreshed it.
    TTOPSessionParam refreshed;
    // TOPCall stores a refresh under the nick itself, before it repeats the page.
    refreshed.ShopNick = nick;
    TTOPError pageError;
    const qsizetype before = list.size();
    int total = 0;
    const bool ok = GetShopItems(appKey, secret, currentSession, currentToken, kind, page, list, total,
                                 &refreshed, &pageError);
    if (!refreshed.Session.isEmpty()) {
      currentSession = refreshed.Session;
      currentToken = refreshed.RefreshToken;
      // Later pages use the new session and token, and the caller's sessionParam gets the newest
      // one.
      if (sessionParam) *sessionParam = refreshed;
    }
    if (!ok) {
      if (message) *message = TOPErrorMessage(pageError);
      if (error) *error = pageError;
      // A failing page still returns true when earlier pages of this call added items, with
      // message and error set from the failure.
      return list.size() > atStart;
    }
    // Our own choice: a page without entries ends the paging even when the reported total has
    // not been reached (items removed while we page, or a total TOP overstates); asking for
    // further pages would only bring more empty ones.
    if (list.size() == before) return true;
    // Stops once this call's items reach the total reported on this page.
    if (list.size() - atStart >= total) return true;
    // The first page's total bounds the paging, whatever later pages claim.
    if (page == 1)
      lastPage =
          static_cast<int>(std::min<qint64>(TOPShopItemsMaxPages, qint64(total) / TOPShopItemsPageSize + 1));
  }
  // Reached when every page up to lastPage brought items without reaching total.
  return true;
}

// --- calls without a session ------------------------------------------------------------

bool GetSellerCats(const QByteArray& appKey, const QByteArray& secret, const QString& nick,
                   TSellerCatList& list, TTOPError* error) {
  // Goes out with empty session and token and no session parameter, so no refresh can be reported
  // back.
  const QString reply = Call(appKey, secret, {}, {}, "taobao.sellercats.list.get", {"nick"},
                             {WideToUtf8(nick)}, nullptr, error);
  if (!Succeeded(reply, "taobao.sellercats.list.get", error)) return false;
  ReadSellerCats(reply, list);
  return true;
}

bool GetItem(const QByteArray& appKey, const QByteArray& secret, const QByteArray& numIid, TTOPItem& item,
             TTOPError* error) {
  const QString reply = Call(appKey, secret, {}, {}, "taobao.item.get", {"fields", "num_iid"},
                             {TOPItemGetFields, numIid}, nullptr, error);
  if (!Succeeded(reply, "taobao.item.get", error)) return false;
  // The whole reply is handed to the item to read its fields.
  item.ReadFromXml(reply);
  return true;
}

}  // namespace lumora
