#pragma once
// The creation (birth) time of an entry, where the file system keeps one.

#include <cstdint>

#include "engine/platform/CString.h"

// The entry itself (a link is not followed). False, last error set, when it
// cannot be described; true with 0 and 0 where the file system keeps no
// birth time.
bool ReadBirthTime(const CString& path, int64_t& seconds, int64_t& nanoseconds);
