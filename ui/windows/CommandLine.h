#pragma once
// The command line of the window program: the arguments after the program's
// name joined by single blanks, as one text. The snapshot to open is that
// text with every double quote removed; nothing else is parsed.

#include "engine/platform/CString.h"

CString CommandLineText(int argc, const char* const* argv);
CString CommandLinePath(const CString& commandLine);
