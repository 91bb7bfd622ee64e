/*
 * Maps character-set names to Windows code page numbers and back from one constant table of name
 * and code page pairs. Two sorted copies are built lazily in function-local statics: one keyed by
 * the lowercased name for binary search on names, one ordered by code page that keeps only the
 * first-listed name of each code page for the reverse lookup. Name lookup folds only ASCII letters
 * to lowercase and turns away any non-ASCII input before searching. Since both copies are built
 * once and then only read, the source order of the table matters only for which name each code
 * page reports.
 */
#include "common/text/charsets.h"

#include <QString>
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

namespace {

// One row of the table: a name as written in the source and its code page.
struct Charset {
  const char* name;
  int codePage;
};

// IANA names and the usual aliases of the code pages Windows speaks. Grouped by code page,
// the usual name of each code page first (the reverse lookup takes the first).
constexpr Charset kCharsets[] = {
    {"IBM037", 37},
    {"cp037", 37},
    {"ebcdic-cp-us", 37},
    {"ebcdic-cp-ca", 37},
    {"ebcdic-cp-nl", 37},
    {"IBM437", 437},
    {"cp437", 437},
    {"437", 437},
    {"csPC8CodePage437", 437},
    {"IBM500", 500},
    {"cp500", 500},
    {"ebcdic-cp-be", 500},
    {"ebcdic-cp-ch", 500},
    {"ASMO-708", 708},
    {"DOS-720", 720},
    {"ibm737", 737},
    {"ibm775", 775},
    {"ibm850", 850},
    {"cp850", 850},
    {"ibm852", 852},
    {"cp852", 852},
    {"IBM855", 855},
    {"cp855", 855},
    {"ibm857", 857},
    {"cp857", 857},
    {"IBM00858", 858},
    {"cp858", 858},
    {"IBM860", 860},
    {"cp860", 860},
    {"ibm861", 861},
    {"cp861", 861},
    {"DOS-862", 862},
    {"cp862", 862},
    {"IBM862", 862},
    {"IBM863", 863},
    {"cp863", 863},
    {"IBM864", 864},
    {"cp864", 864},
    {"IBM865", 865},
    {"cp865", 865},
    {"cp866", 866},
    {"ibm866", 866},
    {"ibm869", 869},
    {"cp869", 869},
    {"IBM870", 870},
    {"windows-874", 874},
    {"tis-620", 874},
    {"iso-8859-11", 874},
    {"dos-874", 874},
    {"cp875", 875},
    {"shift_jis", 932},
    {"sjis", 932},
    {"x-sjis", 932},
    {"ms_kanji", 932},
    {"csShiftJIS", 932},
    {"windows-31j", 932},
    {"shift-jis", 932},
    {"gb2312", 936},
    {"GBK", 936},
    {"x-gbk", 936},
    {"cp936", 936},
    {"windows-936", 936},
    {"gb_2312-80", 936},
    {"csGB2312", 936},
    {"csGB231280", 936},
    {"chinese", 936},
    {"iso-ir-58", 936},
    {"CN-GB", 936},
    {"ks_c_5601-1987", 949},
    {"korean", 949},
    {"ks_c_5601", 949},
    {"ks_c_5601-1989", 949},
    {"ksc5601", 949},
    {"ksc_5601", 949},
    {"csKSC56011987", 949},
    {"iso-ir-149", 949},
    {"cp949", 949},
    {"big5", 950},
    {"big5-hkscs", 950},
    {"cn-big5", 950},
    {"csbig5", 950},
    {"x-x-big5", 950},
    {"cp950", 950},
    {"IBM1026", 1026},
    {"IBM01047", 1047},
    {"IBM01140", 1140},
    {"IBM01141", 1141},
    {"IBM01142", 1142},
    {"IBM01143", 1143},
    {"IBM01144", 1144},
    {"IBM01145", 1145},
    {"IBM01146", 1146},
    {"IBM01147", 1147},
    {"IBM01148", 1148},
    {"IBM01149", 1149},
    {"utf-16", 1200},
    {"utf-16le", 1200},
    {"unicode", 1200},
    {"ucs-2", 1200},
    {"unicodeFFFE", 1201},
    {"utf-16be", 1201},
    {"windows-1250", 1250},
    {"x-cp1250", 1250},
    {"cp1250", 1250},
    {"windows-1251", 1251},
    {"x-cp1251", 1251},
    {"cp1251", 1251},
    {"windows-1252", 1252},
    {"x-ansi", 1252},
    {"cp1252", 1252},
    {"windows-1253", 1253},
    {"cp1253", 1253},
    {"windows-1254", 1254},
    {"cp1254", 1254},
    {"windows-1255", 1255},
    {"cp1255", 1255},
    {"windows-1256", 1256},
    {"cp1256", 1256},
    {"windows-1257", 1257},
    {"cp1257", 1257},
    {"windows-1258", 1258},
    {"cp1258", 1258},
    {"Johab", 1361},
    {"macintosh", 10000},
    {"x-mac-japanese", 10001},
    {"x-mac-chinesetrad", 10002},
    {"x-mac-korean", 10003},
    {"x-mac-arabic", 10004},
    {"x-mac-hebrew", 10005},
    {"x-mac-greek", 10006},
    {"x-mac-cyrillic", 10007},
    {"x-mac-chinesesimp", 10008},
    {"x-mac-romanian", 10010},
    {"x-mac-ukrainian", 10017},
    {"x-mac-thai", 10021},
    {"x-mac-ce", 10029},
    {"x-mac-icelandic", 10079},
    {"x-mac-turkish", 10081},
    {"x-mac-croatian", 10082},
    {"utf-32", 12000},
    {"utf-32le", 12000},
    {"utf-32BE", 12001},
    {"x-Chinese-CNS", 20000},
    {"x-Chinese-Eten", 20002},
    {"x-IA5", 20105},
    {"x-IA5-German", 20106},
    {"x-IA5-Swedish", 20107},
    {"x-IA5-Norwegian", 20108},
    {"us-ascii", 20127},
    {"ascii", 20127},
    {"us", 20127},
    {"ANSI_X3.4-1968", 20127},
    {"ANSI_X3.4-1986", 20127},
    {"ISO646-US", 20127},
    {"iso-ir-6", 20127},
    {"csASCII", 20127},
    {"IBM273", 20273},
    {"IBM277", 20277},
    {"IBM278", 20278},
    {"IBM280", 20280},
    {"IBM284", 20284},
    {"IBM285", 20285},
    {"IBM290", 20290},
    {"IBM297", 20297},
    {"IBM420", 20420},
    {"IBM423", 20423},
    {"IBM424", 20424},
    {"x-EBCDIC-KoreanExtended", 20833},
    {"IBM-Thai", 20838},
    {"koi8-r", 20866},
    {"koi", 20866},
    {"koi8", 20866},
    {"koi8r", 20866},
    {"csKOI8R", 20866},
    {"IBM871", 20871},
    {"IBM880", 20880},
    {"IBM905", 20905},
    {"IBM00924", 20924},
    {"x-cp20936", 20936},
    {"x-cp20949", 20949},
    {"cp1025", 21025},
    {"koi8-u", 21866},
    {"koi8-ru", 21866},
    {"iso-8859-1", 28591},
    {"latin1", 28591},
    {"l1", 28591},
    {"iso_8859-1", 28591},
    {"iso8859-1", 28591},
    {"iso_8859-1:1987", 28591},
    {"ibm819", 28591},
    {"cp819", 28591},
    {"iso-ir-100", 28591},
    {"csISOLatin1", 28591},
    {"iso-8859-2", 28592},
    {"latin2", 28592},
    {"l2", 28592},
    {"iso_8859-2", 28592},
    {"iso8859-2", 28592},
    {"csISOLatin2", 28592},
    {"iso-8859-3", 28593},
    {"latin3", 28593},
    {"l3", 28593},
    {"iso_8859-3", 28593},
    {"iso-8859-4", 28594},
    {"latin4", 28594},
    {"l4", 28594},
    {"iso_8859-4", 28594},
    {"iso-8859-5", 28595},
    {"cyrillic", 28595},
    {"iso_8859-5", 28595},
    {"csISOLatinCyrillic", 28595},
    {"iso-8859-6", 28596},
    {"arabic", 28596},
    {"iso_8859-6", 28596},
    {"ecma-114", 28596},
    {"iso-8859-7", 28597},
    {"greek", 28597},
    {"greek8", 28597},
    {"iso_8859-7", 28597},
    {"ecma-118", 28597},
    {"elot_928", 28597},
    {"iso-8859-8", 28598},
    {"hebrew", 28598},
    {"visual", 28598},
    {"iso_8859-8", 28598},
    {"iso-8859-9", 28599},
    {"latin5", 28599},
    {"l5", 28599},
    {"iso_8859-9", 28599},
    {"iso-8859-13", 28603},
    {"iso-8859-15", 28605},
    {"latin-9", 28605},
    {"latin9", 28605},
    {"l9", 28605},
    {"iso_8859-15", 28605},
    {"csISOLatin9", 28605},
    {"x-Europa", 29001},
    {"iso-8859-8-i", 38598},
    {"logical", 38598},
    {"iso-2022-jp", 50220},
    {"csISO2022JP", 50221},
    {"iso-2022-kr", 50225},
    {"csISO2022KR", 50225},
    {"iso-2022-kr-7", 50225},
    {"x-cp50227", 50227},
    {"euc-jp", 51932},
    {"x-euc-jp", 51932},
    {"x-euc", 51932},
    {"csEUCPkdFmtJapanese", 51932},
    {"EUC-CN", 51936},
    {"x-euc-cn", 51936},
    {"euc-kr", 51949},
    {"csEUCKR", 51949},
    {"iso-2022-kr-8", 51949},
    {"hz-gb-2312", 52936},
    {"GB18030", 54936},
    {"x-iscii-de", 57002},
    {"x-iscii-be", 57003},
    {"x-iscii-ta", 57004},
    {"x-iscii-te", 57005},
    {"x-iscii-as", 57006},
    {"x-iscii-or", 57007},
    {"x-iscii-ka", 57008},
    {"x-iscii-ma", 57009},
    {"x-iscii-gu", 57010},
    {"x-iscii-pa", 57011},
    {"utf-7", 65000},
    {"unicode-1-1-utf-7", 65000},
    {"csUnicode11UTF7", 65000},
    {"x-unicode-1-1-utf-7", 65000},
    {"utf-8", 65001},
    {"utf8", 65001},
    {"unicode-1-1-utf-8", 65001},
    {"unicode-2-0-utf-8", 65001},
    {"x-unicode20utf8", 65001},
};

// Folds only A to Z by adding 32; every other byte passes unchanged, so "UTF-8" and "utf-8" give
// the same key.
std::string LowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return r;
}

// These overloads let the visitor in CharsetToCodePage read Latin-1, UTF-8 and UTF-16 views the
// same way, each element as an unsigned code unit.
constexpr char16_t CodeOf(QChar c) { return c.unicode(); }
[[maybe_unused]] constexpr char16_t CodeOf(QLatin1Char c) { return c.unicode(); }
// The cast through unsigned char turns UTF-8 lead and continuation bytes into values of 0x80 and
// above, so the ASCII test in CharsetToCodePage catches them instead of seeing negative numbers.
constexpr char16_t CodeOf(char c) { return static_cast<unsigned char>(c); }

// A table row with its name already lowercased, so a lookup compares its folded key directly
// against it.
struct NameEntry {
  std::string lowerName;
  int codePage;
};

// Sorted once, on first use; the tables never change afterwards, so lookups need no lock.
const std::vector<NameEntry>& ByName() {
  // The lambda runs on the first call only; C++ initialises a function-local static once, even
  // when several threads call at the same time.
  static const std::vector<NameEntry> table = [] {
    std::vector<NameEntry> t;
    t.reserve(std::size(kCharsets));
    for (const Charset& c : kCharsets) t.push_back({LowerAscii(c.name), c.codePage});
    // This ordering and the comparison passed to lower_bound in CharsetToCodePage must agree, or
    // the binary search would walk an order the table does not have.
    std::sort(t.begin(), t.end(),
              [](const NameEntry& a, const NameEntry& b) { return a.lowerName < b.lowerName; });
    return t;
  }();
  return table;
}

const std::vector<Charset>& ByCodePage() {
  static const std::vector<Charset> table = [] {
    // A copy in source order, which the stable sort below needs so that rows of equal code page
    // keep their listed sequence.
    std::vector<Charset> t(std::begin(kCharsets), std::end(kCharsets));
    // Stable: the first name of each code page stays in front.
    std::stable_sort(t.begin(), t.end(),
                     [](const Charset& a, const Charset& b) { return a.codePage < b.codePage; });
    // std::unique keeps the first element of each run of equal code pages, so after the stable
    // sort 936 keeps "gb2312" and drops "GBK", "cp936" and the rest.
    t.erase(std::unique(t.begin(), t.end(),
                        [](const Charset& a, const Charset& b) { return a.codePage == b.codePage; }),
            t.end());
    return t;
  }();
  return table;
}

}  // namespace

int CharsetToCodePage(QAnyStringView name) {
  // Names are plain ASCII; anything else cannot be in the table.
  std::string key;
  bool ascii = true;
  // visit calls the lambda with the view's actual type, so the loop runs over its bytes or UTF-16
  // units without converting the whole name first.
  name.visit([&](auto v) {
    key.reserve(size_t(v.size()));
    for (const auto ch : v) {
      const char16_t c = CodeOf(ch);
      // A non-ASCII unit is still pushed, but the flag makes the lookup fail once the loop ends.
      if (c >= 0x80) ascii = false;
      // Only A to Z are folded, the same rule as LowerAscii, so "GBK" becomes "gbk", the key
      // stored for that row.
      key.push_back(char(c >= 'A' && c <= 'Z' ? c + 32 : c));
    }
  });
  // Empty or non-ASCII input gives -1 without touching the table.
  if (!ascii || key.empty()) return -1;
  const auto& table = ByName();
  // lower_bound returns the first row not less than the key; the equality test then turns away a
  // near neighbour, so "utf" lands on "utf-16" but still gives -1.
  const auto it = std::lower_bound(table.begin(), table.end(), key,
                                   [](const NameEntry& e, const std::string& k) { return e.lowerName < k; });
  return (it != table.end() && it->lowerName == key) ? it->codePage : -1;
}

QByteArray CodePageToCharset(int codePage) {
  const auto& table = ByCodePage();
  // Binary search over the deduplicated rows; an unlisted number such as 1 lands on another row or
  // on the end, and the equality test gives an empty array.
  const auto it = std::lower_bound(table.begin(), table.end(), codePage,
                                   [](const Charset& e, int cp) { return e.codePage < cp; });
  // Copies the name from the table literal up to its terminating NUL.
  return (it != table.end() && it->codePage == codePage) ? QByteArray(it->name) : QByteArray();
}

}  // namespace lumora
