#pragma once

// Small file and folder helpers.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace lumora {

// Creates target, copies every file of source into it (replacing files already there) and,
// when recursive, does the same for each sub-folder. Returns the number of files copied.
int CopyFolderTree(const QString& source, const QString& target, bool recursive);

// The names (without the folder) of the files in folder matching the wildcard mask ("*.ini");
// sub-folders are left out. Sorted by name.
QStringList ListFiles(const QString& folder, const QString& mask);

// Creates the folder and its parents; true when it exists afterwards.
bool ForceFolder(const QString& path);

// Creates or replaces the file with bytes. The new content replaces the old one at once (a
// temporary file is renamed over it), so a crash never leaves half a file; false on failure.
bool WriteTextFile(const QString& path, QByteArrayView bytes);

// The text behind the last "/", empty when there is no "/".
QString FileNameOfUrl(QStringView url);
QByteArray FileNameOfUrl(QByteArrayView url);

// Overwrites the text with zeros, then empties it (passwords after use). Text whose storage is
// shared with other copies or not owned (literals, raw data) is only emptied: overwriting it
// would change the other copies.
void WipeText(QByteArray& text);
void WipeText(QString& text);

// The lines of the program resource ":/<name>" (UTF-8, "\n" or "\r\n"); empty when it is missing.
QStringList LoadLinesFromResource(const QString& name);

}  // namespace lumora
