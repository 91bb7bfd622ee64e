#pragma once

// Taobao's item pages and WangWang head pictures, on the web sandbox:
//   item    /item.htm?id=N   the page of a TOP item, naming the shop that owns it: by default
//                            with sellerNick:"NICK" in its script; with the switch data_nick=N
//                            the next N pages carry sellerNick:"" and data-nick="NICK" instead.
//                            A nick with characters beyond ASCII, and every nick while the
//                            switch encoded_nick=N is on, is written URL-encoded (UTF-8 %XX).
//                            An unknown id gives a page without a nick.
//   avatar  /wangwang/headshow.htm?longId=cntaobaoNICK&d=MS   the nick's head picture as a
//                            gzip-encoded PNG of its own colour (HeadColour), or the default
//                            picture (kDefaultHeadColour) for a nick without a shop.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumora::sandbox {

class TWebSandbox;

void RegisterTaobaoItemRoutes(TWebSandbox& web);

inline constexpr int kHeadSize = 40;
inline constexpr std::array<uint8_t, 3> kDefaultHeadColour{0xc0, 0xc0, 0xc0};
// The colour of a seller's head picture (never the default's).
std::array<uint8_t, 3> HeadColour(std::string_view nick);

}  // namespace lumora::sandbox
