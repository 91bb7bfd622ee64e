#pragma once

// Starting other programs and ending this one.

#include <QString>
#include <QStringList>

namespace lumora::sys {

// Starts program with the arguments, each passed as it is (no shell), as a process of its
// own that outlives this one. False when it could not be started.
bool StartDetached(const QString& program, const QStringList& arguments, const QString& workingDir = {});

// Lets owner, group and others run the file, as a downloaded program needs.
bool MakeExecutable(const QString& path);

// Ends the process at once with the exit code: standard output and error are flushed, nothing
// else runs (no destructors, no exit handlers). Settings and logs are on disk already, as
// every write reaches the disk when it is made.
[[noreturn]] void ExitProcessNow(int code);

}  // namespace lumora::sys
