/*
 * Reads one page of a shop item list reply by scanning tags with PosEx, whose positions are
 * 1-based and 0 when the tag is missing.
 */
#include "common/top/itemlist.h"

#include "common/text/codepage.h"
#include "common/text/strings.h"
#include "common/text/tags.h"

namespace lumora {

int ReadShopItemPage(const QString& reply, QList<TLumoraTaobaoItem>& list, int& total) {
  // The total comes from the whole reply before the list is looked for, so it is set even when the
  // function returns 0 for a reply without a list.
  total = TagIntDef(reply, "<total_results>", "</total_results>");
  // "<items" also matches the start of the response element; the list then merely begins
  // earlier, and the entries are found all the same.
  const qsizetype listAt = PosEx("<items", reply);
  if (listAt == 0) return 0;
  const qsizetype from = listAt + 6;
  const qsizetype listEnd = PosEx("</items>", reply, from);
  if (listEnd == 0) return 0;
  // upTo is the last position before "</items>", so the entry searches below never run past the
  // list.
  const qsizetype upTo = listEnd - 1;

  int added = 0;
  qsizetype pos = from;
  while (pos <= upTo) {
    const qsizetype open = PosEx("<item>", reply, pos, upTo);
    if (open == 0) break;
    const qsizetype start = open + 6;
    const qsizetype close = PosEx("</item>", reply, start, upTo);
    if (close == 0) break;
    const qsizetype end = close - 1;
    TLumoraTaobaoItem item;
    item.num_iid = WideToSys(TagText(reply, "<num_iid>", "</num_iid>", start, end));
    item.outer_id = WideToSys(TagText(reply, "<outer_id>", "</outer_id>", start, end));
    item.title = TagText(reply, "<title>", "</title>", start, end);
    item.pic_url = WideToSys(TagText(reply, "<pic_url>", "</pic_url>", start, end));
    item.price = TagFloatDef(reply, "<price>", "</price>", start, end);
    list.append(std::move(item));
    ++added;
    // The next search starts behind the 7 characters of "</item>", so each entry is read once.
    pos = close + 7;
  }
  return added;
}

}  // namespace lumora
