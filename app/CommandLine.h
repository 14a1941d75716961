#pragma once
// The command line the main window reads: the program's arguments joined by
// single blanks, every double quote removed, so that a path given in quotes
// is the plain path. Arguments are file-name bytes, kept as CString keeps a
// name, so a path that is not UTF-8 still names its file.

#include <span>

#include "engine/platform/CString.h"

CString CommandLine(std::span<char* const> arguments);
