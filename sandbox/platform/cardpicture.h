#pragma once

// The picture of a security card as the platform hands it out: a 24-bit bitmap ("BM…") of
// kCardPictureWidth x kCardPictureHeight with the serial on top and the grid below it, the
// columns A–J across and the rows 1–8 down, each cell the two digits of the grid. Drawn with
// a small built-in font, without any imaging library.

#include <string>

namespace lumora::sandbox {

inline constexpr int kCardPictureWidth = 240;
inline constexpr int kCardPictureHeight = 370;

// grid: 80 two-digit numbers, row by row, each row the columns A–J.
std::string CardPictureBmp(const std::string& serial, const std::string& grid);

}  // namespace lumora::sandbox
