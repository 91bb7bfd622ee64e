#pragma once

// Program-wide values fixed for the run: where the program lives and where it keeps its
// data. Folders end with "/".

#include <QString>

namespace lumora {

inline constexpr char AppVersion[] = "1.09";
inline constexpr char ClientId[] = "40";

// Sets the values below from the running program's path; called first thing in main()
// (tests call it again after changing LUMORA_HOME). Creates HomeDir and LogDir when missing;
// failures show up later as settings or logs that cannot be written.
//
// HomeDir is the program's folder when that is writable (portable use), otherwise
// $XDG_DATA_HOME/lumora/. An installed program (see IsInstalledProgram) always keeps its data
// there, even when it could write beside itself (root running /usr/bin/lumora). The
// environment variable LUMORA_HOME overrides both, and then InstallDir is HomeDir too, so that
// moving the home is seen as moving the program.
void InitProgramPaths(const QString& exePath);

// True when the program runs from an installed layout: <prefix>/bin/ beside
// <prefix>/share/applications/lumora.desktop, as "cmake --install" and the .deb lay it out.
// Its files belong to the package manager.
bool IsInstalledProgram();

QString HomeDir();     // config.ini, users/<account>/config.ini, logs/
QString InstallDir();  // the folder the program runs from
QString LogDir();      // HomeDir + "logs/"
QString ExePath();     // the running program file

}  // namespace lumora
