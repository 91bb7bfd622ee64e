/*
 * Tests the file helpers inside a temporary directory: copying a folder tree flat or recursively,
 * listing files by wildcard, replacing a file's contents, creating folders, taking the file name
 * from a URL, wiping secret text and reading lines from a resource. Tests create their files
 * through Write, which makes the parent folder first, and check results through Read.
 */
#include "common/base/files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "support/tempdir.h"

using namespace lumora;

namespace {

QByteArray Read(const QString& path) {
  QFile f(path);
  // An unreadable or absent file reads as "<missing>" rather than as empty, so a file that was
  // never written cannot pass an expectation of empty content.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& bytes) {
  // ASSERT_TRUE in a void helper returns only from the helper, so a failed setup step is reported
  // but the calling test goes on.
  ASSERT_TRUE(ForceFolder(QFileInfo(path).path()));
  ASSERT_TRUE(WriteTextFile(path, bytes)) << path.toStdString();
}

class FolderTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    Write(src("a.txt"), "a");
    Write(src("sub/b.txt"), "b");
    Write(src("sub/deep/c.txt"), "c");
    // The target already holds a longer a.txt, so reading back "a" shows the copy replaces the
    // file whole instead of writing over its start and leaving the old tail.
    Write(dst("a.txt"), "old and longer");
  }
  QString src(const QString& name) const { return tmp_.file(QStringLiteral("src/") + name); }
  QString dst(const QString& name) const { return tmp_.file(QStringLiteral("dst/") + name); }

  test::TempDir tmp_;
};

TEST_F(FolderTreeTest, FlatCopyReplacesFilesAndSkipsFolders) {
  // The return value counts the files copied: flat, only a.txt counts, and sub is neither copied
  // nor created.
  EXPECT_EQ(CopyFolderTree(src(""), dst(""), false), 1);
  EXPECT_EQ(Read(dst("a.txt")), QByteArray("a"));
  EXPECT_FALSE(QFileInfo::exists(dst("sub")));
}

TEST_F(FolderTreeTest, RecursiveCopyDescends) {
  EXPECT_EQ(CopyFolderTree(src(""), dst(""), true), 3);
  EXPECT_EQ(Read(dst("a.txt")), QByteArray("a"));
  EXPECT_EQ(Read(dst("sub/b.txt")), QByteArray("b"));
  EXPECT_EQ(Read(dst("sub/deep/c.txt")), QByteArray("c"));
}

TEST_F(FolderTreeTest, NewTargetIsCreatedAndMissingSourceCopiesNothing) {
  // The target's parent folders do not exist yet; the copy creates them and still copies all three
  // files.
  EXPECT_EQ(CopyFolderTree(src(""), tmp_.file(QStringLiteral("new/nested")), true), 3);
  EXPECT_EQ(Read(tmp_.file(QStringLiteral("new/nested/sub/deep/c.txt"))), QByteArray("c"));
  // A source that does not exist gives 0.
  EXPECT_EQ(CopyFolderTree(tmp_.file(QStringLiteral("none")), dst(""), true), 0);
}

TEST(ListFiles, MatchingFilesWithoutFolders) {
  test::TempDir tmp;
  for (const char* name : {"x.ini", "y.INI", "z.txt", "noext"})
    Write(tmp.file(QString::fromLatin1(name)), "1");
  // A folder whose name matches the pattern must not be listed.
  ASSERT_TRUE(ForceFolder(tmp.file(QStringLiteral("folder.ini"))));
  // Matching ignores case, as y.INI shows, and the result is bare names sorted by name, not paths.
  EXPECT_EQ(ListFiles(tmp.path(), QStringLiteral("*.ini")), (QStringList{"x.ini", "y.INI"}));
  EXPECT_EQ(ListFiles(tmp.path(), QStringLiteral("*.*")), (QStringList{"noext", "x.ini", "y.INI", "z.txt"}));
  EXPECT_EQ(ListFiles(tmp.path(), QStringLiteral("?.txt")), QStringList{"z.txt"});
  EXPECT_TRUE(ListFiles(tmp.file(QStringLiteral("missing")), QStringLiteral("*")).isEmpty());
}

TEST(WriteTextFile, ReplacesAtOnceAndReportsFailure) {
  test::TempDir tmp;
  const QString path = tmp.file(QStringLiteral("config.ini"));
  // The first text is longer, so reading back exactly "second" shows the old contents do not
  // survive.
  ASSERT_TRUE(WriteTextFile(path, "first version, longer"));
  ASSERT_TRUE(WriteTextFile(path, "second"));
  EXPECT_EQ(Read(path), QByteArray("second"));
  // No temporary file is left beside it.
  EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"config.ini"});
  // Unlike Write above, WriteTextFile does not create missing parent folders.
  EXPECT_FALSE(WriteTextFile(tmp.file(QStringLiteral("missing/folder/x.ini")), "x"));
  EXPECT_FALSE(WriteTextFile(tmp.path(), "x"));  // a folder is in the way
}

TEST(ForceFolder, CreatesParents) {
  test::TempDir tmp;
  const QString path = tmp.file(QStringLiteral("a/b/c"));
  EXPECT_TRUE(ForceFolder(path));
  EXPECT_TRUE(QFileInfo(path).isDir());
  EXPECT_TRUE(ForceFolder(path));  // already there
  EXPECT_FALSE(ForceFolder(QString()));
}

TEST(FileNameOfUrl, TextBehindTheLastSlash) {
  struct Case {
    const char* url;
    const char* expected;
  };
  const Case cases[] = {
      {"https://img.example.com/bao/uploaded/i1/pic.jpg", "pic.jpg"},
      {"https://host/path/", ""},
      {"pic.jpg", ""},
      {"/x", "x"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(FileNameOfUrl(QString::fromLatin1(c.url)), QString::fromLatin1(c.expected));
    EXPECT_EQ(FileNameOfUrl(QByteArrayView(c.url)), QByteArray(c.expected));
  }
}

TEST(WipeText, EmptiesAndLeavesOtherCopiesAlone) {
  QByteArray secret("password1");
  secret.detach();
  WipeText(secret);
  EXPECT_TRUE(secret.isEmpty());

  QByteArray shared("shared secret");
  // copy shares the buffer of shared, so wiping must detach first or the copy would be blanked
  // too.
  const QByteArray copy = shared;
  WipeText(shared);
  EXPECT_TRUE(shared.isEmpty());
  EXPECT_EQ(copy, QByteArray("shared secret"));

  // Storage the text does not own (read-only memory here) is not written.
  static const char kConst[] = "literal";
  // fromRawData points at kConst without copying, so WipeText may only empty raw, never write into
  // the static array.
  QByteArray raw = QByteArray::fromRawData(kConst, 7);
  WipeText(raw);
  EXPECT_TRUE(raw.isEmpty());
  EXPECT_STREQ(kConst, "literal");

  QString wide = QStringLiteral("口令");
  WipeText(wide);  // a literal: must not crash
  EXPECT_TRUE(wide.isEmpty());
  QString owned = QString::fromUtf8("口令abc");
  const QString wideCopy = owned;
  WipeText(owned);
  EXPECT_TRUE(owned.isEmpty());
  EXPECT_EQ(wideCopy, QStringLiteral("口令abc"));
}

TEST(LoadLinesFromResource, LinesOfATextResource) {
  EXPECT_EQ(LoadLinesFromResource(QStringLiteral("base_test/lines.txt")),
            (QStringList{"first", "second", "", "第四"}));
  EXPECT_TRUE(LoadLinesFromResource(QStringLiteral("base_test/missing.txt")).isEmpty());
}

}  // namespace
