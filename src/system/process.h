#pragma once

// Starting other programs, ending this one, and what the system tells of this process.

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

// The resident memory of this process in kB; -1 where the system does not say.
qint64 ResidentMemoryKb();

// How many child processes of this one have a command name starting with prefix (a browser
// engine's helpers, for example); -1 when the system does not say.
int ChildProcessesNamed(const QString& prefix);

}  // namespace lumora::sys
