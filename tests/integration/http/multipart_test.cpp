/*
 * Tests the multipart/form-data helpers. BuildMultipartBody builds a body from the parallel lists
 * in TMultipartForm, text fields first and then files. MultipartContentType builds the header
 * value, and NewMultipartBoundary draws random boundaries. The byte-for-byte test fixes the
 * layout: each part opens with CR LF and the boundary line, text parts get text/plain, file parts
 * carry a filename and their own type, and the body ends with the closing boundary. Lists of
 * unequal length must throw Exception.
 */
#include "common/http/multipart.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include "common/base/exception.h"

namespace lumora {
namespace {

TEST(Multipart, BodyIsLaidOutByteForByte) {
  // A binary file with a zero byte and CR LF inside, a GBK value and an empty value.
  QByteArray picture("\x89PNG\r\n\x1a\n\0\xff", 10);
  // The QBuffer reads from picture, so it must stay alive and unchanged while the body is built.
  QBuffer pictureStream(&picture);
  pictureStream.open(QIODevice::ReadOnly);
  pictureStream.seek(4);  // the part is read from the stream's start, not its position
  QByteArray notes("line one\r\nline two");
  QBuffer notesStream(&notes);
  notesStream.open(QIODevice::ReadOnly);

  TMultipartForm form;
  form.FieldNames = {"title", "empty"};
  form.FieldValues = {"\xc9\xcc\xc6\xb7", ""};
  form.FileFieldNames = {"img", "doc"};
  form.FileNames = {"abc.jpg", "notes.txt"};
  form.FileContentTypes = {"image/jpeg", "text/plain"};
  form.FileStreams = {&pictureStream, &notesStream};

  // Parts follow list order, text fields before files. Binary bytes, including the zero byte and
  // the CR LF pair, are copied as they are, and the empty value gives a part with nothing between
  // its header and the next boundary.
  const QByteArray expected =
      "\r\n--BOUNDARY\r\n"
      "Content-Disposition: form-data; name=\"title\"\r\n"
      "Content-Type: text/plain\r\n"
      "\r\n"
      "\xc9\xcc\xc6\xb7"
      "\r\n--BOUNDARY\r\n"
      "Content-Disposition: form-data; name=\"empty\"\r\n"
      "Content-Type: text/plain\r\n"
      "\r\n"
      "\r\n--BOUNDARY\r\n"
      "Content-Disposition: form-data; name=\"img\"; filename=\"abc.jpg\"\r\n"
      "Content-Type: image/jpeg\r\n"
      "\r\n" +
      picture +
      "\r\n--BOUNDARY\r\n"
      "Content-Disposition: form-data; name=\"doc\"; filename=\"notes.txt\"\r\n"
      "Content-Type: text/plain\r\n"
      "\r\n"
      "line one\r\nline two"
      "\r\n--BOUNDARY--\r\n";
  EXPECT_EQ(BuildMultipartBody("BOUNDARY", form), expected);
}

// With no fields and no files, the body is just the opening CR LF and the closing boundary with
// two trailing dashes.
TEST(Multipart, EmptyFormIsOnlyTheClosingBoundary) {
  EXPECT_EQ(BuildMultipartBody("b", TMultipartForm{}), QByteArray("\r\n--b--\r\n"));
}

TEST(Multipart, ContentTypeNamesTheCharsetOnlyWhenGiven) {
  // The charset is inserted before the boundary, and an empty charset drops that parameter
  // entirely.
  EXPECT_EQ(MultipartContentType("utf-8", "xyz"),
            QByteArray("multipart/form-data; charset=utf-8; boundary=xyz"));
  EXPECT_EQ(MultipartContentType("", "xyz"), QByteArray("multipart/form-data; boundary=xyz"));
}

// The allowed set is 35 characters: 25 letters without 'i', plus 10 digits. Over 200 draws, each
// boundary must be 38 characters long and use only that set.
TEST(Multipart, BoundaryIs38CharactersOfTheLowercaseAlphabetWithoutI) {
  const QByteArray allowed = "abcdefghjklmnopqrstuvwxyz0123456789";
  QByteArray seen;
  for (int i = 0; i < 200; ++i) {
    const QByteArray boundary = NewMultipartBoundary();
    ASSERT_EQ(boundary.size(), 38);
    for (const char c : boundary) {
      ASSERT_TRUE(allowed.contains(c)) << boundary.constData();
      if (!seen.contains(c)) seen += c;
    }
  }
  // 7600 draws reach every one of the 35 characters.
  EXPECT_EQ(seen.size(), allowed.size());
  // Two boundaries drawn in a row must differ.
  EXPECT_NE(NewMultipartBoundary(), NewMultipartBoundary());
}

// Two names with one value, and a file with no stream, are both refused with Exception.
TEST(Multipart, MismatchedListsAreRefused) {
  TMultipartForm form;
  form.FieldNames = {"a", "b"};
  form.FieldValues = {"1"};
  EXPECT_THROW(BuildMultipartBody("b", form), Exception);

  TMultipartForm files;
  files.FileFieldNames = {"img"};
  files.FileNames = {"a.jpg"};
  files.FileContentTypes = {"image/jpeg"};
  EXPECT_THROW(BuildMultipartBody("b", files), Exception);  // no stream for the file
}

}  // namespace
}  // namespace lumora
