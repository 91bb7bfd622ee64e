#pragma once

// A named lock that one process at a time may hold, like a named mutex of the session: a
// lock file in the user's runtime folder held with flock(). The system drops the lock when
// its holder ends in any way, so a crashed holder never blocks the name.

#include <QByteArray>
#include <QString>

namespace lumora::sys {

class TSingleInstance {
 public:
  // Any text may serve as the name (the login uses "lumora_" + account name); it is turned
  // into a file name, so slashes or dots in it cannot point elsewhere.
  explicit TSingleInstance(const QString& name);
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  // True when this handle holds the lock afterwards; false when someone else holds it,
  // another handle of this process included, or the lock file cannot be opened.
  bool Acquire();
  void Release();
  bool IsHeld() const { return fd_ >= 0; }

  const QString& LockFilePath() const { return path_; }

 private:
  QString path_;
  QByteArray encodedPath_;  // ready for open(), so Acquire allocates nothing
  int fd_ = -1;
};

}  // namespace lumora::sys
