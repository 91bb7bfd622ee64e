/*
 * Serves item pages that name the shop's nick, and WangWang head pictures coloured by the nick.
 * /item.htm looks the id up in the sandbox's TOP item store. It writes the nick into g_config's
 * sellerNick or into a data-nick attribute, HTML-escaped or percent-encoded as the switches and
 * the nick's bytes decide. /wangwang/headshow.htm strips the cntaobao prefix, looks the nick up
 * among accounts, and returns a gzip-compressed solid PNG.
 */
#include "sandbox/web/taobaoitems.h"

#include <httplib.h>
#include <zlib.h>

#include <charconv>
#include <stdexcept>

#include "sandbox/top/topitemstore.h"
#include "sandbox/web/websandbox.h"

namespace lumora::sandbox {

namespace {

// Compresses in a single deflate call. The output buffer sized by deflateBound holds the whole
// stream, so Z_FINISH must end with Z_STREAM_END; any other result throws once deflateEnd has
// freed the stream.
std::string Gzip(const std::string& data) {
  z_stream stream{};
  // 16 + 15: a gzip wrapper around a deflate stream of the largest window.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // deflateBound covers the deflate data; the extra 32 bytes leave room for the gzip header and
  // trailer.
  std::string out(deflateBound(&stream, data.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  // Trims the buffer to the bytes written before the stream is freed.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

std::string PercentEncoded(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Every byte is encoded, letters included: "ab" becomes "%61%62", and each byte of a UTF-8
    // character gets its own %XX.
    out += '%';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

bool IsAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// The nick goes in as given, so callers pass it already escaped or encoded. itemId is always
// empty.
std::string ItemPage(const std::string& title, const std::string& nick, bool dataNick) {
  std::string body = "<h1>" + HtmlEscape(title) + "</h1>\n<script>var g_config={itemId:\"\",";
  if (dataNick) {
    // With dataNick, the script's sellerNick stays empty and the nick moves to the shop-info div.
    body += "sellerNick:\"\"};</script>\n<div class=\"shop-info\" data-nick=\"" + nick + "\">掌柜</div>";
  } else {
    body += "sellerNick:\"" + nick + "\"};</script>";
  }
  return WebPage(title + "-淘宝网", body);
}

}  // namespace

std::array<uint8_t, 3> HeadColour(std::string_view nick) {
  // FNV-1a over the nick's bytes: the standard 32-bit offset basis and prime.
  uint32_t hash = 2166136261u;
  for (unsigned char c : nick) hash = (hash ^ c) * 16777619u;
  // Never grey: the red part is kept away from the default's.
  return {static_cast<uint8_t>(0x20 + (hash & 0x7f)), static_cast<uint8_t>((hash >> 8) & 0xff),
          static_cast<uint8_t>((hash >> 16) & 0xff)};
}

void RegisterTaobaoItemRoutes(TWebSandbox& web) {
  TWebSandbox* w = &web;
  web.Server(TWebHost::TaobaoItem).Get("/item.htm", [w](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.get_param_value("id");
    int64_t numIid = 0;
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), numIid);
    std::optional<TTopItemRow> item;
    // The whole id must parse as an int64 and the item store must exist; otherwise no lookup
    // happens and the not-found page follows.
    if (!id.empty() && ec == std::errc() && end == id.data() + id.size() && w->Items())
      item = w->Items()->Item(numIid);
    if (!item) {
      res.set_content(
          WebPage("淘宝网 - 宝贝不存在", "<p>很抱歉，您查看的宝贝不存在，可能已下架或者被转移。</p>"),
          "text/html; charset=utf-8");
      return;
    }
    const bool dataNick = w->Faults().TakeSwitch(TWebHost::TaobaoItem, "data_nick");
    // TakeSwitch comes first in the ||, so a page whose nick is not ASCII still uses up one turn
    // of encoded_nick.
    const bool encoded = w->Faults().TakeSwitch(TWebHost::TaobaoItem, "encoded_nick") || !IsAscii(item->nick);
    // An ASCII nick is HTML-escaped unless the switch is on; a nick with bytes beyond ASCII always
    // goes out as %XX per byte.
    const std::string nick = encoded ? PercentEncoded(item->nick) : HtmlEscape(item->nick);
    res.set_content(ItemPage(item->title, nick, dataNick), "text/html; charset=utf-8");
  });

  web.Server(TWebHost::WangWangHead)
      .Get("/wangwang/headshow.htm", [w](const httplib::Request& req, httplib::Response& res) {
        const std::string longId = req.get_param_value("longId");
        const std::string d = req.get_param_value("d");
        int64_t ms = 0;
        const auto [end, ec] = std::from_chars(d.data(), d.data() + d.size(), ms);
        // longId must start with cntaobao, and d must be an integer in full; d's value is not used
        // beyond this check.
        if (!longId.starts_with("cntaobao") || d.empty() || ec != std::errc() || end != d.data() + d.size()) {
          res.status = 400;
          res.set_content(WebPage("400", "<p>参数错误</p>"), "text/html; charset=utf-8");
          return;
        }
        // Drops the 8 characters of "cntaobao".
        const std::string nick = longId.substr(8);
        const auto account = w->Accounts().FindTaobao(nick);
        // Only a seller account found under exactly this nick gets its own colour; anything else
        // gets the default picture.
        const bool seller = account && account->seller && account->nick == nick;
        const auto colour = seller ? HeadColour(nick) : kDefaultHeadColour;
        // The body is gzipped, so the header tells the client to decompress it.
        res.set_header("Content-Encoding", "gzip");
        res.set_content(Gzip(SolidPng(kHeadSize, kHeadSize, colour[0], colour[1], colour[2])), "image/png");
      });
}

}  // namespace lumora::sandbox
