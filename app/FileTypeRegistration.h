#pragma once
// Registration of the snapshot file type with the desktop of the user who
// runs the program: a MIME package for *.fsi, its icon, and a desktop entry
// that opens such a file with this program, all under the user's data folder,
// then fresh MIME and desktop caches. Done at every start, so that a program
// that has moved is found again at its new place; any failure ends the
// registration silently where it happened. The desktop entry is written
// only for a program that no one but root and the user could replace; for
// another, one line on standard error says why, and an entry left from an
// earlier start goes.

#include <QString>

inline constexpr char FSI_MIME_TYPE[] = "application/x-folder-scan-image";

// For the running program and $XDG_DATA_HOME.
void RegisterFileType();

// For the program at `programPath` under the data folder `dataHome`.
void RegisterFileType(const QString& programPath, const QString& dataHome);

// $XDG_DATA_HOME when it is an absolute path, otherwise ~/.local/share; empty
// when neither is known.
QString UserDataHome();

// Why no desktop entry may start the program at `programPath` (someone but
// root and the user could put another program there); empty when one may.
QString WhyNotRegistered(const QString& programPath);

// The Exec= value that opens one file with the program: its path quoted as
// the desktop entry format requires, then %f.
QString DesktopExecValue(const QString& programPath);
