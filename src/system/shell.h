#pragma once

// The desktop shell: open an address or file with the user's chosen program, the user's
// special folders, and desktop shortcuts (freedesktop .desktop files).

#include <QString>

namespace lumora::sys {

// Opens a URL or a file with the desktop's default program (xdg-open, started detached).
// The text reaches the opener as one argument and never passes through a shell. A text
// without a URL scheme is taken as a file path and made absolute. False when the opener
// could not be started.
bool ShellOpen(const QString& target);

// True for an address that may be handed to the browser: the scheme http or https (any
// case) and a host. Addresses that come from outside (notices, pages) open only when they
// are one.
bool IsWebAddress(const QString& url);

// Opens a web address with ShellOpen; anything else (file:, javascript:, a bare path, a
// scheme a desktop handler would run) is not opened: a debug line says so and the result
// is false.
bool OpenWebAddress(const QString& url);

// The program ShellOpen starts; tests point it at a recorder. Empty restores xdg-open.
void SetShellOpener(const QString& program);

enum class TSpecialFolder {
  Desktop,
  Documents,
  Pictures,
  Downloads,
  AppData,       // the user's application data (per-user, kept)
  LocalAppData,  // data that may be rebuilt (caches)
  Programs,      // the application menu entries
  Startup,       // programs started at sign-in
  Temp,
  Home,
};

// The folder without a trailing separator; empty when the desktop names none.
QString SpecialFolder(TSpecialFolder folder);

// The name ending of a shortcut file on this system (".desktop").
QString ShortcutSuffix();

// Writes a desktop entry at linkPath (replacing an existing file) that starts target; the
// description becomes its name and comment. The path is used as given: callers build it
// with ShortcutSuffix(). False when the file could not be written.
bool CreateShortcut(const QString& target, const QString& description, const QString& linkPath);

// The Exec value that starts program without arguments, quoted and escaped as a desktop
// entry needs it.
QString DesktopExecValue(const QString& program);

}  // namespace lumora::sys
