#pragma once
// The first and the last bytes of a file, without reading what lies
// between: a header and an end line tell about a large file cheaply.

#include <cstddef>
#include <string>

#include "engine/platform/CString.h"

// Up to `headBytes` from the start and up to `tailBytes` before the end
// (the two overlap in a short file); never through a link. False, last
// error set, when the file cannot be opened or read.
bool ReadFileEnds(const CString& path, size_t headBytes, size_t tailBytes, std::string& head, std::string& tail);
