#pragma once

// Pictures a publishing run copies into the shop's picture space: the download with its
// checks (status 200, picture magic bytes, at most 3 MiB), the picture list of an item and the
// description rewrite that points the description at the copies.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "common/top/itemmodel.h"

namespace lumora {

// The most bytes a picture may have: TOP's picture space takes no more.
inline constexpr qint64 MaxPictureBytes = qint64(3) * 1024 * 1024;
// Attempts of a picture download after transport failures (the only repeat layer of a picture).
inline constexpr int PictureDownloadAttempts = 2;

// JPEG, PNG, GIF or BMP by their first bytes.
bool HasPictureMagic(const QByteArray& bytes);
// The content type of the picture bytes ("image/jpeg" when unknown).
QByteArray PictureContentType(const QByteArray& bytes);

// The picture at url, or lumora::Exception with the reason ("HTTP 404", "超过3M", "不是图片").
// Transport failures are tried PictureDownloadAttempts times; a wrong answer is not repeated.
QByteArray DownloadPicture(const QString& url);

// The item's pictures in publishing order, each once (letter case ignored): the main picture,
// the item pictures, the property pictures, then the description's quoted http pictures.
QStringList ItemPictureList(const TTOPItem& item, const QString& desc);

// Every occurrence of from[k] in desc replaced by to[k], in one pass over the text: where
// several addresses start at the same place the longest wins, and a replacement is never
// scanned again (an address that is a prefix of another, or that a replacement contains, is
// not corrupted).
QString RewriteDescPictures(const QString& desc, const QStringList& from, const QStringList& to);

}  // namespace lumora
