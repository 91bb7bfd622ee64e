/*
 * Draws a security card picture on an in-memory RGB canvas and serialises it as an uncompressed
 * 24-bit BMP. CardPictureBmp paints the serial across the top, then the shaded head row and head
 * column, the letters, the row numbers and the two-digit cell values centred in their cells, and
 * finally the grid lines so that they sit on top of the shading. TCanvas clips every fill to its
 * bounds, so anything that runs past an edge is cut off rather than written out of range.
 */
#include "sandbox/platform/cardpicture.h"

#include <array>
#include <cstdint>
#include <vector>

namespace lumora::sandbox {

namespace {

// With these values the grid is 11 × 21 = 231 pixels wide and 9 × 33 = 297 tall; starting at (4,
// 60), its last lines fall at x 235 and y 357, inside the 240 × 370 picture.
constexpr int kColumns = 10;
constexpr int kRows = 8;
constexpr int kCell = 21;       // width of a column
constexpr int kRowHeight = 33;  // height of a row
constexpr int kGridLeft = 4;    // the row heads' column starts here
constexpr int kGridTop = 60;    // the column heads' row starts here
constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 5;

// 3 x 5 glyphs, row by row from the top: "0"–"9", then "A"–"Z".
constexpr std::array<const char*, 36> kGlyphs = {
    "111101101101111", "010110010010111", "111001111100111", "111001111001111", "101101111001001",
    "111100111001111", "111100111101111", "111001001001001", "111101111101111", "111101111001111",
    "010101111101101", "110101110101110", "011100100100011", "110101101101110", "111100110100111",
    "111100110100100", "011100101101011", "101101111101101", "111010010010111", "001001001101010",
    "101101110101101", "100100100100111", "101111111101101", "110101101101101", "010101101101010",
    "110101110100100", "010101101110011", "110101110101101", "011100010001110", "111010010010010",
    "101101101101111", "101101101101010", "101101111111101", "101101010101101", "101101010010010",
    "111001010100111",
};

// Channels are held in red, green, blue order, and Bmp writes them out as blue, green, red.
struct TRgb {
  uint8_t r, g, b;
};

class TCanvas {
 public:
  // Every pixel starts white, and width × height is computed in size_t so the product cannot
  // overflow int.
  TCanvas(int width, int height)
      : width_(width), height_(height), pixels_(size_t(width) * height, {255, 255, 255}) {}

  void Fill(int x, int y, int w, int h, TRgb colour) {
    // Each pixel outside the canvas is skipped, so rectangles with negative or oversized
    // coordinates are clipped without error.
    for (int row = y; row < y + h; ++row)
      for (int col = x; col < x + w; ++col)
        if (row >= 0 && row < height_ && col >= 0 && col < width_)
          pixels_[size_t(row) * width_ + col] = colour;
  }

  // Text of digits and capital letters, each glyph scale times its size, one scaled pixel apart.
  void Text(int x, int y, const std::string& text, int scale, TRgb colour) {
    for (const char c : text) {
      // A character other than a digit or capital letter maps to -1 and draws nothing, but the pen
      // still advances, so a space or lower-case letter leaves a gap one glyph wide.
      const int index = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'Z' ? 10 + c - 'A' : -1;
      if (index >= 0) {
        const char* glyph = kGlyphs[static_cast<size_t>(index)];
        for (int gy = 0; gy < kGlyphHeight; ++gy)
          for (int gx = 0; gx < kGlyphWidth; ++gx)
            if (glyph[gy * kGlyphWidth + gx] == '1')
              Fill(x + gx * scale, y + gy * scale, scale, scale, colour);
      }
      // Each glyph advances the pen by its width plus one column, all scaled: 12 pixels at scale
      // 3.
      x += (kGlyphWidth + 1) * scale;
    }
  }

  static int TextWidth(const std::string& text, int scale) {
    // The last glyph has no gap after it, hence the subtraction of one scale: "AB" at scale 2 is 2
    // × 4 × 2 − 2 = 14 pixels.
    return text.empty() ? 0 : static_cast<int>(text.size()) * (kGlyphWidth + 1) * scale - scale;
  }

  // A bottom-up 24-bit bitmap with its file header.
  std::string Bmp() const {
    // BMP rows are padded to a multiple of four bytes: 240 × 3 = 720 needs no padding, while a
    // width of 5 gives 15 bytes rounded up to 16.
    const int rowBytes = (width_ * 3 + 3) / 4 * 4;
    const uint32_t dataSize = static_cast<uint32_t>(rowBytes * height_);
    std::string out;
    const auto put = [&out](uint32_t value, int bytes) {
      for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    // A 14-byte file header and then the 40-byte info header, so the pixel data starts at offset
    // 54; put writes every field little-endian.
    out += "BM";
    put(54 + dataSize, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<uint32_t>(width_), 4);
    // A positive height means the rows are stored bottom-up, which is why the loop below starts
    // from the last row.
    put(static_cast<uint32_t>(height_), 4);
    put(1, 2);
    put(24, 2);
    // Compression 0 means uncompressed RGB; the zero fields after the two resolution fields mean
    // there is no palette.
    put(0, 4);
    put(dataSize, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    for (int row = height_ - 1; row >= 0; --row) {
      for (int col = 0; col < width_; ++col) {
        const TRgb& p = pixels_[size_t(row) * width_ + col];
        out += static_cast<char>(p.b);
        out += static_cast<char>(p.g);
        out += static_cast<char>(p.r);
      }
      out.append(static_cast<size_t>(rowBytes - width_ * 3), '\0');
    }
    return out;
  }

 private:
  int width_;
  int height_;
  std::vector<TRgb> pixels_;
};

}  // namespace

std::string CardPictureBmp(const std::string& serial, const std::string& grid) {
  static constexpr TRgb kInk{0, 0, 0};
  constexpr TRgb kLine{160, 160, 160};
  constexpr TRgb kHead{210, 228, 250};
  constexpr TRgb kTitle{200, 0, 0};
  TCanvas canvas(kCardPictureWidth, kCardPictureHeight);
  // The serial is centred at scale 3: ten characters are 10 × 12 − 3 = 117 pixels wide, so drawing
  // starts at x = (240 − 117) / 2 = 61.
  canvas.Text((kCardPictureWidth - TCanvas::TextWidth(serial, 3)) / 2, 20, serial, 3, kTitle);
  const int gridWidth = (kColumns + 1) * kCell;
  const int gridHeight = (kRows + 1) * kRowHeight;
  // The head row and head column are shaded first, so the text and grid lines drawn later stay on
  // top of them.
  canvas.Fill(kGridLeft, kGridTop, gridWidth, kRowHeight, kHead);
  canvas.Fill(kGridLeft, kGridTop, kCell, gridHeight, kHead);
  const auto centred = [&canvas](int column, int row, const std::string& text, int scale) {
    // Text is centred by integer halves: two glyphs at scale 2 are 14 wide and 10 tall, so x = 4 +
    // column × 21 + 3 and y = 60 + row × 33 + 11.
    const int x = kGridLeft + column * kCell + (kCell - TCanvas::TextWidth(text, scale)) / 2;
    const int y = kGridTop + row * kRowHeight + (kRowHeight - kGlyphHeight * scale) / 2;
    canvas.Text(x, y, text, scale, kInk);
  };
  for (int column = 0; column < kColumns; ++column)
    centred(column + 1, 0, std::string(1, static_cast<char>('A' + column)), 2);
  for (int row = 0; row < kRows; ++row) {
    centred(0, row + 1, std::string(1, static_cast<char>('1' + row)), 2);
    for (int column = 0; column < kColumns; ++column) {
      // Cell (row, column) takes the two characters at 2 × (row × 10 + column); cell C2 (row 1,
      // column 2) reads characters 24 and 25. Cells past the end of a short grid are left blank.
      const size_t at = static_cast<size_t>(row * kColumns + column) * 2;
      if (at + 2 <= grid.size()) centred(column + 1, row + 1, grid.substr(at, 2), 2);
    }
  }
  // Twelve vertical and ten horizontal lines bound the 11 columns and 9 rows; the extra pixel in
  // each length closes the far corner.
  for (int line = 0; line <= kColumns + 1; ++line)
    canvas.Fill(kGridLeft + line * kCell, kGridTop, 1, gridHeight + 1, kLine);
  for (int line = 0; line <= kRows + 1; ++line)
    canvas.Fill(kGridLeft, kGridTop + line * kRowHeight, gridWidth + 1, 1, kLine);
  return canvas.Bmp();
}

}  // namespace lumora::sandbox
