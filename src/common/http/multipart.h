#pragma once

// multipart/form-data bodies as the upload calls send them.

#include <QByteArray>
#include <QByteArrayList>
#include <QIODevice>
#include <QList>

namespace lumora {

// Text fields and file parts of one form. Names, values, file names and content types are
// byte texts sent as they are; the lists of each kind run in parallel.
struct TMultipartForm {
  QByteArrayList FieldNames;
  QByteArrayList FieldValues;
  QByteArrayList FileFieldNames;
  QByteArrayList FileNames;
  QByteArrayList FileContentTypes;
  QList<QIODevice*> FileStreams;  // read from their start; not owned
};

// 38 characters drawn from "abcdefghjklmnopqrstuvwxyz0123456789".
QByteArray NewMultipartBoundary();

// "multipart/form-data; charset=<charset>; boundary=<boundary>", without the charset part
// when charset is empty.
QByteArray MultipartContentType(const QByteArray& charset, const QByteArray& boundary);

// The whole body in memory. Every part, text fields included, starts with CR LF and its
// boundary line, so the body opens with an empty line; text fields carry
// "Content-Type: text/plain". Throws lumora::Exception when the parallel lists differ in
// length or a file stream cannot be read.
QByteArray BuildMultipartBody(const QByteArray& boundary, const TMultipartForm& form);

}  // namespace lumora
