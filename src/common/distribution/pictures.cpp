/*
 * Fetches pictures for a publishing run and prepares a description for the shop's copies of them.
 * DownloadPicture gets the bytes and checks them, PictureContentType names their type for the
 * upload, ItemPictureList gathers the addresses to copy, and RewriteDescPictures swaps those
 * addresses for their copies.
 */
#include "common/distribution/pictures.h"

#include "common/base/exception.h"
#include "common/top/itemcalls.h"
#include "common/top/topcall.h"

namespace lumora {

bool HasPictureMagic(const QByteArray& bytes) {
  return bytes.startsWith("\xFF\xD8\xFF") || bytes.startsWith("\x89PNG\r\n\x1A\n") ||
         bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a") || bytes.startsWith("BM");
}

QByteArray PictureContentType(const QByteArray& bytes) {
  if (bytes.startsWith("\x89PNG")) return "image/png";
  if (bytes.startsWith("GIF8")) return "image/gif";
  if (bytes.startsWith("BM")) return "image/bmp";
  // Any other start is labelled JPEG, including bytes that HasPictureMagic would reject.
  return "image/jpeg";
}

QByteArray DownloadPicture(const QString& url) {
  for (int attempt = 1;; ++attempt) {
    THttpRequestInfo request = RequestForUrl(url, QStringLiteral("GET"));
    bool tooBig = false;
    // The handler returns false once the bytes received so far, or the announced total, pass
    // MaxPictureBytes, and that aborts the transfer. The flag lets the catch below report the size
    // instead of trying again.
    request.Progress = [&tooBig](qint64 received, qint64 total) {
      tooBig = received > MaxPictureBytes || total > MaxPictureBytes;
      return !tooBig;
    };
    THttpResponseInfo response;
    QByteArray bytes;
    try {
      // The TOP session trusts the same authorities (the https description pictures).
      bytes = TOPHttpSession()->Execute(request, nullptr, &response);
    } catch (const std::exception&) {
      if (tooBig) throw Exception(QStringLiteral("图片超过3M"));
      // With PictureDownloadAttempts at 2, the first transport failure loops again and the second
      // is rethrown to the caller.
      if (attempt >= PictureDownloadAttempts) throw;
      continue;
    }
    // The status, size and magic checks throw straight out of the loop, so only transport
    // exceptions are tried again.
    if (response.StatusCode != 200) throw Exception(QStringLiteral("HTTP %1").arg(response.StatusCode));
    if (bytes.size() > MaxPictureBytes) throw Exception(QStringLiteral("图片超过3M"));
    if (!HasPictureMagic(bytes)) throw Exception(QStringLiteral("不是图片"));
    return bytes;
  }
}

QStringList ItemPictureList(const TTOPItem& item, const QString& desc) {
  QStringList list;
  const auto add = [&list](const QString& url) {
    // Duplicates are dropped ignoring case, keeping the first spelling and its position.
    if (!url.isEmpty() && !list.contains(url, Qt::CaseInsensitive)) list.append(url);
  };
  add(QString::fromUtf8(item.pic_url));
  for (const TTOPItemImg& img : item.ItemImgs) add(img.url);
  for (const TTOPPropImg& img : item.PropImgs) add(img.url);
  CollectDescImageUrls(desc, DescImageSuffixes, list);
  return list;
}

QString RewriteDescPictures(const QString& desc, const QStringList& from, const QStringList& to) {
  QString out;
  out.reserve(desc.size());
  const QStringView text(desc);
  qsizetype i = 0;
  while (i < text.size()) {
    qsizetype best = -1;
    // Only indexes present in both lists are used. For from = {"p.jpg", "p.jpg_b.jpg"} and the
    // text "p.jpg_b.jpg", both match at 0 and index 1 wins as the longer, so to[1] is emitted
    // once. Matching is case-sensitive.
    for (qsizetype k = 0; k < from.size() && k < to.size(); ++k) {
      if (!from[k].isEmpty() && text.mid(i).startsWith(from[k]) &&
          (best < 0 || from[k].size() > from[best].size()))
        best = k;
    }
    if (best < 0) {
      out += text[i++];
    } else {
      out += to[best];
      // Scanning resumes after the matched address, so an inserted replacement is never searched.
      i += from[best].size();
    }
  }
  return out;
}

}  // namespace lumora
