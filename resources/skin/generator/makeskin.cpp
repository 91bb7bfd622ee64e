// makeskin: renders the program's pictures from their SVG sources.
//
// The artwork list names every picture: its output file (below the resources folder), the SVG
// template it comes from, its size and the values put into the template. Templates hold
// ${name} placeholders; a value "@file" is the text of a fragment file of the art folder (its
// own placeholders are filled too), and a value "[a|b|c]" gives one value per animation frame.
// "@define set k=v ..." names a group of values that a picture line takes with "+set".
//
// The kind of picture follows the output's ending:
//   .png  32-bit with alpha;
//   .bmp  24-bit: half-covered pixels are blended over "matte", uncovered ones take "key"
//         (the colour a transparent bitmap drops) or the matte;
//   .gif  one frame per value of the frame lists, "delay" hundredths of a second apart,
//         looping; uncovered pixels are transparent, the rest blended over "matte" (the colour
//         the picture is shown on), at most 255 colours.
//
// "ground" names the colour a picture is shown on; only the sheet uses it.
//
// Usage: makeskin --art DIR --list FILE --out DIR [--check]
//                 [--sheet FILE.png [--scale N] [--only REGEXP]]
//   --check  renders everything and reports the files that differ, writing nothing.
#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QMovie>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Every error in the list, the art, the SVG, the GIF or the writing ends the program here with
// status 1; files already written before the failure stay as they are.
[[noreturn]] void Fail(const QString& message) {
  std::fprintf(stderr, "makeskin: %s\n", qPrintable(message));
  std::exit(1);
}

// A value written as "[a|b|c]" holds one entry per frame; any other value holds a single entry
// used for every frame.
struct TValue {
  QStringList frames;  // one entry for a plain value
};
using TValues = QMap<QString, TValue>;

// One picture line of the list: the output path below the out folder, the template file in the art
// folder, the pixel size, the values by name, and the list line number that every error message
// names.
struct TPicture {
  QString output;
  QString templ;
  QSize size;
  TValues values;
  int line = 0;
};

// Splits a line at blanks; double quotes group blanks into one token.
QStringList Tokens(const QString& line, int lineNo) {
  // A quote toggles inQuotes and is dropped; have marks that a token has begun, so "" still yields
  // an empty token: a "b c" "" gives the tokens a, b c and an empty one.
  QStringList tokens;
  QString token;
  bool inQuotes = false, have = false;
  for (QChar c : line) {
    if (c == u'"') {
      inQuotes = !inQuotes;
      have = true;
    } else if (c.isSpace() && !inQuotes) {
      if (have) tokens << token;
      token.clear();
      have = false;
    } else {
      token += c;
      have = true;
    }
  }
  if (inQuotes) Fail(QStringLiteral("line %1: unclosed quote").arg(lineNo));
  if (have) tokens << token;
  return tokens;
}

// "+name" copies every value of an earlier set, replacing values of the same name; any other token
// is split at its first "=", so "x=a=b" sets x to "a=b".
void AddValue(TValues& values, const QString& token, const QMap<QString, TValues>& sets, int lineNo) {
  if (token.startsWith(u'+')) {
    const auto set = sets.find(token.mid(1));
    if (set == sets.end()) Fail(QStringLiteral("line %1: unknown set %2").arg(lineNo).arg(token));
    for (auto it = set->begin(); it != set->end(); ++it) values[it.key()] = it.value();
    return;
  }
  const qsizetype eq = token.indexOf(u'=');
  // eq is -1 without "=" and 0 for an empty name; both fail.
  if (eq <= 0) Fail(QStringLiteral("line %1: expected name=value, got %2").arg(lineNo).arg(token));
  const QString value = token.mid(eq + 1);
  TValue v;
  // "[a|b]" gives two frames, "[x]" one frame x, and "[]" one empty frame.
  if (value.startsWith(u'[') && value.endsWith(u']'))
    v.frames = value.mid(1, value.size() - 2).split(u'|');
  else
    v.frames = {value};
  values[token.left(eq)] = v;
}

// Lines are trimmed; blank lines and "#" lines are skipped. A set's values are copied into a line
// when that line is read, so only sets defined above can be used, and a later @define of the same
// name leaves earlier lines unchanged.
std::vector<TPicture> ReadList(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) Fail(QStringLiteral("cannot read %1").arg(path));
  const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
  QMap<QString, TValues> sets;
  std::vector<TPicture> pictures;
  for (int i = 0; i < lines.size(); ++i) {
    const int lineNo = i + 1;
    const QString line = lines[i].trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    const QStringList tokens = Tokens(line, lineNo);
    // tokens is never empty here: a trimmed non-empty line yields at least one token or fails on
    // an unclosed quote.
    if (tokens[0] == QStringLiteral("@define")) {
      if (tokens.size() < 2) Fail(QStringLiteral("line %1: @define needs a name").arg(lineNo));
      // sets[name] creates the set or reuses it, so a repeated @define adds to the same set.
      TValues& set = sets[tokens[1]];
      for (int t = 2; t < tokens.size(); ++t) AddValue(set, tokens[t], sets, lineNo);
      continue;
    }
    if (tokens.size() < 3) Fail(QStringLiteral("line %1: expected output, template and size").arg(lineNo));
    TPicture picture;
    picture.output = tokens[0];
    picture.templ = tokens[1];
    picture.line = lineNo;
    // The size must be "WxH" with two whole numbers, each above zero, such as "16x16"; "16",
    // "16x0" or "ax16" fail.
    const QStringList wh = tokens[2].split(u'x');
    bool okW = false, okH = false;
    if (wh.size() == 2) picture.size = QSize(wh[0].toInt(&okW), wh[1].toInt(&okH));
    if (!okW || !okH || picture.size.isEmpty())
      Fail(QStringLiteral("line %1: bad size %2").arg(lineNo).arg(tokens[2]));
    for (int t = 3; t < tokens.size(); ++t) AddValue(picture.values, tokens[t], sets, lineNo);
    pictures.push_back(picture);
  }
  return pictures;
}

QString ReadArt(const QDir& art, const QString& name) {
  QFile file(art.filePath(name));
  if (!file.open(QIODevice::ReadOnly)) Fail(QStringLiteral("cannot read %1").arg(file.fileName()));
  return QString::fromUtf8(file.readAll());
}

// The longest frame list decides, with at least 1: lists [a|b|c] and [x|y] make 3 frames.
int FrameCount(const TPicture& picture) {
  qsizetype frames = 1;
  for (const TValue& v : picture.values) frames = std::max(frames, v.frames.size());
  return int(frames);
}

// w, h and frame are built in and win over values of the same name; frame counts from 0. A shorter
// list repeats its last entry, so [x|y] gives y for frame 2; a value starting with "@" is replaced
// by that fragment file's text.
QString ValueText(const QDir& art, const TPicture& picture, const QString& name, int frame) {
  if (name == QStringLiteral("w")) return QString::number(picture.size.width());
  if (name == QStringLiteral("h")) return QString::number(picture.size.height());
  if (name == QStringLiteral("frame")) return QString::number(frame);
  const auto it = picture.values.find(name);
  if (it == picture.values.end())
    Fail(QStringLiteral("line %1 (%2): no value for ${%3}").arg(picture.line).arg(picture.templ, name));
  const QStringList& frames = it->frames;
  const QString value = frames.size() == 1 ? frames[0] : frames.value(frame, frames.last());
  return value.startsWith(u'@') ? ReadArt(art, value.mid(1)) : value;
}

// Each round replaces every placeholder of the current text, including those brought in by
// fragments in the round before; after eight rounds any "${" still present, even one the pattern
// does not accept, fails.
QByteArray Expand(const QDir& art, const TPicture& picture, int frame) {
  static const QRegularExpression placeholder(QStringLiteral(R"(\$\{([A-Za-z0-9_]+)\})"));
  QString text = ReadArt(art, picture.templ);
  // Fragments may hold placeholders of their own; a few rounds fill nested ones.
  for (int round = 0; round < 8 && text.contains(QStringLiteral("${")); ++round) {
    QString out;
    qsizetype last = 0;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
      const auto m = it.next();
      out += QStringView(text).mid(last, m.capturedStart() - last);
      out += ValueText(art, picture, m.captured(1), frame);
      last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    text = out;
  }
  if (text.contains(QStringLiteral("${")))
    Fail(QStringLiteral("line %1: placeholders nest too deep").arg(picture.line));
  return text.toUtf8();
}

// The SVG is drawn scaled to the whole picture size on a transparent premultiplied image, then
// converted to straight ARGB so that the alpha tests and Blend read unpremultiplied channels.
QImage Render(const QDir& art, const TPicture& picture, int frame) {
  const QByteArray svg = Expand(art, picture, frame);
  QSvgRenderer renderer(svg);
  if (!renderer.isValid())
    Fail(
        QStringLiteral("line %1: %2 is not valid SVG after filling in").arg(picture.line).arg(picture.templ));
  QImage image(picture.size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  renderer.render(&painter, QRectF(QPointF(0, 0), picture.size));
  painter.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

// Only the first entry of the value is read, in any notation QColor::fromString accepts; a missing
// value gives the fallback, an unreadable one fails.
QColor ColourValue(const TPicture& picture, const QString& name, const QColor& fallback) {
  const auto it = picture.values.find(name);
  if (it == picture.values.end()) return fallback;
  const QColor c = QColor::fromString(it->frames[0]);
  if (!c.isValid()) Fail(QStringLiteral("line %1: %2 is not a colour").arg(picture.line).arg(name));
  return c;
}

// Each channel is mixed by alpha and rounded to the nearest: red 200 at alpha 128 over matte red
// 255 gives (25600 + 32385 + 127) / 255 = 227. The result is opaque.
QRgb Blend(QRgb pixel, QColor matte) {
  const int a = qAlpha(pixel);
  auto mix = [a](int c, int m) { return (c * a + m * (255 - a) + 127) / 255; };
  return qRgb(mix(qRed(pixel), matte.red()), mix(qGreen(pixel), matte.green()),
              mix(qBlue(pixel), matte.blue()));
}

// ---- GIF89a ---------------------------------------------------------------------------------

// Median cut over the colours of all frames: the box with the widest channel is split at its
// weighted median until there are enough boxes; each box gives its weighted mean.
std::vector<QRgb> Palette(const QHash<QRgb, int>& histogram, int maxColours) {
  struct TEntry {
    QRgb rgb;
    int count;
  };
  std::vector<TEntry> entries;
  for (auto it = histogram.begin(); it != histogram.end(); ++it) entries.push_back({it.key(), it.value()});
  // Sorting by colour makes the palette independent of the hash's order, so the same pictures
  // always give the same bytes.
  std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.rgb < b.rgb; });
  // With no more distinct colours than allowed, the palette is those colours exactly.
  if (int(entries.size()) <= maxColours) {
    std::vector<QRgb> palette;
    for (const TEntry& e : entries) palette.push_back(e.rgb);
    return palette;
  }
  using TBox = std::vector<TEntry>;
  auto channel = [](QRgb c, int ch) { return ch == 0 ? qRed(c) : ch == 1 ? qGreen(c) : qBlue(c); };
  // widest returns the channel with the largest spread and stores that spread; on a tie the
  // earlier of red, green, blue is kept, since only a larger spread replaces it.
  auto widest = [&](const TBox& box, int& range) {
    int best = 0;
    range = -1;
    for (int ch = 0; ch < 3; ++ch) {
      int lo = 255, hi = 0;
      for (const TEntry& e : box)
        lo = std::min(lo, channel(e.rgb, ch)), hi = std::max(hi, channel(e.rgb, ch));
      if (hi - lo > range) range = hi - lo, best = ch;
    }
    return best;
  };
  std::vector<TBox> boxes{entries};
  // Each pass splits the box with the widest spread among boxes of two or more colours; pick stays
  // -1 only when every box holds a single colour.
  while (int(boxes.size()) < maxColours) {
    int pick = -1, pickRange = 0, pickChannel = 0;
    for (int i = 0; i < int(boxes.size()); ++i) {
      if (boxes[i].size() < 2) continue;
      int range = 0;
      const int ch = widest(boxes[i], range);
      if (range > pickRange) pick = i, pickRange = range, pickChannel = ch;
    }
    if (pick < 0) break;
    TBox box = std::move(boxes[pick]);
    std::sort(box.begin(), box.end(), [&](const TEntry& a, const TEntry& b) {
      return channel(a.rgb, pickChannel) < channel(b.rgb, pickChannel);
    });
    long total = 0;
    for (const TEntry& e : box) total += e.count;
    long running = 0;
    // cut is the first place where the running count reaches half the total, kept between 1 and
    // size - 1 so both halves are non-empty: counts 1, 1, 8 give cut 2, that is {1, 1} and {8}.
    size_t cut = 1;
    for (size_t i = 0; i + 1 < box.size(); ++i) {
      running += box[i].count;
      cut = i + 1;
      if (running * 2 >= total) break;
    }
    // The lower half takes the box's place and the upper half is appended.
    boxes[pick] = TBox(box.begin(), box.begin() + long(cut));
    boxes.emplace_back(box.begin() + long(cut), box.end());
  }
  std::vector<QRgb> palette;
  for (const TBox& box : boxes) {
    double r = 0, g = 0, b = 0, n = 0;
    for (const TEntry& e : box)
      r += qRed(e.rgb) * e.count, g += qGreen(e.rgb) * e.count, b += qBlue(e.rgb) * e.count, n += e.count;
    // Each box gives the mean of its colours weighted by pixel count, rounded; n is never 0 since
    // no box is empty.
    palette.push_back(qRgb(int(r / n + 0.5), int(g / n + 0.5), int(b / n + 0.5)));
  }
  return palette;
}

// Codes are packed from the lowest bit up into bytes, and the bytes into sub-blocks of at most
// 255, each preceded by its length; Finish must be called once after the last code.
class TBitWriter {
 public:
  explicit TBitWriter(QByteArray& out) : out_(out) {}
  void Write(unsigned code, int bits) {
    // Fewer than 8 bits are left in acc_ between calls, so a code of up to 12 bits fits.
    acc_ |= code << used_;
    used_ += bits;
    while (used_ >= 8) {
      Byte(acc_ & 0xFF);
      acc_ >>= 8;
      used_ -= 8;
    }
  }
  // The last partial byte and the open block are written, then a zero-length block ends the data.
  void Finish() {
    if (used_ > 0) Byte(acc_ & 0xFF);
    if (!block_.isEmpty()) Flush();
    out_.append('\0');
  }

 private:
  void Byte(unsigned b) {
    block_.append(char(b));
    if (block_.size() == 255) Flush();
  }
  void Flush() {
    out_.append(char(block_.size()));
    out_.append(block_);
    block_.clear();
  }
  QByteArray& out_;
  QByteArray block_;
  unsigned acc_ = 0;
  int used_ = 0;
};

// LZW with 8-bit roots: codes grow from 9 bits as the table fills, and the table starts over
// with a clear code when it reaches 4096 entries.
void WriteLzw(QByteArray& out, const std::vector<uint8_t>& indices) {
  // With a minimum code size of 8 the codes 0 to 255 are the palette indices, 256 clears and 257
  // ends; next[code][index] is the code that extends code by index, where 0 means none, because
  // new codes start at 258.
  constexpr int kMinCodeSize = 8;
  constexpr unsigned kClear = 1u << kMinCodeSize, kEnd = kClear + 1;
  out.append(char(kMinCodeSize));
  TBitWriter bits(out);
  std::vector<std::array<uint16_t, 256>> next(4096);
  auto reset = [&] {
    for (auto& row : next) row.fill(0);
  };
  reset();
  int codeSize = kMinCodeSize + 1;
  unsigned maxCode = kEnd;
  bits.Write(kClear, codeSize);
  // current is the code of the longest prefix found so far; with no indices it stays 0 and only
  // the clear and end codes are written.
  unsigned current = indices.empty() ? 0 : indices[0];
  for (size_t i = 1; i < indices.size(); ++i) {
    const uint8_t k = indices[i];
    if (next[current][k] != 0) {
      current = next[current][k];
      continue;
    }
    bits.Write(current, codeSize);
    // The new code is added after current is written; when it reaches 1 << codeSize the width
    // grows, so code 512 moves writing from 9 to 10 bits.
    next[current][k] = uint16_t(++maxCode);
    if (maxCode >= (1u << codeSize)) ++codeSize;
    // At 4095, the last 12-bit code, a clear code is written at the current width and the table
    // starts over at 9 bits.
    if (maxCode == 4095) {
      bits.Write(kClear, codeSize);
      reset();
      codeSize = kMinCodeSize + 1;
      maxCode = kEnd;
    }
    current = k;
  }
  if (!indices.empty()) bits.Write(current, codeSize);
  bits.Write(kEnd, codeSize);
  bits.Finish();
}

// Little-endian: 300 is written as 0x2C, 0x01.
void Put16(QByteArray& out, int v) {
  out.append(char(v & 0xFF));
  out.append(char((v >> 8) & 0xFF));
}

// Every frame shares one palette built from all frames together; index 0 is transparent and the
// palette's colours take indices 1 to 255.
QByteArray EncodeGif(const std::vector<QImage>& frames, QColor matte, int delay) {
  const QSize size = frames[0].size();
  QHash<QRgb, int> histogram;
  std::vector<std::vector<QRgb>> colours;  // 0 = transparent
  for (const QImage& frame : frames) {
    std::vector<QRgb> px;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        const QRgb p = frame.pixel(x, y);
        // Alpha below 96 counts as transparent; all other pixels are blended and forced opaque, so
        // no colour can equal the 0 that marks transparency.
        if (qAlpha(p) < 96) {
          px.push_back(0);
        } else {
          const QRgb c = Blend(p, matte) | 0xFF000000u;
          px.push_back(c);
          ++histogram[c];
        }
      }
    colours.push_back(std::move(px));
  }
  const std::vector<QRgb> palette = Palette(histogram, 255);
  QHash<QRgb, uint8_t> nearest;
  // The nearest palette colour by squared distance weighted 3, 4 and 2 for red, green and blue is
  // cached per colour and shifted by 1 past the transparent entry.
  auto indexOf = [&](QRgb c) -> uint8_t {
    if (c == 0) return 0;
    const auto it = nearest.find(c);
    if (it != nearest.end()) return *it;
    int best = 0, bestD = INT_MAX;
    for (int i = 0; i < int(palette.size()); ++i) {
      const int dr = qRed(c) - qRed(palette[i]), dg = qGreen(c) - qGreen(palette[i]),
                db = qBlue(c) - qBlue(palette[i]);
      const int d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
      if (d < bestD) bestD = d, best = i;
    }
    return nearest[c] = uint8_t(best + 1);
  };

  QByteArray out("GIF89a");
  Put16(out, size.width());
  Put16(out, size.height());
  out.append(char(0xF7));  // global table of 256 entries
  out.append('\0');        // background: the transparent entry
  out.append('\0');
  out.append(3, '\0');  // entry 0, transparent
  // Entries past the palette's end are written black, so the table always has the 256 entries the
  // header declares.
  for (int i = 0; i < 255; ++i) {
    const QRgb c = i < int(palette.size()) ? palette[size_t(i)] : 0;
    out.append(char(qRed(c)));
    out.append(char(qGreen(c)));
    out.append(char(qBlue(c)));
  }
  out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // loop for ever
  // Each frame gets a control block with its delay, a descriptor covering the whole picture at 0,0
  // with no table of its own, and its compressed indices.
  for (const auto& px : colours) {
    out.append("\x21\xF9\x04", 3);
    out.append(char(0x09));  // restore to background after the frame, entry 0 transparent
    Put16(out, delay);
    out.append('\0');
    out.append('\0');
    out.append(char(0x2C));
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, size.width());
    Put16(out, size.height());
    out.append('\0');
    std::vector<uint8_t> indices;
    indices.reserve(px.size());
    for (QRgb c : px) indices.push_back(indexOf(c));
    WriteLzw(out, indices);
  }
  // The trailer byte ends the file.
  out.append(char(0x3B));
  return out;
}

// ---- output ---------------------------------------------------------------------------------

struct TRendered {
  QString output;
  QColor ground;               // what the sheet shows behind it; invalid: a checkerboard
  std::vector<QImage> frames;  // what the file shows, as decoded back
  QByteArray bytes;
};

// The file kind is chosen by the output's lower-cased suffix; only a GIF may have more than one
// frame.
TRendered Make(const QDir& art, const TPicture& picture) {
  TRendered result;
  result.output = picture.output;
  result.ground = ColourValue(picture, QStringLiteral("ground"), QColor());
  const QString suffix = QFileInfo(picture.output).suffix().toLower();
  const int frames = FrameCount(picture);
  if (suffix == QStringLiteral("gif")) {
    std::vector<QImage> images;
    for (int f = 0; f < frames; ++f) images.push_back(Render(art, picture, f));
    // The delay defaults to 10 hundredths; a value that is not a whole number becomes 0.
    const int delay = picture.values.contains(QStringLiteral("delay"))
                          ? picture.values[QStringLiteral("delay")].frames[0].toInt()
                          : 10;
    result.bytes = EncodeGif(images, ColourValue(picture, QStringLiteral("matte"), Qt::white), delay);
    // Decode it again: the sheet shows what a reader gets, and a bad encoding stops here.
    QBuffer buffer(&result.bytes);
    QMovie movie(&buffer, "gif");
    // The bytes written are read back with QMovie, and the frame count must match.
    if (!movie.isValid() || movie.frameCount() != frames)
      Fail(QStringLiteral("line %1: the GIF written does not read back (%2 frames)")
               .arg(picture.line)
               .arg(movie.frameCount()));
    for (int f = 0; f < frames; ++f) {
      movie.jumpToFrame(f);
      const QImage decoded = movie.currentImage().convertToFormat(QImage::Format_ARGB32);
      // Each decoded pixel must be fully transparent exactly where the rendered pixel's alpha was
      // below 96, the same threshold EncodeGif uses.
      for (int y = 0; y < decoded.height(); ++y)
        for (int x = 0; x < decoded.width(); ++x)
          if ((qAlpha(decoded.pixel(x, y)) == 0) != (qAlpha(images[size_t(f)].pixel(x, y)) < 96))
            Fail(QStringLiteral("line %1: frame %2 of the GIF written reads back wrong at %3,%4")
                     .arg(picture.line)
                     .arg(f)
                     .arg(x)
                     .arg(y));
      result.frames.push_back(decoded);
    }
    return result;
  }
  if (frames > 1) Fail(QStringLiteral("line %1: only GIF pictures have frames").arg(picture.line));
  // The buffer is opened for writing so that save writes straight into result.bytes.
  QImage image = Render(art, picture, 0);
  QBuffer buffer(&result.bytes);
  buffer.open(QIODevice::WriteOnly);
  if (suffix == QStringLiteral("png")) {
    image.save(&buffer, "PNG");
  } else if (suffix == QStringLiteral("bmp")) {
    const QColor matte = ColourValue(picture, QStringLiteral("matte"), Qt::white);
    const QColor key = ColourValue(picture, QStringLiteral("key"), matte);
    QImage rgb(image.size(), QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        // Alpha below 16 takes the key colour, which defaults to the matte; every other pixel,
        // even one of alpha 50, is blended over the matte.
        rgb.setPixel(x, y, qAlpha(p) < 16 ? key.rgb() : Blend(p, matte));
      }
    rgb.save(&buffer, "BMP");
    // The sheet is given the 24-bit image, the way the bitmap file shows it.
    image = rgb.convertToFormat(QImage::Format_ARGB32);
  } else {
    Fail(QStringLiteral("line %1: unknown picture kind %2").arg(picture.line).arg(suffix));
  }
  result.frames.push_back(image);
  return result;
}

// All pictures on one page, each on the colour it is shown on ("ground") or on a checkerboard
// so that transparency shows, enlarged by a whole factor.
QImage Sheet(const std::vector<TRendered>& rendered, int scale, const QString& only) {
  // The sheet is 1600 / scale wide, so after enlarging it is about 1600 pixels: scale 3 gives 533,
  // enlarged to 1599.
  const int kWidth = 1600 / scale, kGap = 14, kLabel = 14;
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(10);
  struct TPlace {
    const TRendered* r;
    QPoint at;
  };
  std::vector<TPlace> places;
  int x = kGap, y = kGap, rowHeight = 0;
  for (const TRendered& r : rendered) {
    // Pictures whose output path the --only expression does not match are left off the sheet.
    if (!only.isEmpty() && !QRegularExpression(only).match(r.output).hasMatch()) continue;
    const QSize one = r.frames[0].size();
    // An entry is its frames side by side with 4-pixel gaps, at least 90 wide so the label fits.
    const int w = std::max(int(r.frames.size()) * (one.width() + 4), 90);
    // A new row starts when the entry would pass the right edge, except for a row's first entry,
    // so an entry that is too wide still gets a row of its own.
    if (x + w > kWidth - kGap && x > kGap) x = kGap, y += rowHeight + kGap, rowHeight = 0;
    places.push_back({&r, QPoint(x, y)});
    x += w + kGap;
    rowHeight = std::max(rowHeight, one.height() + kLabel);
  }
  QImage sheet(kWidth, y + rowHeight + kGap, QImage::Format_ARGB32);
  sheet.fill(QColor(0x5d, 0x6b, 0x7a));
  QPainter p(&sheet);
  p.setFont(font);
  for (const TPlace& place : places) {
    int fx = place.at.x();
    for (const QImage& frame : place.r->frames) {
      const QRect box(QPoint(fx, place.at.y()), frame.size());
      if (place.r->ground.isValid()) {
        p.fillRect(box, place.r->ground);
      } else {
        // 8-pixel squares alternate in two greys, counted from the box's corner and clipped to the
        // box.
        for (int cy = box.top(); cy <= box.bottom(); cy += 8)
          for (int cx = box.left(); cx <= box.right(); cx += 8)
            p.fillRect(QRect(cx, cy, 8, 8).intersected(box), ((cx - box.left() + cy - box.top()) / 8) % 2
                                                                 ? QColor(0x9a, 0xa6, 0xb2)
                                                                 : QColor(0xb8, 0xc2, 0xcc));
      }
      p.drawImage(box.topLeft(), frame);
      fx += frame.width() + 4;
    }
    p.setPen(Qt::white);
    // The file name, without its folders, is written below the first frame.
    p.drawText(QPoint(place.at.x(), place.at.y() + place.r->frames[0].height() + 11),
               QFileInfo(place.r->output).fileName());
  }
  p.end();
  // FastTransformation repeats each pixel, so the enlarged sheet stays sharp.
  return scale == 1 ? sheet
                    : sheet.scaled(sheet.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

}  // namespace

int main(int argc, char** argv) {
  // Unless a platform is already chosen, the offscreen one is set before QGuiApplication starts,
  // so the tool runs without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption(
      {QStringLiteral("art"), QStringLiteral("folder of the SVG sources"), QStringLiteral("dir")});
  parser.addOption({QStringLiteral("list"), QStringLiteral("the artwork list"), QStringLiteral("file")});
  parser.addOption({QStringLiteral("out"), QStringLiteral("the resources folder"), QStringLiteral("dir")});
  parser.addOption({QStringLiteral("sheet"), QStringLiteral("also draw every picture on one page"),
                    QStringLiteral("file")});
  parser.addOption({QStringLiteral("scale"), QStringLiteral("enlarge the sheet by a whole factor"),
                    QStringLiteral("n"), QStringLiteral("1")});
  parser.addOption({QStringLiteral("only"),
                    QStringLiteral("put on the sheet only outputs whose path matches this expression"),
                    QStringLiteral("regexp")});
  parser.addOption(
      {QStringLiteral("check"), QStringLiteral("write nothing; list the files that would change")});
  parser.process(app);
  if (!parser.isSet(QStringLiteral("art")) || !parser.isSet(QStringLiteral("list")) ||
      !parser.isSet(QStringLiteral("out")))
    Fail(QStringLiteral("--art, --list and --out are needed"));

  const QDir art(parser.value(QStringLiteral("art")));
  const QDir out(parser.value(QStringLiteral("out")));
  const bool check = parser.isSet(QStringLiteral("check"));
  std::vector<TRendered> rendered;
  int changed = 0;
  // Each rendered picture is compared byte for byte with the existing file; identical files are
  // skipped and not counted, while a missing or unreadable file counts as changed.
  for (const TPicture& picture : ReadList(parser.value(QStringLiteral("list")))) {
    rendered.push_back(Make(art, picture));
    const QString path = out.filePath(picture.output);
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == rendered.back().bytes) continue;
    existing.close();
    ++changed;
    if (check) {
      std::printf("differs: %s\n", qPrintable(picture.output));
      continue;
    }
    // Subfolders of the output path are created as needed.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(rendered.back().bytes) != rendered.back().bytes.size())
      Fail(QStringLiteral("cannot write %1").arg(path));
    std::printf("wrote %s\n", qPrintable(picture.output));
  }
  if (parser.isSet(QStringLiteral("sheet"))) {
    const QString sheetPath = parser.value(QStringLiteral("sheet"));
    // The scale is clamped to 1 through 8; a value that is not a number gives 0 and so 1.
    const int scale = std::clamp(parser.value(QStringLiteral("scale")).toInt(), 1, 8);
    // The sheet shows every rendered picture, unchanged ones included, and is written even with
    // --check.
    if (!Sheet(rendered, scale, parser.value(QStringLiteral("only"))).save(sheetPath))
      Fail(QStringLiteral("cannot write %1").arg(sheetPath));
  }
  std::printf("%zu pictures, %d %s\n", rendered.size(), changed, check ? "differ" : "written");
  // Exit status 2 means --check found differences; failures exit through Fail with 1.
  return check && changed > 0 ? 2 : 0;
}
