/*
 * Converts between byte strings in Windows code pages and QString using the glibc iconv converters
 * named in the table. Both directions first resolve the code page, reading CP_SYSTEM as CP_GBK and
 * sending CP_UTF8 straight through Qt, then skip iconv for ASCII-only text in ASCII-compatible
 * code pages. Otherwise they run iconv into a growing buffer, write U+FFFD or "?" for each input
 * it rejects and carry on behind it. Each call opens and closes its own converter through the
 * Iconv wrapper and ends with a flush, so no converter state outlives a call.
 */
#include "common/text/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace lumora {

namespace {

struct CodePageName {
  int codePage;
  const char* iconvName;
};

// Windows code pages and the glibc converters that speak them.
constexpr CodePageName kCodePages[] = {
    {37, "IBM037"},          {437, "CP437"},         {500, "IBM500"},        {708, "ISO-8859-6"},
    {737, "CP737"},          {775, "CP775"},         {850, "CP850"},         {852, "CP852"},
    {855, "CP855"},          {857, "CP857"},         {858, "CP858"},         {860, "CP860"},
    {861, "CP861"},          {862, "CP862"},         {863, "CP863"},         {864, "CP864"},
    {865, "CP865"},          {866, "CP866"},         {869, "CP869"},         {874, "CP874"},
    {875, "CP875"},          {932, "CP932"},         {936, "CP936"},         {949, "CP949"},
    {950, "BIG5"},           {1026, "IBM1026"},      {1047, "IBM1047"},      {1200, "UTF-16LE"},
    {1201, "UTF-16BE"},      {1250, "CP1250"},       {1251, "CP1251"},       {1252, "CP1252"},
    {1253, "CP1253"},        {1254, "CP1254"},       {1255, "CP1255"},       {1256, "CP1256"},
    {1257, "CP1257"},        {1258, "CP1258"},       {1361, "JOHAB"},        {10000, "MACINTOSH"},
    {10007, "MAC-CYRILLIC"}, {12000, "UTF-32LE"},    {12001, "UTF-32BE"},    {20127, "ASCII"},
    {20866, "KOI8-R"},       {20932, "EUC-JP"},      {20936, "GB2312"},      {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},   {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},   {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},   {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"}, {38598, "ISO-8859-8"},
    {50220, "ISO-2022-JP"},  {50221, "ISO-2022-JP"}, {50222, "ISO-2022-JP"}, {50225, "ISO-2022-KR"},
    {51932, "EUC-JP"},       {51936, "GB2312"},      {51949, "EUC-KR"},      {54936, "GB18030"},
    {65000, "UTF-7"},        {65001, "UTF-8"},
};

class Iconv {
 public:
  // iconv_open returns (iconv_t)-1 when it fails, which ok() tests; the destructor closes the
  // descriptor only when it opened.
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  // Copying is deleted so that two objects never close the same descriptor.
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Bytes are compared as unsigned, so every byte from 0x80 up counts as non-ASCII.
bool IsAscii(const char* p, qsizetype n) {
  for (qsizetype i = 0; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  return true;
}

// Code pages in which the bytes 0-127 are ASCII both ways, so ASCII text needs no converter.
// Not so: EBCDIC, UTF-16/32, UTF-7 ("+" starts an escape) and ISO-2022 (ESC switches sets).
bool AsciiCompatible(int codePage) {
  switch (codePage) {
    case 37:
    case 500:
    case 875:
    case 1026:
    case 1047:
    case 1200:
    case 1201:
    case 12000:
    case 12001:
    case 65000:
      return false;
    default:
      // The ISO-2022 numbers in the table, 50220 to 50227, fall in this range; every other number,
      // including one missing from the table, counts as compatible.
      return codePage < 50220 || codePage > 50229;
  }
}

}  // namespace

QByteArray IconvNameOfCodePage(int codePage) {
  // Only CP_SYSTEM is remapped; any number not in the table, a negative one included, gives an
  // empty name.
  if (codePage == CP_SYSTEM) codePage = CP_GBK;
  for (const auto& e : kCodePages)
    if (e.codePage == codePage) return QByteArray(e.iconvName);
  return {};
}

QString ToWide(const char* bytes, qsizetype length, int codePage) {
  // An empty or negative length gives an empty string before any code page is looked at.
  if (length <= 0) return {};
  if (codePage == CP_SYSTEM) codePage = CP_GBK;
  if (codePage == CP_UTF8) return QString::fromUtf8(bytes, length);
  // A negative code page left after the two special cases gives an empty string.
  if (codePage < 0) return {};
  QByteArray name = IconvNameOfCodePage(codePage);
  // A code page the program knows by name but cannot convert is read as the system's.
  if (name.isEmpty()) {
    codePage = CP_GBK;
    name = IconvNameOfCodePage(codePage);
  }
  // In these code pages bytes below 0x80 are the same Unicode values, so Latin-1 decoding returns
  // them unchanged without opening a converter.
  if (AsciiCompatible(codePage) && IsAscii(bytes, length)) return QString::fromLatin1(bytes, length);
  Iconv cd("UTF-16LE", name.constData());
  // When the converter cannot be opened the text is retried as CP_GBK; if CP_GBK itself fails the
  // result is empty, which ends the recursion.
  if (!cd.ok()) return codePage == CP_GBK ? QString() : ToWide(bytes, length, CP_GBK);

  QString out;
  // Starts with one UTF-16 unit per input byte plus slack; the loop doubles the buffer whenever
  // fewer than 8 units remain free.
  out.resize(length + 4);
  char* in = const_cast<char*>(bytes);
  size_t inLeft = static_cast<size_t>(length);
  qsizetype produced = 0;
  while (inLeft > 0) {
    if (out.size() - produced < 8) out.resize(out.size() * 2 + 8);
    char* outPtr = reinterpret_cast<char*>(out.data() + produced);
    // iconv counts in bytes and each QChar takes two, so the free units are doubled here and the
    // bytes written are halved back into units below.
    size_t outLeft = static_cast<size_t>(out.size() - produced) * 2;
    const size_t before = outLeft;
    const size_t rc = iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
    produced += static_cast<qsizetype>((before - outLeft) / 2);
    // A result other than -1 means all input was converted.
    if (rc != static_cast<size_t>(-1)) break;
    // E2BIG means the output filled up; iconv has already advanced in and inLeft, so after the top
    // of the loop grows the buffer it resumes where it stopped.
    if (errno == E2BIG) continue;
    // An invalid or cut sequence: one replacement character, then go on behind the byte.
    if (out.size() - produced < 1) out.resize(out.size() * 2 + 8);
    out[produced++] = QChar(0xFFFD);
    // EINVAL is an incomplete sequence at the end of the input, so nothing follows it; for any
    // other error one byte is skipped and conversion goes on.
    if (errno == EINVAL) break;
    ++in;
    --inLeft;
  }
  // A converter may hold back the last character until it knows what follows (CP1255 and
  // CP1258 wait for combining marks); flushing hands it over.
  if (out.size() - produced < 8) out.resize(out.size() + 8);
  char* tailPtr = reinterpret_cast<char*>(out.data() + produced);
  size_t tailLeft = static_cast<size_t>(out.size() - produced) * 2;
  const size_t tailRoom = tailLeft;
  // A null input asks iconv to write out whatever state it holds into the remaining room.
  iconv(cd.get(), nullptr, nullptr, &tailPtr, &tailLeft);
  produced += static_cast<qsizetype>((tailRoom - tailLeft) / 2);
  // Trims the slack so the string holds exactly the converted units.
  out.resize(produced);
  return out;
}

QString ToWide(const QByteArray& bytes, int codePage) {
  return ToWide(bytes.constData(), bytes.size(), codePage);
}

QString Utf8ToWide(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

// Encodes each UTF-16 unit into one to three bytes by hand: U+00E9 becomes C3 A9 and U+4E2D
// becomes E4 B8 AD.
QByteArray WideToUtf8(const QString& text) {
  QByteArray out;
  // Three bytes per unit is the most this encoder writes, so one reservation covers the whole
  // text.
  out.reserve(text.size() * 3);
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    if (c < 0x80) {
      out.append(static_cast<char>(c));
    } else if (c < 0x800) {
      out.append(static_cast<char>(0xC0 | (c >> 6)));
      out.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.append(static_cast<char>(0xE0 | (c >> 12)));
      out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.append(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

QByteArray FromWide(const QString& text, int codePage) {
  // Empty text gives empty bytes, and an unknown code page also gives empty bytes rather than
  // falling back to CP_GBK as ToWide does.
  if (text.isEmpty()) return {};
  if (codePage == CP_SYSTEM) codePage = CP_GBK;
  if (codePage == CP_UTF8) return text.toUtf8();
  const QByteArray name = IconvNameOfCodePage(codePage);
  if (name.isEmpty()) return {};
  bool ascii = AsciiCompatible(codePage);
  for (qsizetype i = 0; ascii && i < text.size(); ++i)
    if (text.at(i).unicode() >= 0x80) ascii = false;
  // Every unit is below 0x80 here, so toLatin1 writes the same bytes the code page would.
  if (ascii) return text.toLatin1();

  Iconv cd(name.constData(), "UTF-16LE");
  if (!cd.ok()) return {};
  QByteArray out;
  out.resize(text.size() * 2 + 8);
  // The converter reads the string's own UTF-16 storage, two bytes per unit, without a copy.
  char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.constData()));
  size_t inLeft = static_cast<size_t>(text.size()) * 2;
  qsizetype produced = 0;
  while (inLeft > 0) {
    if (out.size() - produced < 8) out.resize(out.size() * 2 + 8);
    char* outPtr = out.data() + produced;
    size_t outLeft = static_cast<size_t>(out.size() - produced);
    const size_t before = outLeft;
    const size_t rc = iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
    produced += static_cast<qsizetype>(before - outLeft);
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // A character without a mapping (or a lone surrogate): "?" and go on behind it.
    out[produced++] = '?';
    if (errno == EINVAL) break;
    // The rejected input is skipped by one unit, or by both units of a valid surrogate pair, so a
    // character outside the Basic Multilingual Plane yields one "?" rather than two.
    size_t skip = 2;
    // The unit is put together low byte first, matching the UTF-16LE input order.
    const char16_t unit =
        static_cast<char16_t>(static_cast<unsigned char>(in[0]) | (static_cast<unsigned char>(in[1]) << 8));
    if (QChar::isHighSurrogate(unit) && inLeft >= 4) {
      const char16_t next =
          static_cast<char16_t>(static_cast<unsigned char>(in[2]) | (static_cast<unsigned char>(in[3]) << 8));
      if (QChar::isLowSurrogate(next)) skip = 4;
    }
    in += skip;
    inLeft -= skip;
  }
  // Flush a converter that keeps shift state (ISO-2022, HZ, UTF-7).
  char tail[16];
  // The flush writes into a separate small buffer that is appended after out is cut back to the
  // converted length.
  char* tailPtr = tail;
  size_t tailLeft = sizeof tail;
  iconv(cd.get(), nullptr, nullptr, &tailPtr, &tailLeft);
  out.resize(produced);
  out.append(tail, static_cast<qsizetype>(sizeof tail - tailLeft));
  return out;
}

// Both wrappers resolve CP_SYSTEM through the same CP_GBK mapping as the functions above.
QString SysToWide(const QByteArray& bytes) { return ToWide(bytes, CP_SYSTEM); }

QByteArray WideToSys(const QString& text) { return FromWide(text, CP_SYSTEM); }

}  // namespace lumora
